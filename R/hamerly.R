#' Hamerly k-means (low-level routine)
#'
#' Runs k-means with Hamerly's bounds in the native core: per point one upper
#' bound on the distance to its own centroid and one lower bound on the
#' distance to every other centroid. A point is skipped when its upper bound
#' does not exceed the larger of its lower bound and half the distance from
#' its centroid to the nearest other one; otherwise its upper bound is made
#' exact and, if the test still fails, the point is compared with every
#' other centroid. The result is the same exact k-means as
#' \code{\link{cpp_lloyd_kmeans}()} with far fewer distance evaluations.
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
#' centroid movements, 1 for each point whose upper bound is made exact and
#' \eqn{k - 1} more for each point compared with all other centroids. With
#' \code{k = 1} an iteration adds only the one movement.
#'
#' The centroids returned are the means of the last iteration run, also when
#' it converged (\code{\link{cpp_lloyd_kmeans}()} returns the centroids in force
#' before them); with \code{max_iter <= 0} no iteration runs and the centroids
#' returned are all zero.
#'
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' fit <- cpp_hamerly_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
#' fit$iterations
#' fit$distance_calculations
#' table(fit$cluster, iris$Species)
#' @export
cpp_hamerly_kmeans <- function(data, k, tol, max_iter, init, int_option, return_cluster) {
  .Call(`_quarvel_cpp_hamerly_kmeans`, data, k, tol, max_iter, init, int_option, return_cluster)
}
