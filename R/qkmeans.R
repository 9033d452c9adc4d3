#' Exact k-means clustering
#'
#' Clusters the rows of \code{x} with one of quarvel's exact k-means
#' algorithms and returns an object laid out like the result of
#' \code{\link[stats]{kmeans}} (it is of class \code{"kmeans"} too), plus the
#' exact number of distance evaluations the algorithm performed. Its first
#' arguments are those of \code{stats::kmeans()}, in the same order, so a call
#' written for \code{kmeans()} runs unchanged: \code{qkmeans(x, 3)},
#' \code{qkmeans(x, 3, 20)} (20 is \code{iter.max}),
#' \code{qkmeans(x, centers = m, algorithm = "Lloyd")} for a matrix \code{m}
#' of starting centres, \code{nstart} for several random starts; see
#' "Differences from kmeans() in stats" below for what still differs.
#'
#' All seven algorithms are exact: started from the same centroids they
#' follow the same Lloyd iteration and reach the same partition; they differ
#' only in how many point-to-centroid distances they evaluate, which the
#' accelerated ones cut with bounds and neighbour structures. The native core
#' works in 32-bit floating point. Before \code{x} is rounded to single
#' precision, each column is moved by the middle of its range and the whole
#' table is scaled by a power of two (both in double), so an offset such as
#' 1e8 or an epoch time costs no digits and data near 1e-25 or 1e30 neither
#' underflow nor overflow; a translation and a uniform scaling keep every
#' nearest centre, so the clustering is that of \code{x}. The run's centroids
#' are the means of their members from exact sums (no rounding until the
#' division, which rounds to the nearest float), so they depend neither on
#' the order of the rows nor on the thread count, and stay right at any
#' number of rows. \code{cluster} is the run's own assignment to the
#' centroids it returns, made in single precision (ties to the lower cluster
#' number under \code{certified = TRUE}), whatever stopped the run.
#' The returned \code{centers} are then the means of those clusters computed
#' in double precision from \code{x} itself (per cluster and column, the
#' values added in row order and divided by the size, as
#' \code{stats::kmeans(algorithm = "Lloyd")} computes them, and the same bits
#' whatever the thread count); a cluster left with no points keeps the run's
#' centre. \code{withinss}, \code{totss} and \code{betweenss} are computed in
#' double precision from \code{x}, these clusters and these centres, so
#' R's identities (\code{betweenss} equals the sum of squares of
#' \code{fitted()}, and so on) hold to double precision. The run's own
#' single-precision centroids are kept as the attribute
#' \code{"float_centers"} of the fit. \code{predict()} searches the nearest
#' of the double centres, so at a near tie it can name another cluster than
#' \code{cluster} does.
#'
#' @section When partitions may differ between algorithms:
#' From the same start the algorithms can still part ways in three
#' situations, and the runs then settle in different partitions, usually
#' with nearly equal \code{tot.withinss}:
#' \itemize{
#'   \item an exact tie: a point exactly as far, in single precision, from
#'     two centroids. Lloyd's brute force takes the lower-numbered centroid,
#'     while the bound-based algorithms keep the point where it is. On large
#'     data this happens now and then;
#'   \item Ball k-means computes its first assignment with the expanded
#'     formula \eqn{|x|^2 - 2 x \cdot c + |c|^2}, whose rounding differs from
#'     the direct sum of squared differences, so a point nearly halfway
#'     between two centroids can start in the other one;
#'   \item tolva screens candidate centroids with a bisector test; for a point
#'     within rounding of the bisector of two centroids (a near-tie) the
#'     screen can keep it in its cluster where a full comparison would move
#'     it.
#' }
#' Away from such ties (well separated data, or points and centres that are
#' small integers) the partitions, centres and iteration counts are the same.
#'
#' @section Choosing the algorithm:
#' With \code{algorithm = "auto"} and \code{certified = TRUE} (the default)
#' the run may change algorithm between passes: certified, every algorithm's
#' pass gives Lloyd's labels from the same centroids, so only the work
#' changes. Where the rule below names Lloyd, Lloyd runs alone; where it
#' names a bound algorithm, the run starts with Hamerly and goes back to
#' Lloyd when a measured Hamerly pass costs more than Lloyd's would. Lloyd's
#' passes then keep Hamerly's bounds for a sample of 256 points alongside
#' (when n is at least 16,384; their distances are counted), and the run
#' returns to Hamerly once the sample foretells a pass cheaper than Lloyd's
#' by enough to pay for Hamerly's first, full pass within as many passes as
#' the run has made so far. Costs are counted work (distances
#' and bound tests, weighted by what each costs on one thread against
#' Lloyd's blocked kernel), never clock time, so what runs, and the
#' distance count, are the same on any thread count. The fit's
#' \code{algorithm} says what ran, for instance
#' \code{"auto: lloyd 12, hamerly 30"}, and \code{print()} shows
#' 'Algorithm auto (lloyd 12, hamerly 30)'. With \code{certified = FALSE}
#' the routine is chosen once, before the
#' run, from the number of points n, the dimension d and the number of
#' clusters k; the fit's \code{algorithm} names the routine that ran, its
#' attribute \code{algorithm_requested} is \code{"auto"}, and \code{print()}
#' shows for instance 'Algorithm annulus (picked by algorithm = "auto")'. The
#' first rule that holds decides:
#' \tabular{ll}{
#'   \strong{when} \tab \strong{auto runs} \cr
#'   n * d * k < 1,000,000 \tab Lloyd \cr
#'   d <= 2 and k <= 3 \tab Lloyd \cr
#'   d >= 32 and k <= 20 \tab Lloyd \cr
#'   d <= 4 and k >= 400 \tab Exponion \cr
#'   otherwise \tab Annulus
#' }
#' The rule was fitted to single-thread timings of every routine from the
#' same start (n from 200 to 1,000,000, d from 2 to 64, k from 3 to 1,000,
#' clustered and uniform data): on 65 of those 69 cases the pick's time was
#' within 1.2 times the fastest routine's, and within 1.5 times on all.
#' Uniform (structureless) data at d = 16 is where it misses most: Lloyd
#' was up to 1.44 times faster than the Annulus picked there.
#' \code{bench/results/auto.md} in the sources lists every case. The thread
#' count plays no part, so neither the routine nor the distance count
#' depends on it. tolva (about 1.3 times faster on one thread at d <= 2,
#' k <= 3) and Ball (about 1.3 times faster at 8 <= d < 32, k >= 400 with
#' \code{certified = FALSE}, both timed on one thread) were left out of
#' the fitted rules and are there to be named.
#'
#' @section Starting centroids:
#' \code{"kmeans++"} (the default) is the D-squared seeding of Arthur and
#' Vassilvitskii: the first centre is a row drawn uniformly, each next one a
#' row drawn with probability proportional to its squared distance (in
#' single precision) to the nearest centre chosen so far. \code{"random"}
#' draws k distinct points uniformly from all rows. Both use R's random
#' number generator, so \code{set.seed()} makes the result reproducible; both
#' refuse a \code{k} above the number of distinct rows ("more cluster centers
#' than distinct data points"). These are the door's own draws: the
#' low-level \code{cpp_*_kmeans(init = "random")} functions keep their
#' shuffle of the first rows. \code{"sequential"} takes the first k rows. A
#' \code{k} by \code{ncol(x)} matrix (or data frame), given as
#' \code{centers} or \code{init}, holds the centroids directly; a file path
#' names a text file whose first k lines each hold \code{ncol(x)}
#' comma-separated numbers. Whatever the source, the centroids are rounded to
#' single precision and handed to the routine exactly; two equal ones are
#' refused ("initial centers are not distinct").
#'
#' With \code{nstart > 1}, the run is repeated from that many starts drawn
#' one after the other and the one with the smallest \code{tot.withinss} is
#' kept (the first of equal ones), as \code{stats::kmeans} does; its
#' \code{iter} and \code{distance_calculations} are those of the kept run.
#' Fixed starts (a matrix, \code{"sequential"} or a file) would give the
#' same run every time, so \code{nstart > 1} with them is an error.
#'
#' @section Long runs:
#' A run can be interrupted (Ctrl-C, or Esc in RStudio) at any time: the
#' native routine checks between iterations, stops, releases its memory
#' and then lets the interrupt through to R, so nothing is returned and the
#' session carries on. An iteration over millions of points with hundreds
#' of centres takes a fraction of a second, so the interrupt is felt within
#' about that. See \code{progress} for the display of a long run.
#'
#' @section Differences from kmeans() in stats:
#' Called with \code{kmeans <- qkmeans}, R's own \code{kmeans} examples run
#' unchanged, and a run from the same starting matrix as
#' \code{stats::kmeans(algorithm = "Lloyd")} reaches, away from near ties, the
#' same clusters in the same number of iterations (\code{iter} counts the
#' final pass that finds nothing to change, in both), with the same centre
#' bits. What remains different:
#' \itemize{
#'   \item \code{iter.max} defaults to 100, not 10: the runs are cheap, and ten
#'     passes often stop short of convergence. Give \code{iter.max = 10} for
#'     stats' limit. \code{max_iter} is another name for it (give one or the
#'     other).
#'   \item \code{algorithm} defaults to \code{"auto"} (one of the exact
#'     routines, all following Lloyd's iteration), not Hartigan-Wong.
#'     \code{"Lloyd"} and \code{"Forgy"} (the same batch iteration) run Lloyd;
#'     \code{"Hartigan-Wong"} and \code{"MacQueen"}, which move one point at a
#'     time, are refused with an error naming what to use instead.
#'   \item \code{centers = k} starts from k-means++ (\code{init}), where stats
#'     draws k rows at random: under the same \code{set.seed()} the starts
#'     differ. \code{init = "random"} draws k distinct rows, as stats does, but
#'     with its own draws.
#'   \item Distances are computed in single precision (on the centred and
#'     scaled data), so near ties (points within rounding of halfway between
#'     two centres, relative to the data's spread) can be assigned otherwise
#'     than stats assigns them.
#'   \item A run stopped at \code{iter.max}: stats reports
#'     \code{iter.max + 1} and the clusters of its last assignment;
#'     \code{qkmeans()} reports \code{iter.max} and assigns the points once
#'     more, to the centroids the run reached. Both return the means of the
#'     clusters they return, and \code{ifault} is 2 in both.
#'   \item A cluster that ends with no points is a warning naming it, and
#'     its centre is the one the run held; stats' Lloyd warns "empty
#'     cluster" and gives that cluster a \code{NaN} centre (its Hartigan-Wong
#'     stops with an error).
#'   \item \code{centers = 2.5} is an error: stats quietly runs 2 clusters.
#'     \code{TRUE} and \code{FALSE} in \code{x} count as 1 and 0, as in stats.
#'   \item \code{nstart > 1} with fixed starting centres (a matrix) is an
#'     error; stats ignores \code{nstart} then. Starting centres must be
#'     distinct once centred, scaled and rounded to single precision as the
#'     run sees them.
#'   \item \code{trace} reports every iteration with quarvel's own line
#'     (iteration, centroid shift, distances so far); stats traces only its
#'     default Hartigan-Wong routine.
#'   \item The fit has the components \code{distance_calculations},
#'     \code{algorithm} and \code{converged} besides stats' ones, the
#'     attributes \code{float_centers} and \code{tol}, and class
#'     \code{c("qkmeans", "kmeans")}. \code{print()} adds a line naming the
#'     algorithm, its iterations and distance count, and shows the first
#'     \code{max_cluster} (200) cluster numbers.
#'   \item \code{tol}, \code{init}, \code{threads}, \code{certified},
#'     \code{progress} and \code{verbose} are quarvel's own arguments.
#' }
#'
#' @param x A numeric matrix or a data frame of numeric columns, one point
#'   per row; a numeric vector is taken as one column; logical values count
#'   as 1 and 0. Missing, NaN and infinite values are not allowed.
#' @param centers The number of clusters k, a whole number between 1 and
#'   \code{nrow(x)}; or a \code{k} x \code{ncol(x)} matrix (or data frame) of
#'   starting centres, as for \code{\link[stats]{kmeans}}. May be left out
#'   when \code{init} is a matrix: one cluster per row of \code{init}.
#' @param iter.max The maximum number of iterations, at least 1 (default
#'   100; see "Differences from kmeans() in stats").
#' @param trace \code{FALSE}, \code{TRUE} or a number: when positive, a line
#'   per iteration (the iteration, the centroid shift and the distances
#'   evaluated so far) is printed during the run.
#' @param algorithm \code{"auto"} (the default) picks the routine from the
#'   size of the problem (see
#'   "Choosing the algorithm" below); \code{"Lloyd"} or \code{"Forgy"} (stats'
#'   names) run Lloyd; or one of \code{"lloyd"},
#'   \code{"elkan"}, \code{"hamerly"}, \code{"annulus"}, \code{"exponion"},
#'   \code{"tolva"} or \code{"ball"} (a unique prefix will do); see
#'   \code{\link{kmeans_algorithms}} for those built into this installation.
#' @param init Starting centroids: \code{"kmeans++"} (the default),
#'   \code{"random"}, \code{"sequential"}, the path of a centroid file, or a
#'   \code{k} x \code{ncol(x)} numeric matrix. In \code{qkmeans()}, leave
#'   it out when \code{centers} is a matrix.
#' @param tol Convergence tolerance, a number \eqn{\ge 0}: the run stops when
#'   the root mean square shift of the centroids in an iteration is at most
#'   \code{tol} (compared in single precision). The default 0 iterates until
#'   no centroid moves.
#' @param max_iter Another name for \code{iter.max}, kept for earlier
#'   code; give one or the other.
#' @param verbose If \code{TRUE}, the routine's own console messages (such as
#'   "Convergence at iteration: 6") are shown; by default they are hidden.
#' @param threads The number of threads (capped at the processors, with a
#'   message), or \code{NULL} (the default) to let quarvel choose for each
#'   pass by its work and the idle processors (\code{\link{quarvel_threads}()}).
#'   The result does not depend on it, bit for bit, nor does the
#'   distance count.
#' @param nstart The number of starts for \code{"kmeans++"} and
#'   \code{"random"} seeding, at least 1; the best is kept.
#' @param k The number of clusters, a whole number between 1 and
#'   \code{nrow(x)}; may be left out when \code{init} is a matrix: one
#'   cluster per row of \code{init}. In \code{qkmeans()} it is the former
#'   name of \code{centers}, kept so that \code{qkmeans(x, k = 3)} still
#'   works; give one or the other.
#' @param certified If \code{TRUE} (the default), every algorithm ends on
#'   exactly what Lloyd's algorithm gives from the same start: the same
#'   cluster of every point in every iteration, the same number of
#'   iterations and the same centre bits. Single-precision rounding can
#'   otherwise part the accelerated algorithms from Lloyd's path near ties
#'   (a point exactly or within a few units in the last place as far from
#'   two centres). In certified mode their bounds leave room for that
#'   rounding and a tie goes to the lower-numbered centre as in Lloyd's
#'   scan; the few extra distances evaluated near ties are included in
#'   \code{distance_calculations}. Certified runs also follow the bound rules
#'   of the published algorithms (Elkan 2003, Hamerly 2010, Newling and
#'   Fleuret 2016), which prune more than the defined ones (see
#'   \code{\link{compare_kmeans}}, section \dQuote{What a distance count
#'   includes}). \code{FALSE} runs each algorithm's search as the low-level
#'   \code{cpp_*_kmeans()} functions define it, counts included (on the same
#'   centred, scaled data with the same exact means).
#' @param progress Whether to show a progress bar (iteration, centroid shift,
#'   distances so far, elapsed time) during a long run. The bar appears
#'   only once the run has lasted a couple of seconds
#'   (\code{cli.progress_show_after}) and only where cli can show one. The
#'   default is the option \code{quarvel.progress}, else
#'   \code{interactive()}; \code{options(quarvel.progress = FALSE)} turns
#'   it off everywhere.
#'
#' @return An object of class \code{c("qkmeans", "kmeans")}, a list with the
#'   components of \code{\link[stats]{kmeans}}
#'   \item{cluster}{integer vector: the cluster of every row of \code{x}
#'     (named by the row names of \code{x}, if any);}
#'   \item{centers}{the \code{k} x \code{ncol(x)} matrix of cluster centres:
#'     the means of the clusters, in double precision (the run's centre for
#'     a cluster with no points), with the column names of \code{x};}
#'   \item{totss}{the total sum of squares about the column means;}
#'   \item{withinss}{the within-cluster sum of squares of every cluster;}
#'   \item{tot.withinss}{\code{sum(withinss)};}
#'   \item{betweenss}{\code{totss - tot.withinss};}
#'   \item{size}{the number of points in every cluster;}
#'   \item{iter}{the number of iterations run;}
#'   \item{ifault}{0, or 2 when the run stopped at \code{iter.max};}
#'   and quarvel's own
#'   \item{distance_calculations}{the exact number of distance evaluations
#'     the algorithm performed;}
#'   \item{algorithm}{the algorithm that ran (with \code{algorithm = "auto"}
#'     what ran, pass by pass, or the routine it picked when not certified,
#'     and the fit's attribute \code{algorithm_requested} is \code{"auto"});}
#'   \item{converged}{whether the run met \code{tol} within
#'     \code{iter.max} iterations.}
#'   The attribute \code{"float_centers"} holds the single-precision
#'   centroids the run ended with, mapped back to the units of \code{x} in
#'   double; \code{cluster} is the assignment to these.
#'   A warning is given when the run does not converge or when a cluster
#'   ends with no points (naming the cluster).
#'
#' @seealso \code{\link{compare_kmeans}} to run several algorithms from the
#'   same start; \code{\link{predict.qkmeans}}, \code{\link{fitted.qkmeans}},
#'   \code{\link{summary.qkmeans}}, \code{\link{tidy.qkmeans}}; the low-level
#'   \code{\link{cpp_lloyd_kmeans}} and its siblings.
#' @examples
#' set.seed(1)
#' fit <- qkmeans(iris[, 1:4], 3)
#' fit
#' table(fit$cluster, iris$Species)
#'
#' # The best of ten k-means++ starts
#' set.seed(1)
#' qkmeans(iris[, 1:4], 3, nstart = 10)$tot.withinss
#'
#' # Same start, another algorithm: the same partition from another number
#' # of distance evaluations.
#' start <- as.matrix(iris[c(1, 51, 101), 1:4])
#' a <- qkmeans(iris[, 1:4], start, algorithm = "lloyd")
#' b <- qkmeans(iris[, 1:4], start)
#' identical(a$cluster, b$cluster)
#' c(a$distance_calculations, b$distance_calculations)
#'
#' # One row per cluster, one row for the fit, the data with its clusters
#' tidy(b)
#' glance(b)
#' head(augment(b, iris))
#' @export
qkmeans <- function(x, centers, iter.max = 100L, nstart = 1L, algorithm = "auto",
                    trace = FALSE, init = "kmeans++", tol = 0, max_iter, verbose = FALSE, k,
                    threads = NULL, certified = TRUE, progress = default_progress()) {
  requested <- resolve_algorithm(stats_algorithm(algorithm), auto = TRUE)
  iter.max <- iteration_limit(iter.max, max_iter, missing(iter.max), missing(max_iter))
  verbose <- check_flag(verbose, "verbose")
  trace <- check_trace(trace)
  nstart <- check_nstart(nstart)
  door <- door_prepare(x, if (!missing(centers)) centers, if (!missing(k)) k, init,
                       !missing(init), iter.max, tol, threads, certified, progress)
  x <- door$x
  if (nstart > 1L && door$plan$fixed)
    stop_arg("`nstart` = %d asks for several random starts, but the starting centres are fixed; use init = \"kmeans++\" or \"random\", or nstart = 1.",
             nstart)
  algorithm <- if (requested == "auto") auto_run(nrow(x), ncol(x), door$k, door$certified) else requested
  # "auto" for a run that may change algorithm between passes (the run says what ran).
  name <- sub(":.*", "", algorithm)

  fit <- NULL
  for (s in seq_len(nstart)) {
    seeds <- door$plan$draw(door$threads, door$progress)
    run <- door_run(door, algorithm, seeds, progress_label(name, s, nstart), trace = trace)
    candidate <- new_qkmeans(x, run, if (is.null(run$algorithm)) algorithm else run$algorithm,
                             door$tol, door$threads)
    if (is.null(fit) || candidate$tot.withinss < fit$tot.withinss) {
      fit <- candidate
      emptied <- run$emptied
    }
  }
  if (requested == "auto") attr(fit, "algorithm_requested") <- "auto"
  if (verbose && fit$converged && algorithm != "ball")
    cat(sprintf("Convergence at iteration: %d\n", fit$iter))
  if (!fit$converged)
    warning(sprintf("%s k-means did not converge in %d iteration%s; raise `iter.max` or `tol`.",
                    name, iter.max, if (iter.max == 1L) "" else "s"), call. = FALSE)
  empty <- which(fit$size == 0L)
  if (length(empty))
    warning(sprintf("cluster%s %s ended with no points; try other starting centroids.",
                    if (length(empty) > 1L) "s" else "", paste(empty, collapse = ", ")),
            call. = FALSE)
  # A cluster emptied during the run kept its centre in place and may have won points back.
  regained <- setdiff(emptied, empty)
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

# The "qkmeans" object from a routine's result. The centres are the means, in double, of the
# final clusters of the caller's x (an empty cluster keeps the run's centre), and the sums of
# squares are computed in double from them; the run's single-precision centroids stay as
# attribute float_centers. `tol` is kept as an attribute.
new_qkmeans <- function(x, run, algorithm, tol = 0, threads = 1L) {
  if (inherits(x, "kmeans_shards")) return(new_qkmeans_shards(x$state, run, algorithm, tol))
  k <- nrow(run$centroids)
  labels <- list(as.character(seq_len(k)), colnames(x))
  float_centers <- run$centroids
  if (!is.double(float_centers)) storage.mode(float_centers) <- "double"
  centers <- run_centers(x, run, threads)
  dimnames(centers) <- labels
  dimnames(float_centers) <- labels
  cluster <- run$cluster
  if (!is.null(rownames(x))) names(cluster) <- rownames(x)
  # Native, in the order and precision of within_ss() and sum(scale(x, scale = FALSE)^2).
  sums <- fit_sums(x, centers, run$cluster, threads)
  qkmeans_fit(cluster, centers, float_centers, sums, run, algorithm, tol)
}

# The "qkmeans" object from its parts: sums is list(withinss, totss, size); further
# attributes come in `...`.
qkmeans_fit <- function(cluster, centers, float_centers, sums, run, algorithm, tol, ...) {
  withinss <- sums$withinss
  totss <- sums$totss
  structure(list(
    cluster = cluster,
    centers = centers,
    totss = totss,
    withinss = withinss,
    tot.withinss = sum(withinss),
    betweenss = totss - sum(withinss),
    size = sums$size,
    iter = run$iterations,
    ifault = if (run$converged) 0L else 2L,
    distance_calculations = run$distance_calculations,
    refined = run$refined,
    algorithm = algorithm,
    converged = run$converged
  ), class = c("qkmeans", "kmeans"), tol = tol, float_centers = float_centers, ...)
}
