#' Fitted centres or clusters of a k-means clustering
#'
#' As for \code{\link[stats]{kmeans}}: the centre of every point's cluster,
#' or its cluster number.
#'
#' @param object A \code{"qkmeans"} object returned by \code{\link{qkmeans}}.
#' @param method \code{"centers"} for an \code{nrow(x)} x \code{ncol(x)}
#'   matrix whose row i is the centre of point i's cluster, or
#'   \code{"classes"} for the vector of clusters.
#' @param ... Not used.
#' @return A matrix (\code{"centers"}) or an integer vector (\code{"classes"}).
#' @seealso \code{\link{qkmeans}}, \code{\link{predict.qkmeans}}
#' @examples
#' fit <- qkmeans(iris[, 1:4], 3, init = "sequential")
#' head(fitted(fit))
#' # Residuals: each point minus the centre of its cluster
#' head(iris[, 1:4] - fitted(fit))
#' @export
fitted.qkmeans <- function(object, method = c("centers", "classes"), ...) {
  method <- match.arg(method)
  switch(method,
         centers = object$centers[object$cluster, , drop = FALSE],
         classes = object$cluster)
}
