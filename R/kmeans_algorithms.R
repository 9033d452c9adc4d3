# The algorithms come from the engine's driver table (QUARVEL_ALGORITHMS in
# src/core/algorithm_list.h), in its order; the same list registers every routine
# cpp_<name>_kmeans, so each is built.
engine_algorithms <- function() .Call(quarvel_algorithms)

#' The k-means algorithms available in this build
#'
#' Lists the exact k-means algorithms whose native routine is registered in
#' the installed quarvel, in the package's fixed order: \code{"lloyd"},
#' \code{"elkan"}, \code{"hamerly"}, \code{"annulus"}, \code{"exponion"},
#' \code{"tolva"}, \code{"ball"}. These are the values accepted by the
#' \code{algorithm} argument of \code{\link{qkmeans}} and the
#' \code{algorithms} argument of \code{\link{compare_kmeans}}.
#'
#' @return A character vector of algorithm names.
#' @seealso \code{\link{qkmeans}}, \code{\link{compare_kmeans}}
#' @examples
#' kmeans_algorithms()
#' @export
kmeans_algorithms <- function() engine_algorithms()
