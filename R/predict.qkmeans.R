#' Nearest cluster centre for new data
#'
#' Assigns every row of \code{newdata} to the nearest centre of a
#' \code{"qkmeans"} fit (its double-precision \code{centers}). Distances are
#' squared Euclidean distances computed in double precision, the squared
#' differences summed coordinate by coordinate; ties go to the lower cluster
#' number. On the training data this gives \code{fit$cluster} except at near
#' ties: the fit's clusters come from the run's single-precision distances,
#' so a point within rounding of halfway between two centres can be named
#' differently (see \code{\link{qkmeans}}). A row so far from every centre
#' that all its squared distances overflow a double is still placed: it goes
#' to the centre with the smallest \eqn{|c|^2 - 2 x \cdot c}{|c|^2 - 2 x.c}
#' (the squared distance less the common \eqn{|x|^2}), computed with the row
#' and centres scaled by a power of two so that nothing overflows.
#'
#' @param object A \code{"qkmeans"} object returned by \code{\link{qkmeans}}.
#' @param newdata A numeric matrix or data frame with the columns of the
#'   training data (matched by name when both have column names), or one
#'   point as a numeric vector. Left out, the clusters of the training data
#'   are returned. A name that the training data or \code{newdata} repeats
#'   or leaves blank cannot say which column is which: that is an error,
#'   unless \code{newdata} has exactly the training data's names in the
#'   training order, and then its columns are taken as they stand.
#' @param ... Not used.
#' @return An integer vector with the cluster of every row of
#'   \code{newdata} (named by its row names, if any); \code{NA} for a row
#'   with a missing or non-finite value.
#' @seealso \code{\link{qkmeans}}, \code{\link{fitted.qkmeans}}
#' @examples
#' set.seed(2)
#' train <- sample(nrow(iris), 100)
#' fit <- qkmeans(iris[train, 1:4], 3)
#' table(predicted = predict(fit, iris[-train, 1:4]), species = iris$Species[-train])
#' @export
predict.qkmeans <- function(object, newdata, ...) {
  if (missing(newdata)) return(object$cluster)
  if (is.null(newdata))
    stop_arg("`newdata` is NULL; give a numeric matrix or data frame with the columns the clustering was fitted to, or leave it out for the clusters of the training data.")
  if (inherits(newdata, "kmeans_shards")) return(predict_shards(object, newdata))
  centers <- object$centers
  d <- ncol(centers)
  if (is.null(dim(newdata)) && is.atomic(newdata) && d > 1L)
    newdata <- matrix(newdata, nrow = 1L, dimnames = list(NULL, names(newdata)))
  # A data frame's columns and a double matrix are read where they are, never copied.
  if (is.data.frame(newdata)) {
    bad <- names(newdata)[!vapply(newdata, is.numeric, logical(1))]
    if (length(bad))
      stop_arg("`newdata` has non-numeric column%s %s; drop or convert %s.",
               if (length(bad) > 1L) "s" else "", paste0("'", bad, "'", collapse = ", "),
               if (length(bad) > 1L) "them" else "it")
    if (!length(newdata))
      stop_arg("`newdata` must be a numeric matrix or a data frame of numeric columns.")
    row_names <- if (.row_names_info(newdata) > 0L) row.names(newdata)
    col_names <- names(newdata)
    points <- unclass(newdata)
    attributes(points) <- NULL
  } else {
    if (!is.matrix(newdata)) newdata <- as.matrix(newdata)
    if (!is.numeric(newdata))
      stop_arg("`newdata` must be a numeric matrix or a data frame of numeric columns.")
    row_names <- rownames(newdata)
    col_names <- colnames(newdata)
    points <- newdata
  }
  which <- column_match(colnames(centers), col_names, if (is.list(points)) length(points) else ncol(points))
  if (length(which) != d)
    stop_arg("`newdata` has %d column%s but the clustering was fitted to %d.", length(which),
             if (length(which) == 1L) "" else "s", d)
  if (is.list(points)) {
    points <- points[which]
    which <- seq_len(d)
    for (j in which) if (!is.double(points[[j]])) points[[j]] <- as.double(points[[j]])
  } else if (!is.double(points)) {
    storage.mode(points) <- "double"
  }
  if (!is.double(centers)) storage.mode(centers) <- "double"
  cluster <- .Call(quarvel_predict, points, as.integer(which), centers, resolve_threads(NULL))
  names(cluster) <- row_names
  cluster
}

# The columns of newdata, in the order of the fit's: by name when both have names, else by
# position. Names that the fit or newdata repeats (or leaves blank) cannot say which column
# is which, so they are refused, unless newdata has exactly the fit's names in the fit's
# order, which leaves no doubt.
column_match <- function(wanted, col_names, p) {
  if (is.null(wanted) || is.null(col_names) || identical(col_names, wanted)) return(seq_len(p))
  unusable <- function(n) is.na(n) | n == "" | duplicated(n) | duplicated(n, fromLast = TRUE)
  ambiguous <- unique(c(wanted[unusable(wanted)], col_names[unusable(col_names) & col_names %in% wanted]))
  if (length(ambiguous))
    stop_arg("`newdata`'s columns cannot be matched to the fit's by name: %s %s repeated or blank among the column names of %s; give every column a distinct name, or give newdata the fit's columns with the fit's names in the fit's order (colnames(fit$centers)).",
             paste0("'", ambiguous, "'", collapse = ", "), if (length(ambiguous) > 1L) "are" else "is",
             if (any(unusable(wanted))) "the data the clustering was fitted to" else "`newdata`")
  missing_cols <- setdiff(wanted, col_names)
  if (length(missing_cols))
    stop_arg("`newdata` lacks the column%s %s of the data the clustering was fitted to.",
             if (length(missing_cols) > 1L) "s" else "",
             paste0("'", missing_cols, "'", collapse = ", "))
  match(wanted, col_names)
}
