#' Nearest cluster centre for new data
#'
#' Assigns every row of \code{newdata} to the nearest centre of a
#' \code{"qkmeans"} fit. Distances are squared Euclidean distances computed
#' in double precision, coordinate by coordinate, as the fit computes its own
#' \code{cluster}; ties go to the lower cluster number. So
#' \code{predict(fit, x)} reproduces \code{fit$cluster} on the training data.
#'
#' @param object A \code{"qkmeans"} object returned by \code{\link{qkmeans}}.
#' @param newdata A numeric matrix or data frame with the columns of the
#'   training data (matched by name when both have column names), or one
#'   point as a numeric vector. Left out, the clusters of the training data
#'   are returned.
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
  centers <- object$centers
  d <- ncol(centers)
  if (is.null(dim(newdata)) && is.atomic(newdata) && d > 1L)
    newdata <- matrix(newdata, nrow = 1L, dimnames = list(NULL, names(newdata)))
  if (is.data.frame(newdata)) {
    bad <- names(newdata)[!vapply(newdata, is.numeric, logical(1))]
    if (length(bad))
      stop_arg("`newdata` has non-numeric column%s %s; drop or convert %s.",
               if (length(bad) > 1L) "s" else "", paste0("'", bad, "'", collapse = ", "),
               if (length(bad) > 1L) "them" else "it")
  }
  newdata <- as.matrix(newdata)
  if (!is.numeric(newdata))
    stop_arg("`newdata` must be a numeric matrix or a data frame of numeric columns.")
  wanted <- colnames(centers)
  if (!is.null(wanted) && !is.null(colnames(newdata))) {
    missing_cols <- setdiff(wanted, colnames(newdata))
    if (length(missing_cols))
      stop_arg("`newdata` lacks the column%s %s of the data the clustering was fitted to.",
               if (length(missing_cols) > 1L) "s" else "",
               paste0("'", missing_cols, "'", collapse = ", "))
    newdata <- newdata[, wanted, drop = FALSE]
  }
  if (ncol(newdata) != d)
    stop_arg("`newdata` has %d column%s but the clustering was fitted to %d.", ncol(newdata),
             if (ncol(newdata) == 1L) "" else "s", d)
  storage.mode(newdata) <- "double"
  cluster <- nearest_center(newdata, centers)
  cluster[rowSums(!is.finite(newdata)) > 0] <- NA_integer_
  names(cluster) <- rownames(newdata)
  cluster
}

# For each row, the 1-based number of the nearest centre. The squared distance is summed over
# the coordinates in order in double, one rounding per step, and only a strictly smaller
# distance wins, exactly as the native result list computes its cluster vector.
nearest_center <- function(x, centers) {
  n <- nrow(x)
  best <- rep(Inf, n)
  cluster <- rep(1L, n)
  for (j in seq_len(nrow(centers))) {
    dist <- numeric(n)
    for (t in seq_len(ncol(x))) dist <- dist + (x[, t] - centers[j, t])^2
    closer <- which(dist < best)
    cluster[closer] <- j
    best[closer] <- dist[closer]
  }
  cluster
}
