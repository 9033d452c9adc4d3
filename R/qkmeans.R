#' Exact k-means clustering
#'
#' Clusters the rows of \code{x} into \code{k} groups with one of quarvel's
#' exact k-means algorithms and returns an object laid out like the result of
#' \code{\link[stats]{kmeans}}, plus the exact number of distance evaluations
#' the algorithm performed.
#'
#' All seven algorithms are exact: started from the same centroids they
#' follow the same Lloyd iteration and reach the same partition; they differ
#' only in how many point-to-centroid distances they evaluate, which the
#' accelerated ones cut with bounds and neighbour structures. The native core
#' works in 32-bit floating point: \code{x} is rounded to single precision on
#' entry and the centres come back as single-precision values widened to
#' double. \code{cluster}, \code{withinss} and the other sums of squares are
#' computed in double precision from \code{x} and the returned centres (each
#' point goes to its nearest centre, ties to the lower cluster number).
#'
#' Starting centroids: \code{"random"} picks k distinct rows of \code{x}
#' with R's random number generator (so \code{set.seed()} makes the result
#' reproducible), the same rows the low-level \code{cpp_*_kmeans()} functions
#' pick under the same seed; with a million rows or more they are drawn from
#' the first 10,000. \code{"sequential"} takes the first k rows. A
#' \code{k} by \code{ncol(x)} matrix (or data frame) gives the centroids
#' directly; a file path names a text file whose first k lines each hold
#' \code{ncol(x)} comma-separated numbers. Whatever the source, the
#' centroids are rounded to single precision and handed to the routine
#' exactly.
#'
#' @param x A numeric matrix or a data frame of numeric columns, one point
#'   per row; a numeric vector is taken as one column. Missing, NaN and
#'   infinite values are not allowed.
#' @param k The number of clusters, a whole number between 1 and
#'   \code{nrow(x)}. May be left out when \code{init} is a matrix: one
#'   cluster per row of \code{init}.
#' @param algorithm One of \code{"hamerly"} (the default), \code{"lloyd"},
#'   \code{"elkan"}, \code{"annulus"}, \code{"exponion"}, \code{"tolva"} or
#'   \code{"ball"}; see \code{\link{kmeans_algorithms}} for those built into
#'   this installation. When the argument is left out and Hamerly is not
#'   built, the fastest available algorithm is used.
#' @param init Starting centroids: \code{"random"}, \code{"sequential"}, the
#'   path of a centroid file, or a \code{k} x \code{ncol(x)} numeric matrix.
#' @param tol Convergence tolerance, a number \eqn{\ge 0}: the run stops when
#'   the root mean square shift of the centroids in an iteration is at most
#'   \code{tol} (compared in single precision). The default 0 iterates until
#'   no centroid moves.
#' @param max_iter The maximum number of iterations, at least 1.
#' @param verbose If \code{TRUE}, the routine's own console messages (such as
#'   "Convergence at iteration: 6") are shown; by default they are hidden.
#' @param certified If \code{TRUE} (the default), every algorithm ends on
#'   exactly what Lloyd's algorithm gives from the same start: the same
#'   cluster of every point in every iteration, the same number of
#'   iterations and the same centre bits. Single-precision rounding can
#'   otherwise part the accelerated algorithms from Lloyd's path near ties
#'   (a point exactly or within a few units in the last place as far from
#'   two centres). In certified mode their bounds leave room for that
#'   rounding, a tie goes to the lower-numbered centre as in Lloyd's scan,
#'   and means are summed in row order; the few extra distances evaluated
#'   near ties are included in \code{distance_calculations}. Ball k-means
#'   is not yet certified at an exact tie of two float distances, where it
#'   keeps the point in its cluster. \code{FALSE}
#'   runs each algorithm as the low-level \code{cpp_*_kmeans()} functions
#'   define it.
#'
#' @return An object of class \code{"qkmeans"}, a list with components
#'   \item{cluster}{integer vector: the cluster of every row of \code{x}
#'     (named by the row names of \code{x}, if any);}
#'   \item{centers}{the \code{k} x \code{ncol(x)} matrix of cluster centres,
#'     with the column names of \code{x};}
#'   \item{totss}{the total sum of squares about the column means;}
#'   \item{withinss}{the within-cluster sum of squares of every cluster;}
#'   \item{tot.withinss}{\code{sum(withinss)};}
#'   \item{betweenss}{\code{totss - tot.withinss};}
#'   \item{size}{the number of points in every cluster;}
#'   \item{iter}{the number of iterations run;}
#'   \item{distance_calculations}{the exact number of distance evaluations
#'     the algorithm performed;}
#'   \item{algorithm}{the algorithm that ran;}
#'   \item{converged}{whether the run met \code{tol} within
#'     \code{max_iter} iterations.}
#'   A warning is given when the run does not converge or when a cluster
#'   ends with no points.
#'
#' @seealso \code{\link{compare_kmeans}} to run several algorithms from the
#'   same start; \code{\link{predict.qkmeans}}, \code{\link{fitted.qkmeans}},
#'   \code{\link{summary.qkmeans}}; the low-level
#'   \code{\link{cpp_lloyd_kmeans}} and its siblings.
#' @examples
#' set.seed(1)
#' fit <- qkmeans(iris[, 1:4], 3)
#' fit
#' table(fit$cluster, iris$Species)
#'
#' # Same start, another algorithm: the same partition from another number
#' # of distance evaluations.
#' a <- qkmeans(iris[, 1:4], 3, algorithm = "lloyd", init = "sequential")
#' b <- qkmeans(iris[, 1:4], 3, init = "sequential")
#' identical(a$cluster, b$cluster)
#' c(a$distance_calculations, b$distance_calculations)
#'
#' # Starting centroids given as a matrix
#' qkmeans(iris[, 1:4], init = as.matrix(iris[c(1, 51, 101), 1:4]))$size
#' @export
qkmeans <- function(x, k, algorithm = "hamerly", init = "random", tol = 0, max_iter = 100L,
                    verbose = FALSE, certified = TRUE) {
  algorithm <- resolve_algorithm(algorithm, defaulted = missing(algorithm))
  x <- as_point_matrix(x)
  tol <- check_tol(tol)
  max_iter <- check_max_iter(max_iter)
  verbose <- check_flag(verbose, "verbose")
  certified <- check_flag(certified, "certified")
  start <- resolve_seeds(x, if (missing(k)) NULL else k, init)
  run <- run_algorithm(algorithm, x, start$seeds, tol, max_iter, certified = certified)
  if (verbose && run$converged && algorithm != "ball")
    cat(sprintf("Convergence at iteration: %d\n", run$iterations))
  fit <- new_qkmeans(x, run, algorithm)
  if (!fit$converged)
    warning(sprintf("%s k-means did not converge in %d iteration%s; raise `max_iter` or `tol`.",
                    algorithm, max_iter, if (max_iter == 1L) "" else "s"), call. = FALSE)
  empty <- which(fit$size == 0L)
  if (length(empty))
    warning(sprintf("cluster%s %s ended with no points; try other starting centroids.",
                    if (length(empty) > 1L) "s" else "", paste(empty, collapse = ", ")),
            call. = FALSE)
  # A cluster emptied during the run kept its centre in place and may have won points back.
  regained <- setdiff(run$emptied, empty)
  if (length(regained))
    warning(sprintf("cluster%s %s lost all %s points during the run; %s centre%s stayed in place until %s won points back.",
                    if (length(regained) > 1L) "s" else "", paste(regained, collapse = ", "),
                    if (length(regained) > 1L) "their" else "its",
                    if (length(regained) > 1L) "their" else "its",
                    if (length(regained) > 1L) "s" else "",
                    if (length(regained) > 1L) "they" else "it"),
            call. = FALSE)
  fit
}

# The "qkmeans" object from a routine's result, its sums of squares computed in double.
new_qkmeans <- function(x, run, algorithm) {
  k <- nrow(run$centroids)
  centers <- run$centroids
  dimnames(centers) <- list(as.character(seq_len(k)), colnames(x))
  cluster <- run$cluster
  if (!is.null(rownames(x))) names(cluster) <- rownames(x)
  withinss <- within_ss(x, centers, run$cluster, k)
  totss <- sum(scale(x, scale = FALSE)^2)
  structure(list(
    cluster = cluster,
    centers = centers,
    totss = totss,
    withinss = withinss,
    tot.withinss = sum(withinss),
    betweenss = totss - sum(withinss),
    size = tabulate(run$cluster, k),
    iter = run$iterations,
    distance_calculations = run$distance_calculations,
    algorithm = algorithm,
    converged = run$converged
  ), class = "qkmeans")
}
