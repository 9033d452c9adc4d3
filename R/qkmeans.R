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
#' @section What a run computes:
#' With \code{certified = TRUE} (the default) the result is Lloyd's algorithm
#' in exact arithmetic on the doubles of \code{x}: every pass puts each point
#' in the cluster whose centre is at the smallest exact squared Euclidean
#' distance (a tie goes to the lower cluster number), and every centre is the
#' correctly rounded double of the exact mean of its members (exact sums, one
#' rounding, so finite whenever the true mean is, right at any offset such as
#' 1e15 and at any number of rows, and the same whatever the order of the
#' rows). The run stops after the first pass that changes no label (the
#' first pass always counts as a change), when \code{tol > 0} and the
#' centres moved by at most \code{tol}, or after \code{iter.max} passes;
#' \code{iter} counts the passes as \code{stats::kmeans} does, and at the
#' limit it is \code{iter.max + 1}, with the clusters of the last pass and
#' their means, as in stats. All seven algorithms give this one result, bit
#' for bit, on any number of threads; they differ only in how many distances
#' they evaluate. From the same start the result is therefore
#' \code{stats::kmeans(algorithm = "Lloyd")}'s, except where stats' own
#' double rounding decides a tie (its distances and its row-order sums are
#' rounded; its centres can differ from the exact means in the last bits).
#'
#' Single precision is the fast path, used as a filter. Each column of
#' \code{x} is moved by the middle of its range and the table scaled by a
#' power of two (in double) before it is rounded to float, so offsets and
#' scales cost no digits. The algorithms search in float; a point is settled
#' there only when a proven bound on the error (the rounding of the data and
#' of the centres to float, and of the float arithmetic) shows that the exact
#' comparison agrees. The few points near a bisector that the filter cannot
#' settle are decided again on the doubles of \code{x} against every centre
#' within that bound: in double with a proven error bound, and where even
#' that cannot separate them, in exact integer arithmetic (the design of
#' adaptive-precision geometric predicates, Shewchuk 1997). \code{refined}
#' counts these decisions over the run, so it shows how near-tied the data
#' are (the count depends on the algorithm, whose bounds settle more or
#' fewer points; the result does not). Elkan, Hamerly, Annulus and Exponion
#' settle points by their own bounds; for Lloyd, tolva and Ball the run keeps
#' Hamerly-style bounds of its own and measures a point against every centre
#' again only when they cannot settle it (counted in
#' \code{distance_calculations} for tolva and Ball; Lloyd has measured them
#' all already).
#'
#' \code{withinss}, \code{totss} and \code{betweenss} are computed in
#' double precision from \code{x}, the clusters and the centres, so R's
#' identities (\code{betweenss} equals the sum of squares of
#' \code{fitted()}, and so on) hold to double precision. The float images
#' of the centres the run searched last are the attribute
#' \code{"float_centers"} of the fit.
#'
#' With \code{certified = FALSE} the algorithms run their searches as the
#' low-level \code{cpp_*_kmeans()} functions define them, in single
#' precision on the conditioned data, with exact float sums; the run stops
#' when no centroid moves (\code{iter} then counts the updates, and at
#' \code{iter.max} the points are assigned once more to the centroids
#' reached). \code{centers} are then the means of the clusters in double,
#' summed in row order as stats sums them. From the same start the
#' algorithms can then part ways near ties: an exact float tie (Lloyd takes
#' the lower-numbered centroid, the bound-based algorithms keep the point
#' where it is), Ball's first assignment by the expanded formula
#' \eqn{|x|^2 - 2 x \cdot c + |c|^2}, and tolva's bisector screen within
#' rounding of a bisector.
#'
#' @section Choosing the algorithm:
#' With \code{algorithm = "auto"} and \code{certified = TRUE} (the default)
#' the run may change algorithm between passes: certified, every algorithm's
#' pass gives Lloyd's labels from the same centroids, so only the work
#' changes. Where the rule below names Lloyd, Lloyd runs alone; where it
#' names a bound algorithm, the run starts with Lloyd's passes, which leave
#' each point's nearest and second-nearest distance: Hamerly's two bounds,
#' exact. Once those bounds, loosened by the centroids' moves, foretell a
#' bound pass at most 0.9 of Lloyd's (the points whose bounds fail, and on a
#' sample of them what Hamerly and Exponion would measure), the run goes on
#' from them with the bound algorithm foretold cheapest and now and then tries
#' the others on the live run while enough passes remain before
#' \code{iter.max} to pay for a trial (Hamerly, Annulus and Exponion keep the same two
#' bounds a point, so one takes over from another between passes), keeping
#' the cheapest; it goes back to Lloyd after two passes in a row that cost
#' more than Lloyd's would. Costs are counted work (distances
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
#' comma-separated numbers. Whatever the source, a certified run starts from
#' these doubles (the float filter from their roundings); two equal ones are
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
#' \code{stats::kmeans(algorithm = "Lloyd")} reaches the same clusters in
#' the same number of iterations (\code{iter} counts the passes, the last
#' one finding nothing to change, in both; \code{iter.max + 1} at the limit
#' in both), with the centres within stats' own rounding of the exact means
#' (see "What a run computes"; only where stats' double rounding decides a
#' tie can its path differ). What remains different:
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
#'   \item \code{centers} are the correctly rounded exact means; stats sums
#'     the members in row order in double, which can differ in the last bits
#'     (or overflow to \code{Inf} for data near 1e308).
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
#'     \code{refined}, \code{algorithm} and \code{converged} besides stats'
#'     ones, the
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
#' @param certified If \code{TRUE} (the default), the result is Lloyd's
#'   algorithm in exact arithmetic on the doubles of \code{x}, the same for
#'   every algorithm and thread count (see "What a run computes"): their
#'   bounds leave room for the rounding of the data, the centres and the
#'   arithmetic to float, and the points they cannot settle are decided
#'   again exactly; the extra distances this costs are included in
#'   \code{distance_calculations}. Certified runs also follow the bound rules
#'   of the published algorithms (Elkan 2003, Hamerly 2010, Newling and
#'   Fleuret 2016), which prune more than the defined ones (see
#'   \code{\link{compare_kmeans}}, section \dQuote{What a distance count
#'   includes}). \code{FALSE} runs each algorithm's search as the low-level
#'   \code{cpp_*_kmeans()} functions define it, counts included, in single
#'   precision on the same centred, scaled data with exact float sums.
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
#'     the correctly rounded exact means of the clusters (the centre the run
#'     held for a cluster with no points), with the column names of
#'     \code{x};}
#'   \item{totss}{the total sum of squares about the column means;}
#'   \item{withinss}{the within-cluster sum of squares of every cluster;}
#'   \item{tot.withinss}{\code{sum(withinss)};}
#'   \item{betweenss}{\code{totss - tot.withinss};}
#'   \item{size}{the number of points in every cluster;}
#'   \item{iter}{the number of passes, counted as stats counts them
#'     (\code{iter.max + 1} at the limit);}
#'   \item{ifault}{0, or 2 when the run stopped at \code{iter.max};}
#'   and quarvel's own
#'   \item{distance_calculations}{the exact number of distance evaluations
#'     the algorithm performed;}
#'   \item{refined}{the number of point decisions the float filter left to
#'     the exact comparison over the run (0 with \code{certified = FALSE});}
#'   \item{algorithm}{the algorithm that ran (with \code{algorithm = "auto"}
#'     what ran, pass by pass, or the routine it picked when not certified,
#'     and the fit's attribute \code{algorithm_requested} is \code{"auto"});}
#'   \item{converged}{whether the run met \code{tol} within
#'     \code{iter.max} iterations.}
#'   The attribute \code{"float_centers"} holds the single-precision
#'   centroids the run ended with, mapped back to the units of \code{x} in
#'   double.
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
  # Native, in the order and precision of within_ss() and sum(scale(x, scale = FALSE)^2); the
  # total may come summed already, with the conversion of x (door_run()).
  sums <- fit_sums(x, centers, run$cluster, threads, totss = run$totss)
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
