#' Annulus k-means (low-level routine)
#'
#' Runs k-means with Hamerly's bounds and the annulus search in the native
#' core. Points are skipped exactly as in \code{\link{cpp_hamerly_kmeans}()};
#' a point whose bounds fail is compared only with the centroids whose norm
#' exceeds the point's norm minus a search radius, read from a list of the
#' centroids sorted by their norm. The result is the same exact k-means as
#' \code{\link{cpp_lloyd_kmeans}()} with far fewer distance evaluations.
#'
#' @inheritParams cpp_lloyd_kmeans
#' @inheritSection cpp_lloyd_kmeans Large data
#' @inheritSection cpp_lloyd_kmeans Long runs
#' @param k Number of clusters, from 1 to 65,536 (cluster indices are held in
#'   16 bits). With \code{init = "random"} it may not exceed the number of
#'   points (or 10,000 with a million points or more); with
#'   \code{"sequential"}, the number of points.
#' @inherit cpp_lloyd_kmeans return
#'
#' @details
#' Every iteration assigns the points against the current centroids, then
#' moves each centroid to the mean of its members; a cluster left without
#' members moves to the origin. Arithmetic is 32-bit float throughout.
#'
#' \code{distance_calculations} counts \eqn{n k} for the first assignment and,
#' per iteration, \eqn{k(k-1)/2} for the centroid pairs, \eqn{k} for the
#' centroid movements, 1 for each point whose upper bound is made exact and,
#' for each point that is searched, 1 for its distance to the centroid last
#' found second closest (which starts as cluster 2 for every point, so it may
#' repeat the own distance) plus 1 for each centroid the search visits.
#' Centroid and point norms are not counted. With \code{k = 1} an iteration
#' adds only the one movement.
#'
#' The centroids returned are the means of the last iteration run, also when
#' it converged (\code{\link{cpp_lloyd_kmeans}()} returns the centroids in force
#' before them); with \code{max_iter <= 0} no iteration runs and the centroids
#' returned are all zero.
#'
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' fit <- cpp_annulus_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
#' fit$iterations
#' fit$distance_calculations
#' table(fit$cluster, iris$Species)
#' @export
cpp_annulus_kmeans <- function(data, k, tol, max_iter, init, int_option, return_cluster) {
  .Call(`_quarvel_cpp_annulus_kmeans`, data, k, tol, max_iter, init, int_option, return_cluster)
}
