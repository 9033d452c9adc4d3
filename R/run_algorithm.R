# The points of x made ready for any number of runs: the columns centred and the whole
# scaled by a power of two, then rounded to single precision, once (condition = FALSE: only
# rounded). An external pointer; run_algorithm() takes it in place of x. With condition, the
# same native passes refuse NA, NaN and infinite values, named as `arg`.
prepare_points <- function(x, threads = 1L, condition = TRUE, arg = "x", totss = FALSE) {
  points <- .Call(quarvel_prepare, x, condition, as.integer(threads),
                  if (totss) capabilities("long.double"))
  if (is.character(points)) stop_not_finite(x, arg)
  points
}

# One run of an algorithm from a k x d matrix of starting centroids, through the engine's
# internal entry (no file, no console); x is a double matrix or prepare_points(x). Returns
# list(centroids, cluster, iterations, distance_calculations, converged, stopped, emptied)
# with the elapsed seconds of the native call; the centroids are in the units of x. A
# certified run follows the published bound rules; `observer` is NULL or
# function(iteration, shift, distances), called between iterations. exact: the double
# matrix the prepared points x were made from; a certified run is then Lloyd's in exact
# arithmetic on it, and returns its centres as exact_centroids.
run_algorithm <- function(algorithm, x, seeds, tol, iter.max, threads = 1L, observer = NULL,
                          certified = FALSE, exact = NULL) {
  if (!is.double(seeds)) storage.mode(seeds) <- "double"
  # Only the native call is timed; Sys.time() resolves microseconds where proc.time() does not.
  start <- Sys.time()
  fit <- .Call(quarvel_run, x, seeds, algorithm, tol, iter.max,
               list(threads = threads, empty = "keep", observer = observer,
                    certified = certified, exact = if (certified) exact))
  fit$elapsed <- as.double(Sys.time()) - as.double(start)
  fit
}

# withinss, size and totss of a clustering of the double matrix x (1-based clusters), computed
# natively in the precision and order of the R formulas: per cluster, the sum of
# rowSums((x - centers[cluster, ])^2) over its points in point order, and
# sum(scale(x, scale = FALSE)^2). R accumulates rowSums() and sum() in long double where it
# has one, and so do these.
fit_sums <- function(x, centers, cluster, threads = 1L, totss = NULL) {
  if (!is.double(centers)) storage.mode(centers) <- "double"
  .Call(quarvel_fit_sums, x, centers, as.integer(cluster), capabilities("long.double"),
        as.integer(threads), totss)
}

# The means, in double, of the clusters of a run over the double matrix x; a cluster with no
# points keeps the run's centroid. Per cluster and column, in row order (stats' Lloyd step).
cluster_means <- function(x, centroids, cluster, threads = 1L) {
  if (!is.double(centroids)) storage.mode(centroids) <- "double"
  .Call(quarvel_cluster_means, x, centroids, as.integer(cluster), as.integer(threads))
}

# The centres of a run over the double matrix x: the exact means of a certified run, else the
# means in double of its clusters (cluster_means).
run_centers <- function(x, run, threads = 1L) {
  if (length(run$exact_centroids)) return(run$exact_centroids)
  cluster_means(x, run$centroids, run$cluster, threads)
}

# Whether two label vectors describe the same partition, whatever the cluster numbers.
same_partition <- function(a, b) {
  length(a) == length(b) &&
    length(unique(a)) == length(unique(b)) &&
    nrow(unique(cbind(a, b))) == length(unique(a))
}
