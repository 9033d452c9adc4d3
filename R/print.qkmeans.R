#' Print a k-means clustering
#'
#' Prints the algorithm, the cluster sizes, the iterations and distance
#' evaluations of the run, the cluster centres, the clustering vector (its
#' first \code{max_cluster} values) and the within-cluster sums of squares,
#' in the layout of \code{stats:::print.kmeans}. The centres are headed
#' "Cluster means" only when they are the means of the clusters printed
#' below: a run stopped at \code{max_iter} (or by a positive \code{tol})
#' returns the centres the algorithm reached, and the points were assigned
#' to them afterwards, which the heading then says.
#'
#' @param x A \code{"qkmeans"} object returned by \code{\link{qkmeans}}.
#' @param max_cluster The largest number of cluster labels printed.
#' @param ... Passed to \code{print()} for the centres, the clustering vector
#'   and the sums of squares (for instance \code{digits}).
#' @return \code{x}, invisibly.
#' @seealso \code{\link{qkmeans}}, \code{\link{summary.qkmeans}}
#' @examples
#' print(qkmeans(iris[, 1:4], 3, init = "sequential"), digits = 3)
#' @export
print.qkmeans <- function(x, max_cluster = 200L, ...) {
  cat(sprintf("K-means clustering (%s) with %d clusters of sizes %s\n", algorithm_label(x),
              length(x$size), paste(x$size, collapse = ", ")))
  cat(sprintf("%s after %d iteration%s, %s distance calculations\n",
              if (isTRUE(x$converged)) "Converged" else "Not converged", x$iter,
              if (x$iter == 1L) "" else "s", format_count(x$distance_calculations)))
  cat("\n", centres_heading(x), "\n", sep = "")
  print(x$centers, ...)
  cat("\nClustering vector:\n")
  n <- length(x$cluster)
  print(utils::head(x$cluster, max_cluster), ...)
  if (n > max_cluster) cat(sprintf(" ... and %s more\n", format_count(n - max_cluster)))
  cat("\nWithin cluster sum of squares by cluster:\n")
  print(x$withinss, ...)
  cat(sprintf(" (between_SS / total_SS = %5.1f %%)\n", 100 * x$betweenss / x$totss))
  cat("\nAvailable components:\n\n")
  print(names(x))
  invisible(x)
}

# The centres are the means of the clusters only when the run ended with no centroid moving.
centres_heading <- function(x) {
  if (!isTRUE(x$converged))
    return("Cluster centres (the run stopped at max_iter; these are not the means of the clusters below):")
  tol <- attr(x, "tol")
  if (!is.null(tol) && tol > 0)
    return("Cluster centres (the run stopped within tol; these may differ slightly from the means of the clusters below):")
  "Cluster means:"
}

# "auto (annulus)" for a routine that algorithm = "auto" chose, else the routine's name.
algorithm_label <- function(x) {
  if (identical(attr(x, "algorithm_requested"), "auto")) sprintf("auto (%s)", x$algorithm)
  else x$algorithm
}

# Counts with thousands separators and no scientific notation.
format_count <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
