#' Plot a comparison of k-means algorithms
#'
#' Draws two bar charts side by side, one bar per algorithm: the number of
#' distance evaluations (labelled with the percentage of Lloyd's) and the
#' elapsed time, both on a logarithmic scale, so that algorithms an order of
#' magnitude apart stay readable. Lloyd's bar, the reference, is grey; a run
#' that did not reach Lloyd's partition is drawn in red.
#'
#' @param x A \code{"kmeans_comparison"} object from
#'   \code{\link{compare_kmeans}}.
#' @param y Not used.
#' @param main Overall title; \code{NULL} for none.
#' @param ... Passed to both \code{\link[graphics]{barplot}} calls (for
#'   instance \code{cex.names}).
#' @return \code{x}, invisibly.
#' @seealso \code{\link{compare_kmeans}}
#' @examples
#' set.seed(3)
#' x <- matrix(rnorm(3000), ncol = 3)
#' plot(compare_kmeans(x, 8))
#' @export
plot.kmeans_comparison <- function(x, y, main = NULL, ...) {
  alg <- x$algorithm
  fill <- ifelse(alg == "lloyd", "grey70", ifelse(x$same_as_lloyd, "steelblue", "firebrick"))
  if (is.null(main)) {
    a <- attributes(x)
    if (!is.null(a$n)) main <- sprintf("k-means on %s points, %d dimension%s, k = %d",
                                       format_count(a$n), a$d, if (a$d == 1L) "" else "s", a$k)
  }
  # Top to bottom in the table's order, Lloyd first.
  ord <- rev(seq_along(alg))
  op <- graphics::par(mfrow = c(1L, 2L), mar = c(4.5, 6.5, 3, 1), oma = c(if (all(x$same_as_lloyd)) 0 else 1.5, 0, if (is.null(main)) 0 else 2, 0),
                      las = 1)
  on.exit(graphics::par(op), add = TRUE)

  bars <- function(values, title, xlab, labels) {
    v <- values[ord]
    # Zero cannot be drawn on a log axis; such a bar is drawn as a stub at the axis start.
    positive <- v[is.finite(v) & v > 0]
    lo <- if (length(positive)) min(positive) / 3 else 1e-6
    hi <- if (length(positive)) max(positive) * 6 else 1
    v[!is.finite(v) | v <= 0] <- lo
    # Room for at least five bars, filled from the top, so that a short table keeps slim bars.
    top <- 1.2 * length(v) + 0.2
    mid <- graphics::barplot(v, names.arg = alg[ord], horiz = TRUE, log = "x", col = fill[ord],
                             border = NA, xlim = c(lo, hi), ylim = c(top - 1.2 * max(5L, length(v)), top),
                             main = title, xlab = xlab, axes = FALSE, ...)
    at <- graphics::axTicks(1)
    graphics::axis(1, at = at, labels = axis_labels(at))
    graphics::text(v, mid, labels[ord], pos = 4, cex = 0.8, xpd = TRUE)
  }
  bars(x$distance_calculations, "Distance calculations", "count (log scale)",
       sprintf("%s%%", formatC(100 * x$fraction_of_lloyd, digits = 3L, format = "fg")))
  bars(x$elapsed, "Elapsed time", "seconds (log scale)", format_seconds(x$elapsed))
  if (!is.null(main)) graphics::mtext(main, outer = TRUE, cex = 1.1, font = 2)
  if (any(!x$same_as_lloyd))
    graphics::mtext("red: final partition differs from Lloyd's", side = 1, outer = TRUE,
                    line = 0.2, cex = 0.8, col = "firebrick")
  invisible(x)
}

# Axis numbers without scientific notation: 500k, 2M, 1G for counts; 0.005, 0.5 for seconds.
axis_labels <- function(at) {
  big <- at >= 1000
  out <- format(at, scientific = FALSE, drop0trailing = TRUE, trim = TRUE)
  unit <- c(1e3, 1e6, 1e9, 1e12)
  suffix <- c("k", "M", "G", "T")
  step <- findInterval(at[big], unit)
  out[big] <- paste0(format(at[big] / unit[step], drop0trailing = TRUE, trim = TRUE), suffix[step])
  out
}
