#' Print a k-means clustering
#'
#' Prints the algorithm, the cluster sizes, the iterations and distance
#' evaluations of the run, the cluster centres, the clustering vector (its
#' first \code{max_cluster} values) and the within-cluster sums of squares,
#' in the layout of \code{stats:::print.kmeans}, numbers formatted as R
#' formats them (\code{options(OutDec = ",")} gives decimal commas, and
#' counts then group their thousands with a point). The centres are the means
#' of the clusters printed below, also after a run stopped at
#' \code{iter.max}, and are headed "Cluster means"; the centre of a cluster
#' left with no points is the one the run held, which the heading then says.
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
  cat(sprintf("K-means clustering with %d clusters of sizes %s\n", length(x$size),
              paste(x$size, collapse = ", ")))
  cat(sprintf("Algorithm %s: %s after %d iteration%s, %s distance calculations\n",
              algorithm_label(x), if (isTRUE(x$converged)) "converged" else "not converged", x$iter,
              if (x$iter == 1L) "" else "s", format_count(x$distance_calculations)))
  cat("\n", centres_heading(x), "\n", sep = "")
  print(x$centers, ...)
  cat("\nClustering vector:\n")
  n <- length(x$cluster)
  print(utils::head(x$cluster, max_cluster), ...)
  if (n > max_cluster) cat(sprintf(" ... and %s more\n", format_count(n - max_cluster)))
  cat("\nWithin cluster sum of squares by cluster:\n")
  print(x$withinss, ...)
  cat(sprintf_dec(" (between_SS / total_SS = %5.1f %%)\n", 100 * x$betweenss / x$totss))
  cat("\nAvailable components:\n\n")
  print(names(x))
  invisible(x)
}

# The centres are the means of their clusters, except the run's centre of an empty cluster.
centres_heading <- function(x) {
  empty <- which(x$size == 0L)
  if (length(empty))
    return(sprintf("Cluster means (cluster%s %s, with no points, keep%s the run's centre):",
                   if (length(empty) > 1L) "s" else "", paste(empty, collapse = ", "),
                   if (length(empty) > 1L) "" else "s"))
  "Cluster means:"
}

# "lloyd", "auto (lloyd 3, hamerly 45)" for a run that chose its algorithm pass by pass
# (x$algorithm "auto: lloyd 3, hamerly 45"), or "annulus (picked by algorithm = "auto")" for
# a routine that auto chose.
algorithm_label <- function(x) {
  if (startsWith(x$algorithm, "auto: ")) sprintf("auto (%s)", substring(x$algorithm, 7L))
  else if (identical(attr(x, "algorithm_requested"), "auto"))
    sprintf("%s (picked by algorithm = \"auto\")", x$algorithm)
  else x$algorithm
}

# Counts with their thousands grouped and no scientific notation; the grouping mark is a
# point where the decimal mark is a comma (options(OutDec = ",")).
format_count <- function(v) {
  dec <- getOption("OutDec", ".")
  format(v, big.mark = if (identical(dec, ",")) "." else ",", decimal.mark = dec,
         scientific = FALSE, trim = TRUE)
}

# sprintf() for numbers, with the decimal mark of options(OutDec).
sprintf_dec <- function(fmt, ...) gsub(".", getOption("OutDec", "."), sprintf(fmt, ...), fixed = TRUE)
