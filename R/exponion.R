#' Exponion k-means (low-level routine)
#'
#' Runs k-means with Hamerly's bounds and the exponion search in the native
#' core. Points are skipped exactly as in \code{\link{cpp_hamerly_kmeans}()};
#' a point whose bounds fail is compared only with the centroids inside a
#' ball around its own centroid (of radius twice the distance bound plus the
#' distance to the nearest other centroid), read from per-centroid lists of
#' all centroids sorted by their distance. The result is the same exact
#' k-means as \code{\link{cpp_lloyd_kmeans}()} with far fewer distance
#' evaluations.
#'
#' @inheritSection cpp_lloyd_kmeans Large data
#' @inheritSection cpp_lloyd_kmeans Long runs
#' @inheritParams cpp_annulus_kmeans
#' @inherit cpp_lloyd_kmeans return
#'
#' @details
#' Every iteration assigns the points against the current centroids, then
#' moves each centroid to the mean of its members; a cluster left without
#' members moves to the origin. Arithmetic is 32-bit float throughout.
#'
#' \code{distance_calculations} counts \eqn{n k} for the first assignment and,
#' per iteration, \eqn{k(k-1)/2} for the centroid pairs (which also build the
#' sorted lists), \eqn{k} for the centroid movements, 1 for each point whose
#' upper bound is made exact and 1 for each centroid a search visits. With
#' \code{k = 1} an iteration adds only the one movement. The sorted lists take
#' \eqn{k^2} entries of memory.
#'
#' The centroids returned are the means of the last iteration run, also when
#' it converged (\code{\link{cpp_lloyd_kmeans}()} returns the centroids in force
#' before them); with \code{max_iter <= 0} no iteration runs and the centroids
#' returned are all zero.
#'
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' fit <- cpp_exponion_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
#' fit$iterations
#' fit$distance_calculations
#' table(fit$cluster, iris$Species)
#' @export
cpp_exponion_kmeans <- function(data, k, tol, max_iter, init, int_option, return_cluster) {
  .Call(`_quarvel_cpp_exponion_kmeans`, data, k, tol, max_iter, init, int_option, return_cluster)
}
