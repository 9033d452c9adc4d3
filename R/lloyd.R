#' Lloyd k-means (low-level routine)
#'
#' Runs the plain Lloyd iteration in the native core. Like its siblings
#' (\code{cpp_elkan_kmeans()}, \code{cpp_hamerly_kmeans()}, ...), this function runs one exact k-means algorithm in the package's native core
#' and mirrors the registered routine of the same name one to one: the seven
#' arguments are passed unchanged to \code{.Call}, so the native argument
#' conversions (and their error messages) apply.
#'
#' All point and centroid arithmetic is done in 32-bit floating point: the
#' data are rounded to single precision once on entry and the centroids are
#' widened back to double on exit. \code{tol} is compared in single precision
#' against the root mean square of the centroid shifts of an iteration; when
#' it is reached, "Convergence at iteration: " followed by the iteration number
#' is printed.
#'
#' @section Large data:
#' The centroid sums of these routines are single-precision sums of the
#' members in a fixed order (member lists for Ball), so past about a million
#' rows, or on data far from the origin, they lose digits and the centres
#' drift from the means. \code{\link{qkmeans}()} centres and scales the data
#' before rounding it and forms every sum exactly, so it does not.
#' @section Long runs:
#' A run can be interrupted (Ctrl-C, or Esc in RStudio) at any time: the
#' routine checks between iterations, stops, releases its memory and then
#' lets the interrupt through to R, so nothing is returned and the session
#' carries on. A run that is not interrupted is not changed by the check.
#' @param data A numeric matrix, one point per row. Integer, logical, complex
#'   and raw matrices are coerced to double.
#' @param k Number of clusters, at least 1. With \code{init = "random"} it may
#'   not exceed the number of points (or 10,000 with a million points or
#'   more); with \code{"sequential"}, the number of points.
#' @param tol Convergence tolerance on the root mean square centroid shift. A
#'   negative value never converges.
#' @param max_iter Maximum number of iterations; 0 or less runs none.
#' @param init Seeding: \code{"random"} (k distinct points chosen with R's
#'   random number generator, so \code{set.seed()} makes runs reproducible),
#'   \code{"sequential"} (the first k points), or the path of a text file of
#'   starting centroids, one centroid per line with comma-separated values.
#'   A file that cannot be opened, a path that is not a regular file (a
#'   directory, a pipe, a device) and a line whose number of values differs
#'   from \code{ncol(data)} are errors naming \code{init}.
#' @param int_option An integer that no routine reads; kept for interface
#'   compatibility.
#' @param return_cluster If \code{TRUE}, the result also holds the cluster of
#'   every point.
#'
#' @return A list with elements
#'   \item{centroids}{the k x d matrix of final centroids;}
#'   \item{iterations}{the number of iterations run (integer);}
#'   \item{distance_calculations}{the exact number of point-to-centroid and
#'     centroid-to-centroid distance evaluations (double);}
#'   \item{cluster}{only when \code{return_cluster} is \code{TRUE}: for every
#'     row of \code{data}, the 1-based index of its nearest returned centroid,
#'     computed in double precision (ties go to the lower index).}
#'
#' @details
#' \code{cpp_lloyd_kmeans} is the plain Lloyd iteration: every iteration moves
#' each centroid to the mean of its members and reassigns every point by brute
#' force, so a run that converges in iteration t counts \eqn{n k t} distances.
#' On convergence it returns the centroids the final assignment was computed
#' against. A cluster that loses all its members moves to the origin.
#'
#' A run whose tables would need more memory than the machine has is refused
#' before anything is allocated, with an error of class
#' \code{"quarvel::memory_request_error"} naming k, n, d and the bytes asked for.
#'
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' fit <- cpp_lloyd_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
#' fit$iterations
#' fit$distance_calculations
#' table(fit$cluster, iris$Species)
#' @export
cpp_lloyd_kmeans <- function(data, k, tol, max_iter, init, int_option, return_cluster) {
  .Call(`_quarvel_cpp_lloyd_kmeans`, data, k, tol, max_iter, init, int_option, return_cluster)
}
