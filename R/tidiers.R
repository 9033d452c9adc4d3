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
#' shaped as broom's own methods for \code{stats::kmeans} results:
#' \code{tidy()} one row per cluster, \code{glance()} one row for the whole
#' fit, \code{augment()} the data with the cluster of every row. They return
#' tibbles when the \pkg{tibble} package is installed, else plain data
#' frames. The fit's distance count and convergence flag are not among
#' broom's columns: read them as \code{fit$distance_calculations} and
#' \code{fit$converged}, or from \code{summary()}.
#'
#' @param x A \code{"qkmeans"} object returned by \code{\link{qkmeans}}.
#' @param col.names Names for the centre columns of \code{tidy()}; by default
#'   the column names of the data, or \code{x1}, \code{x2}, ... when it had
#'   none.
#' @param data The data the clustering was fitted to (a data frame or
#'   matrix with one row per point, in the same order); required.
#' @param ... Not used.
#' @return \code{tidy()}: one row per cluster, the centre's coordinates,
#'   \code{size}, \code{withinss} and \code{cluster} (a factor).
#'   \code{glance()}: one row with \code{totss}, \code{tot.withinss},
#'   \code{betweenss} and \code{iter}. \code{augment()}: \code{data} with a
#'   factor column \code{.cluster}; a matrix without column names gets
#'   columns \code{X1}, \code{X2}, ..., and row names other than
#'   \code{1..n} become a first column \code{.rownames}.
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
  as_tidy_table(out)
}

#' @rdname tidy.qkmeans
#' @export
glance.qkmeans <- function(x, ...) {
  as_tidy_table(data.frame(totss = x$totss, tot.withinss = x$tot.withinss,
                           betweenss = x$betweenss, iter = x$iter))
}

#' @rdname tidy.qkmeans
#' @export
augment.qkmeans <- function(x, data, ...) {
  # Left out, `data` gives R's own "argument "data" is missing, with no default".
  if (is.matrix(data) && is.null(colnames(data))) colnames(data) <- paste0("X", seq_len(ncol(data)))
  data <- data.frame(data, check.names = FALSE, stringsAsFactors = FALSE)
  if (nrow(data) != length(x$cluster))
    stop_arg("`data` has %d row%s but the clustering has %d points; give the data it was fitted to.",
             nrow(data), if (nrow(data) == 1L) "" else "s", length(x$cluster))
  # Row names other than 1..n are kept as a column, as broom keeps them.
  if (.row_names_info(data) > 0L) {
    kept <- row.names(data)
    row.names(data) <- NULL
    data <- cbind(data.frame(.rownames = kept, stringsAsFactors = FALSE), data)
  }
  # The names of the clusters (the row names of the fitted data) stay, as broom keeps them; a
  # tibble keeps a column's names where a data frame's `$<-` drops them.
  data <- as_tidy_table(data)
  data$.cluster <- factor(x$cluster, levels = seq_along(x$size))
  data
}

# A tibble where tibble is installed (as broom returns), else the data frame as it is.
as_tidy_table <- function(df) {
  rownames(df) <- NULL
  if (requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(df) else df
}
