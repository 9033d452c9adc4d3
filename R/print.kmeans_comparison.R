#' Print a comparison of k-means algorithms
#'
#' Prints the setting (data size, k, starting centroids, tolerance) and one
#' line per algorithm: iterations, distance evaluations with their share of
#' Lloyd's, elapsed time, total within-cluster sum of squares and whether
#' the partition equals Lloyd's, followed by a note on any run that did not
#' converge or reached another partition, and the routine
#' \code{qkmeans(algorithm = "auto")} would run on these data.
#'
#' @param x A \code{"kmeans_comparison"} object from
#'   \code{\link{compare_kmeans}}.
#' @param ... Not used.
#' @return \code{x}, invisibly.
#' @seealso \code{\link{compare_kmeans}}, \code{\link{plot.kmeans_comparison}}
#' @examples
#' x <- as.matrix(iris[, 1:4])
#' print(compare_kmeans(x, 3, init = "sequential"))
#' @export
print.kmeans_comparison <- function(x, ...) {
  # A subset of the columns is printed as the data frame it is.
  if (!all(comparison_columns %in% names(x))) {
    print(as.data.frame(x), ...)
    return(invisible(x))
  }
  a <- attributes(x)
  if (!is.null(a[["n"]]))
    cat(sprintf("Exact k-means on %s points in %d dimension%s, k = %d\n", format_count(a$n), a$d,
                if (a$d == 1L) "" else "s", a$k),
        sprintf("Same starting centroids for all (%s), tol = %s, iter.max = %d%s\n\n", a$init,
                format(a$tol), a$iter.max,
                if (isTRUE(a$times > 1L)) sprintf(", median time of %d runs", a$times) else ""),
        sep = "")
  tab <- data.frame(
    algorithm = x$algorithm,
    iterations = x$iterations,
    distances = format_count(x$distance_calculations),
    `of Lloyd` = sprintf_dec("%.1f %%", 100 * x$fraction_of_lloyd),
    seconds = format_seconds(x$elapsed),
    tot.withinss = format(x$tot.withinss, digits = 7L),
    `same partition` = ifelse(x$same_as_lloyd, "yes", "NO"),
    check.names = FALSE, stringsAsFactors = FALSE
  )
  print(tab, row.names = FALSE, right = TRUE)
  late <- x$algorithm[!x$converged]
  if (length(late))
    cat(sprintf("\nNot converged within iter.max: %s.\n", paste(late, collapse = ", ")))
  apart <- x$algorithm[!x$same_as_lloyd]
  if (length(apart))
    cat(sprintf("\nPartition differs from Lloyd's: %s.\n", paste(apart, collapse = ", ")))
  if (!is.null(a[["auto"]]))
    cat(sprintf("\nalgorithm = \"auto\" would run %s here%s.\n", a$auto, auto_timing_note(x, a$auto)))
  invisible(x)
}

# How auto's pick fared in this comparison, when it was timed: its time over the fastest's.
auto_timing_note <- function(x, pick) {
  i <- match(pick, x$algorithm)
  if (is.na(i) || !all(is.finite(x$elapsed)) || min(x$elapsed) <= 0) return("")
  best <- which.min(x$elapsed)
  if (best == i) return(" (the fastest in this comparison)")
  sprintf(" (%s times the time of the fastest here, %s)",
          sprintf_dec("%.2f", x$elapsed[i] / x$elapsed[best]), x$algorithm[best])
}

comparison_columns <- c("algorithm", "iterations", "distance_calculations", "fraction_of_lloyd",
                        "elapsed", "tot.withinss", "same_as_lloyd", "converged")

# Seconds with three significant digits, small values without scientific notation.
format_seconds <- function(s) {
  out <- formatC(s, digits = 3L, format = "fg", flag = "#")
  out[is.na(s)] <- "NA"
  trimws(out)
}
