#' Elkan k-means (low-level routine)
#'
#' Runs k-means with Elkan's bounds in the native core: per point an upper
#' bound on the distance to its own centroid and one lower bound for every
#' cluster, and per iteration the half distances between all pairs of
#' centroids. A point is skipped when its upper bound is within half the
#' distance from its centroid to the nearest other one, and a candidate
#' centroid when its lower bound or its half distance to the point's centroid
#' reaches the upper bound. It evaluates far fewer distances than
#' \code{\link{cpp_lloyd_kmeans}()} and reaches the same partition from the
#' same seeds.
#'
#' @inheritSection cpp_lloyd_kmeans Large data
#' @inheritSection cpp_lloyd_kmeans Long runs
#' @inheritParams cpp_lloyd_kmeans
#' @inherit cpp_lloyd_kmeans return
#'
#' @details
#' Every iteration assigns the points against the current centroids, then
#' moves each centroid to the mean of its members; a cluster left without
#' members moves to the origin. Arithmetic is 32-bit float throughout.
#'
#' \code{distance_calculations} counts \eqn{n k} for the first assignment and,
#' per iteration, \eqn{k(k-1)/2} for the centroid pairs, \eqn{k} for the
#' centroid movements and every point-to-centroid distance the pass computes.
#' A point's own distance is computed (and counted) again for each candidate
#' that survives the bounds until one survives the tightened bound, so it can
#' be counted twice in one iteration. With \code{k = 1} an iteration adds only
#' the one movement.
#'
#' Once a point has moved to a closer centroid during its turn, its remaining
#' candidates are screened with the half distances of that new centroid, the
#' only ones that can rule a candidate out; so every point ends each pass at
#' its nearest centroid, as in Lloyd's algorithm.
#'
#' The centroids returned are the means of the last iteration run, also when
#' it converged (\code{\link{cpp_lloyd_kmeans}()} returns the centroids in force
#' before them); with \code{max_iter <= 0} no iteration runs and the centroids
#' returned are all zero. The lower bounds take \eqn{n k} floats of memory.
#'
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' fit <- cpp_elkan_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
#' fit$iterations
#' fit$distance_calculations
#' table(fit$cluster, iris$Species)
#' @export
cpp_elkan_kmeans <- function(data, k, tol, max_iter, init, int_option, return_cluster) {
  .Call(`_quarvel_cpp_elkan_kmeans`, data, k, tol, max_iter, init, int_option, return_cluster)
}
