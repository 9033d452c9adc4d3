#' Neighbour-cluster (tolva) k-means (low-level routine)
#'
#' Runs the neighbour-cluster k-means algorithm \code{tolva} in the native
#' core. The seven arguments are passed unchanged to \code{.Call}, exactly as
#' for \code{\link{cpp_lloyd_kmeans}()}.
#'
#' @inheritSection cpp_lloyd_kmeans Large data
#' @inheritSection cpp_lloyd_kmeans Long runs
#' @inheritParams cpp_lloyd_kmeans
#'
#' @return A list with elements \code{centroids}, \code{iterations},
#'   \code{distance_calculations} and, when \code{return_cluster} is
#'   \code{TRUE}, \code{cluster}, as for \code{\link{cpp_lloyd_kmeans}()}.
#'   Here \code{centroids} are the means computed in the last iteration run
#'   (the converging one, or iteration \code{max_iter}); with \code{max_iter}
#'   of 0 or less no iteration runs and the centroids are all zero.
#'
#' @details
#' The first assignment is made by brute force. Every iteration then moves
#' each centroid to the mean of its members and stops if the root mean square
#' shift is within \code{tol}. Otherwise it works out, for each cluster, its
#' neighbour clusters: those whose half distance to it is at most the
#' cluster's radius (the largest distance measured to its centroid in the
#' previous pass) plus its half-gap (half the distance to the nearest other
#' centroid). A point is measured against its own centroid; only when that
#' distance exceeds the half-gap is it compared with the neighbour clusters,
#' and only with those whose bisecting hyperplane with its cluster it lies
#' strictly beyond. A point takes every strictly closer neighbour at once, so
#' it can move more than once in an iteration.
#'
#' \code{distance_calculations} counts \eqn{n k} for the first assignment and,
#' for every iteration that does not converge, \eqn{k(k-1)/2}
#' centroid-to-centroid distances, \eqn{n} own-centroid distances and one per
#' neighbour centroid a point was compared with. The converging iteration
#' counts nothing. With \code{k = 1} every iteration counts exactly \eqn{n}.
#'
#' @section Memory:
#' For the bisector tests the routine keeps the midpoint and the direction
#' of every pair of centroids, two tables of \eqn{k \times k \times d}{k x k x d}
#' single-precision values, allocated in full once per call however few pairs
#' are neighbours; with the \eqn{k \times k}{k x k} half distances and
#' neighbour lists this is \eqn{4 k^2 (2d + 2)}{4 k^2 (2d + 2)} bytes, on top
#' of the data. Memory thus grows with the square of \code{k} and linearly
#' with the number of columns: \code{k = 1000} with \code{d = 100} needs
#' about 808 MB, \code{k = 10000} with \code{d = 10} about 8.8 GB. A request
#' larger than the machine's memory (or the memory limit of its container)
#' is refused with an error naming \code{k}, \code{d} and the bytes needed,
#' before anything is allocated; an allocation that fails anyway is an R
#' error too.
#'
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' fit <- cpp_tolva_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
#' fit$iterations
#' fit$distance_calculations
#' table(fit$cluster, iris$Species)
#' @export
cpp_tolva_kmeans <- function(data, k, tol, max_iter, init, int_option, return_cluster) {
  .Call(`_quarvel_cpp_tolva_kmeans`, data, k, tol, max_iter, init, int_option, return_cluster)
}
