#' Compare exact k-means algorithms on the same data
#'
#' Runs several of quarvel's exact k-means algorithms on the same data from
#' the same starting centroids until they converge, and tabulates what each
#' one cost: iterations, distance evaluations (also as a fraction of
#' Lloyd's), elapsed time, and whether it reached Lloyd's partition.
#'
#' The starting centroids are settled once, before any algorithm runs
#' (\code{"kmeans++"} and \code{"random"} draw them once with R's generator, so call
#' \code{set.seed()} first for a reproducible comparison), and every
#' algorithm is handed the same matrix of them. \code{centers} is the number
#' of clusters or a matrix of starting centres, as in \code{\link{qkmeans}}
#' (\code{k} is its former name, still accepted). Lloyd's algorithm, the reference
#' for the fraction and partition columns, is always run, first. With the
#' default \code{tol = 0} every run goes on until no centroid moves. With
#' \code{certified = TRUE} (the default) every run is Lloyd's algorithm in
#' exact arithmetic on the doubles of \code{x} (see \code{\link{qkmeans}}),
#' so \code{same_as_lloyd} is \code{TRUE} and the iterations and centres
#' agree to the bit; the distance counts then include the extra evaluations
#' the exact decisions cost, and \code{refined} counts the decisions the
#' float filter left to exact arithmetic.
#' With \code{certified = FALSE} the algorithms run as defined and can part
#' ways at a near or exact tie: when a point is, in single precision, exactly
#' as far from two centroids, Lloyd's brute force takes the lower-numbered one
#' while the bound-based algorithms keep the point where it is, and a bound or
#' bisector test can round the other way within a few units in the last
#' place; Ball k-means computes its first distances with the expanded formula,
#' whose rounding differs. On large data the runs then settle, now and then,
#' in slightly different partitions (with nearly equal \code{tot.withinss}).
#' The elapsed time is that of the native call alone. Before any run is timed, one untimed Lloyd
#' iteration warms the caches, the memory allocator and the processor, so
#' that every algorithm is timed in the same warm state. With
#' \code{times > 1} every algorithm is run \code{times} times, in rounds
#' that each start one algorithm further on, and the median time is
#' reported; the counts are those of any run, as they never change.
#'
#' @section What a distance count includes:
#' A count is the number of point-to-centroid and centroid-to-centroid
#' distances the algorithm evaluates, each counted once where it is evaluated.
#' Work that is not a full distance (norms, projections, bound arithmetic) is
#' not counted, and neither are the extra lanes a blocked pass computes beside
#' the distances an algorithm's rules ask for (a vector of eight centroids
#' holding one candidate); the time column shows that work. Per algorithm:
#' \describe{
#'   \item{lloyd}{\eqn{nk} per iteration; the centroid shifts are not counted.}
#'   \item{elkan, hamerly, annulus, exponion}{the point distances of their
#'     searches and bound tightenings, plus, in every iteration, the
#'     \eqn{k(k-1)/2} centroid pairs that give the half-gaps (and Elkan's
#'     half distances) and the \eqn{k} centroid movements that loosen the
#'     bounds. Annulus's norms of points and centroids are not counted.
#'     Exponion's sorted lists of centroids, re-sorted from the pair distances,
#'     and the centroid-to-centroid distances it computes to place a candidate
#'     in its ball during a sweep are not counted; a sweep counts every member
#'     of the ball, as a search down the list would.}
#'   \item{tolva}{\eqn{nk} for the first assignment; in every iteration that
#'     did not converge, \eqn{k(k-1)/2} centroid pairs, each point's distance
#'     to its own centroid when it is measured, and the distances to the
#'     neighbours it is measured against. The bisector screens (a projection
#'     of the point on each neighbour's bisector) are not counted.}
#'   \item{ball}{\eqn{nk} for the first assignment; in every iteration that
#'     did not converge, the whole \eqn{k \times k}{k x k} centroid matrix
#'     (\eqn{k^2}, although carried bounds are not measured), the member
#'     distances of the clusters that changed, and the ring points' distances
#'     to their neighbour centroids.}
#' }
#' The centroid-to-centroid part is in the attribute \code{centre_distances}
#' (see Value), so that the point-to-centroid count, the one published
#' comparisons such as Newling and Fleuret (2016) report, is
#' \code{distance_calculations - attr(x, "centre_distances")}.
#'
#' With \code{certified = TRUE} the bound-based algorithms follow the rules
#' of their papers (Elkan 2003; Hamerly 2010; Drake and Hamerly 2012;
#' Newling and Fleuret 2016): the starting centroids are assigned once, by
#' the first pass of each algorithm; every search of Hamerly, Annulus and
#' Exponion sets the lower bound to the second-nearest distance it found, or
#' to the radius it proved empty beyond what it examined when that is
#' smaller, whether or not the point changed cluster; Annulus examines the
#' centroids whose norm lies within both ends of its annulus; Elkan
#' evaluates a point's distance to its own centroid at most once per
#' iteration; Ball takes a ring point's distance to its own centroid from its
#' cluster's radius pass rather than measuring it again. With
#' \code{certified = FALSE} the routines run exactly as the low-level
#' \code{cpp_*_kmeans} functions define them, counts included, so both can be
#' compared side by side on the same data.
#'
#' @references
#' Elkan, C. (2003). Using the triangle inequality to accelerate k-means.
#' \emph{ICML}.
#'
#' Hamerly, G. (2010). Making k-means even faster. \emph{SDM}.
#'
#' Drake, J. and Hamerly, G. (2012). Accelerated k-means with adaptive
#' distance bounds. \emph{NIPS Workshop on Optimization for Machine Learning}.
#'
#' Newling, J. and Fleuret, F. (2016). Fast k-means with accurate bounds.
#' \emph{ICML}.
#'
#' @inheritParams qkmeans
#' @param centers The number of clusters, or a \code{k} x \code{ncol(x)}
#'   matrix (or data frame) of starting centres, as in \code{\link{qkmeans}}.
#' @param k The former name of \code{centers}; give one or the other.
#' @param algorithms The algorithms to compare (see
#'   \code{\link{kmeans_algorithms}}); by default all built into this
#'   installation. \code{"lloyd"} is added when missing.
#' @param iter.max The maximum number of iterations of every run, at least 1.
#' @param max_iter Another name for \code{iter.max}, kept for earlier code;
#'   give one or the other.
#' @param threads The number of threads of every run, or \code{NULL} for
#'   \code{\link{quarvel_threads}()}; counts and partitions do not depend
#'   on it.
#' @param times How many times to run each algorithm; the elapsed time
#'   reported is the median (the counts are the same every time). The
#'   repetitions are interleaved: each round runs every algorithm once, in
#'   an order rotated by one from the round before.
#' @param progress Whether to show a progress bar during each long run, as
#'   in \code{\link{qkmeans}}; it does not touch the timed native call
#'   beyond one R call per iteration.
#'
#' @return A data frame of class \code{"kmeans_comparison"}, one row per
#'   algorithm (Lloyd first), with columns
#'   \item{algorithm}{the algorithm;}
#'   \item{iterations}{iterations run;}
#'   \item{distance_calculations}{distance evaluations performed;}
#'   \item{fraction_of_lloyd}{\code{distance_calculations} divided by
#'     Lloyd's;}
#'   \item{elapsed}{seconds taken by the native routine;}
#'   \item{tot.withinss}{total within-cluster sum of squares of the result,
#'     about the clusters' means in double precision (as \code{qkmeans()}
#'     computes it);}
#'   \item{refined}{the point decisions the run's float filter left to exact
#'     arithmetic (0 with \code{certified = FALSE});}
#'   \item{same_as_lloyd}{whether the final partition equals Lloyd's;}
#'   \item{converged}{whether the run converged within \code{iter.max}.}
#'   Attributes \code{n}, \code{d}, \code{k}, \code{init}, \code{tol},
#'   \code{iter.max} and \code{times} record the setting; attribute
#'   \code{centre_distances} gives, per algorithm (named), the part of
#'   \code{distance_calculations} that is centroid-to-centroid (see the
#'   section on what a count includes); attribute
#'   \code{auto} names the routine \code{qkmeans(algorithm = "auto")} would
#'   run on these data with the same \code{threads} and \code{certified}
#'   (whether or not it is among \code{algorithms}). It has
#'   \code{print} and \code{plot} methods
#'   (\code{\link{plot.kmeans_comparison}}).
#'
#' @seealso \code{\link{qkmeans}}, \code{\link{plot.kmeans_comparison}}
#' @examples
#' set.seed(1)
#' x <- rbind(matrix(rnorm(600, 0), ncol = 3), matrix(rnorm(600, 4), ncol = 3))
#' cmp <- compare_kmeans(x, 5)
#' cmp
#' plot(cmp)
#' @export
compare_kmeans <- function(x, centers, algorithms = kmeans_algorithms(), init = "kmeans++",
                           tol = 0, iter.max = 1000L, times = 1L, threads = NULL,
                           certified = TRUE, progress = default_progress(), k, max_iter) {
  if (!is.character(algorithms) || length(algorithms) == 0L || anyNA(algorithms))
    stop_arg("`algorithms` must be a character vector of algorithm names, e.g. c(\"lloyd\", \"hamerly\"); see kmeans_algorithms().")
  algorithms <- vapply(algorithms, resolve_algorithm, character(1), arg = "algorithms",
                       USE.NAMES = FALSE)
  algorithms <- unique(c("lloyd", algorithms))
  iter.max <- iteration_limit(iter.max, max_iter, missing(iter.max), missing(max_iter))
  times <- check_times(times)
  door <- door_prepare(x, if (!missing(centers)) centers, if (!missing(k)) k, init,
                       !missing(init), iter.max, tol, threads, certified, progress)
  x <- door$x
  seeds <- door$plan$draw(door$threads, door$progress)
  # One untimed Lloyd iteration first, so that the first algorithm timed does not also pay
  # for cold caches, fresh memory pages and a processor still raising its clock.
  if (is.null(door$shards)) run_algorithm("lloyd", door$points, seeds, door$tol, 1L, threads = door$threads)
  order <- timing_order(length(algorithms), times)
  runs <- vector("list", length(algorithms))
  elapsed <- matrix(NA_real_, length(algorithms), times)
  for (r in seq_len(times)) {
    for (i in order[, r]) {
      run <- door_run(door, algorithms[i], seeds)
      elapsed[i, r] <- run$elapsed
      if (is.null(runs[[i]])) runs[[i]] <- compared_run(door, run, algorithms[i])
    }
  }
  for (i in seq_along(runs)) runs[[i]]$elapsed <- stats::median(elapsed[i, ])
  dist <- vapply(runs, function(r) r$distance_calculations, numeric(1))
  result <- data.frame(
    algorithm = algorithms,
    iterations = vapply(runs, function(r) r$iterations, integer(1)),
    distance_calculations = dist,
    fraction_of_lloyd = dist / dist[1L],
    elapsed = vapply(runs, function(r) r$elapsed, numeric(1)),
    tot.withinss = vapply(runs, function(r) r$tot.withinss, numeric(1)),
    refined = vapply(runs, function(r) r$refined, numeric(1)),
    same_as_lloyd = vapply(seq_along(runs), function(i) same_as_first(door, runs, algorithms, i),
                           logical(1)),
    converged = vapply(runs, function(r) r$converged, logical(1)),
    stringsAsFactors = FALSE
  )
  late <- result$algorithm[!result$converged]
  if (length(late))
    warning(sprintf("%s did not converge within iter.max = %d iterations; their counts are not comparable. Raise `iter.max`.",
                    paste(late, collapse = ", "), iter.max), call. = FALSE)
  centre <- vapply(seq_along(runs), function(i)
    centre_distances(algorithms[i], door$k, runs[[i]]), numeric(1))
  structure(result, class = c("kmeans_comparison", "data.frame"), n = nrow(x), d = ncol(x),
            k = door$k, init = door$init, tol = door$tol, iter.max = iter.max,
            times = times, centre_distances = stats::setNames(centre, algorithms),
            auto = auto_algorithm(nrow(x), ncol(x), door$k))
}

# A run as the comparison keeps it, with its tot.withinss: about the clusters' means in
# double, as qkmeans() computes it. A run on shards leaves its labels on the workers under
# the algorithm's name.
compared_run <- function(door, run, algorithm) {
  run$tot.withinss <- if (!is.null(door$shards))
    new_qkmeans_shards(door$shards, run, algorithm, door$tol, gather = FALSE, mark = algorithm)$tot.withinss
  else sum(fit_sums(door$x, run_centers(door$x, run, door$threads), run$cluster,
                    door$threads, totss = run$totss)$withinss)
  run
}

# Whether run i ends in the partition of the first run (Lloyd's).
same_as_first <- function(door, runs, algorithms, i) {
  if (is.null(door$shards)) return(same_partition(runs[[i]]$cluster, runs[[1L]]$cluster))
  shards_same_partition(door$shards, algorithms[1L], algorithms[i])
}

# The centroid-to-centroid distances in a run's count (?compare_kmeans): the bound-based
# drivers' pairs and movements in every iteration, tolva's pairs and Ball's k x k matrix in
# every iteration that did not converge; Lloyd's none.
# A run in exact arithmetic reports its passes and updates (stats' count of iterations is
# neither at the limit).
centre_distances <- function(algorithm, k, run) {
  exact <- length(run$exact_centroids) > 0
  passes <- if (exact) run$passes else run$iterations
  updates <- if (exact) run$updates else run$iterations
  open <- if (exact) passes - 1 else run$iterations - as.integer(run$converged)
  switch(algorithm,
         elkan = , hamerly = , annulus = , exponion = passes * k * (k - 1) / 2 + updates * k,
         tolva = open * k * (k - 1) / 2,
         ball = open * k * k,
         0)
}

# The order in which the algorithms are timed, one column per repetition: each repetition
# starts one algorithm further on, so that a drift in the machine's speed while the
# comparison runs is shared out rather than always falling on the same algorithms.
timing_order <- function(n, times) {
  n <- as.integer(n)
  matrix(vapply(seq_len(times), function(r) (seq_len(n) + r - 2L) %% n + 1L, integer(n)),
         n, times)
}
