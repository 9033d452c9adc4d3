#' @importFrom generics tidy
#' @export
generics::tidy

#' @importFrom generics glance
#' @export
generics::glance

#' @importFrom generics augment
#' @export
generics::augment

#' Tidy summaries of a k-means clustering
#'
#' Methods for the \code{tidy()}, \code{glance()} and \code{augment()}
#' generics of the \pkg{generics} package (the ones \pkg{broom} extends),
#' returning plain data frames: \code{tidy()} one row per cluster,
#' \code{glance()} one row for the whole fit, \code{augment()} the data with
#' the cluster of every row.
#'
#' @param x A \code{"qkmeans"} object returned by \code{\link{qkmeans}}.
#' @param col.names Names for the centre columns of \code{tidy()}; by default
#'   the column names of the data, or \code{x1}, \code{x2}, ... when it had
#'   none.
#' @param data The data the clustering was fitted to (a data frame or
#'   matrix with one row per point, in the same order).
#' @param ... Not used.
#' @return \code{tidy()}: a data frame with one row per cluster, the centre's
#'   coordinates, \code{size}, \code{withinss} and \code{cluster} (a factor).
#'   \code{glance()}: a one-row data frame with \code{totss},
#'   \code{tot.withinss}, \code{betweenss}, \code{iter},
#'   \code{distance_calculations} and \code{converged}. \code{augment()}:
#'   \code{data} as a data frame with a factor column \code{.cluster}.
#' @seealso \code{\link{qkmeans}}
#' @examples
#' set.seed(1)
#' fit <- qkmeans(iris[, 1:4], 3)
#' tidy(fit)
#' glance(fit)
#' table(augment(fit, iris)[, c(".cluster", "Species")])
#' @name tidy.qkmeans
#' @export
tidy.qkmeans <- function(x, col.names = colnames(x$centers), ...) {
  centers <- unname(x$centers)
  if (is.null(col.names)) col.names <- paste0("x", seq_len(ncol(centers)))
  if (length(col.names) != ncol(centers))
    stop_arg("`col.names` has %d name%s but the centres have %d coordinates.", length(col.names),
             if (length(col.names) == 1L) "" else "s", ncol(centers))
  out <- as.data.frame(centers)
  names(out) <- col.names
  out$size <- x$size
  out$withinss <- x$withinss
  out$cluster <- factor(seq_along(x$size))
  out
}

#' @rdname tidy.qkmeans
#' @export
glance.qkmeans <- function(x, ...) {
  data.frame(totss = x$totss, tot.withinss = x$tot.withinss, betweenss = x$betweenss,
             iter = x$iter, distance_calculations = x$distance_calculations,
             converged = x$converged)
}

#' @rdname tidy.qkmeans
#' @export
augment.qkmeans <- function(x, data, ...) {
  if (missing(data))
    stop_arg("augment() needs `data`: the data the clustering was fitted to.")
  data <- as.data.frame(data)
  if (nrow(data) != length(x$cluster))
    stop_arg("`data` has %d row%s but the clustering has %d points; give the data it was fitted to.",
             nrow(data), if (nrow(data) == 1L) "" else "s", length(x$cluster))
  data$.cluster <- factor(unname(x$cluster), levels = seq_along(x$size))
  data
}
