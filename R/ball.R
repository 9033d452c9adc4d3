#' Ball k-means (low-level routine)
#'
#' Runs Ball k-means with dividing rings in the native core. Every cluster is
#' treated as a ball (its centroid and the largest distance to a member); two
#' clusters are neighbours when their centroids are within twice the radius.
#' In each iteration only the clusters whose membership changed get a new mean
#' and new member distances, a cluster whose neighbourhood did not move is
#' passed over, and the members of a cluster are split into rings by their
#' distance to the centroid: a member within half the distance to the nearest
#' neighbour is never measured, and one in ring \eqn{j} is compared only with
#' its own centroid and the \eqn{j + 1} nearest neighbours.
#'
#' All point and centroid arithmetic is done in 32-bit floating point. Unlike
#' the other routines, Ball k-means prints no convergence message.
#'
#' @inheritParams cpp_lloyd_kmeans
#' @inheritSection cpp_lloyd_kmeans Large data
#' @inheritSection cpp_lloyd_kmeans Long runs
#' @param k Number of clusters, between 1 and the number of points whatever
#'   the seeding (\code{"random"} picks among all points, however many).
#' @param max_iter Maximum number of iterations; 0 or less runs none, and the
#'   returned centroids are then all zero (not the seeds).
#' @param init Seeding: \code{"random"} (k distinct points chosen among all
#'   points with R's random number generator), \code{"sequential"} (the first
#'   k points), or the path of a text file of starting centroids in Ball's own
#'   format: line \eqn{i} holds centroid \eqn{i}, values separated by commas;
#'   each value is read like C's \code{atof} (leading blanks skipped, the
#'   longest numeric prefix taken, anything else, an empty value or text in
#'   quotes, giving 0); a comma at the end of a line adds no value. Values the
#'   file does not provide (short lines, missing lines) are 0, silently. Lines
#'   after the k-th are ignored; a line with more values than
#'   \code{ncol(data)}, and a file that cannot be opened, are errors.
#'
#' @return A list with elements
#'   \item{centroids}{the k x d matrix of final centroids: the means computed in
#'     the last iteration run;}
#'   \item{iterations}{the number of iterations run (integer);}
#'   \item{distance_calculations}{the exact number of distance evaluations
#'     (double): \eqn{n k} for the first assignment, then per completed,
#'     non-converging iteration \eqn{k^2} for the centroid distance matrix, one
#'     per member of every cluster whose membership changed (every cluster in
#'     the first iteration) and \eqn{j + 2} per point measured in ring \eqn{j};}
#'   \item{cluster}{only when \code{return_cluster} is \code{TRUE}: for every
#'     row of \code{data}, the 1-based index of its nearest returned centroid,
#'     computed in double precision (ties go to the lower index).}
#'
#' @details
#' The first assignment and the first centroid distances use the expanded
#' formula \eqn{|x|^2 - 2 x \cdot c + |c|^2} through one matrix product, so a
#' point almost exactly halfway between two seeds may be assigned differently
#' from a brute-force search. An iteration whose centroids move by no more than
#' \code{tol} (root mean square) ends the run and is counted, but adds no
#' distances.
#'
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' fit <- cpp_ball_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
#' fit$iterations
#' fit$distance_calculations
#' table(fit$cluster, iris$Species)
#' @export
cpp_ball_kmeans <- function(data, k, tol, max_iter, init, int_option, return_cluster) {
  .Call(`_quarvel_cpp_ball_kmeans`, data, k, tol, max_iter, init, int_option, return_cluster)
}
