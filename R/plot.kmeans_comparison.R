#' Plot a comparison of k-means algorithms
#'
#' Draws two bar charts, one bar per algorithm from the top down in the
#' table's order (Lloyd first): the number of distance evaluations, each bar
#' labelled with its percentage of Lloyd's and its number of iterations, and
#' the elapsed time. Lloyd's bar, the reference, is grey; a run that did not
#' reach Lloyd's partition is drawn in red, and a run that stopped at
#' \code{iter.max} without converging has its iterations marked with an
#' asterisk. On a wide device the charts stand side by side, otherwise one
#' above the other.
#'
#' By default both axes are linear and start at zero, so that bar lengths
#' compare as the numbers do: a bar half as long stands for half the
#' distances. With \code{log = TRUE} they are logarithmic, starting at the
#' power of ten at or below the smallest value, which keeps algorithms
#' orders of magnitude apart readable; the axis titles then say so, and bar
#' lengths no longer compare as ratios.
#'
#' @param x A \code{"kmeans_comparison"} object from
#'   \code{\link{compare_kmeans}}.
#' @param y Not used.
#' @param log Whether to draw both axes on a logarithmic scale.
#' @param main Overall title; by default the size of the data and
#'   \code{k}. \code{NULL} draws no title.
#' @param ... Passed to both \code{\link[graphics]{barplot}} calls (for
#'   instance \code{cex.names}).
#' @return \code{x}, invisibly.
#' @seealso \code{\link{compare_kmeans}}; \code{autoplot()} draws the same
#'   with ggplot2.
#' @examples
#' set.seed(3)
#' x <- matrix(rnorm(3000), ncol = 3)
#' cmp <- compare_kmeans(x, 8)
#' plot(cmp)
#' plot(cmp, log = TRUE, main = NULL)
#' @export
plot.kmeans_comparison <- function(x, y, log = FALSE, main = comparison_title(x), ...) {
  if (!isTRUE(log) && !isFALSE(log))
    stop_arg("`log` must be TRUE or FALSE (got %s).", deparse_short(log))
  alg <- x$algorithm
  fill <- comparison_fill(x)
  late <- !x$converged
  apart <- !x$same_as_lloyd
  notes <- c(if (any(apart)) "red: partition differs from Lloyd's",
             if (any(late)) paste0("*: not converged within iter.max",
                                   if (!is.null(attr(x, "iter.max"))) paste(" =", attr(x, "iter.max"))))
  # Side by side where the device is wide enough for two readable panels.
  din <- graphics::par("din")
  wide <- din[1L] >= 1.5 * din[2L]
  name_lines <- max(graphics::strwidth(alg, units = "inches")) / graphics::par("csi") + 1.2
  op <- graphics::par(mfrow = if (wide) c(1L, 2L) else c(2L, 1L),
                      mar = c(3.6, name_lines, 2.2, 1.5), mgp = c(2.2, 0.7, 0),
                      oma = c(if (length(notes)) 1.4 else 0, 0, if (is.null(main)) 0 else 1.6, 0),
                      las = 1)
  on.exit(graphics::par(op), add = TRUE)

  axis_title <- function(what) if (log) paste(what, "(log scale)") else what
  times <- attr(x, "times")
  time_what <- if (isTRUE(times > 1L)) sprintf("seconds, median of %d runs", times) else "seconds"
  comparison_bars(x$distance_calculations, alg, fill, log, "Distance calculations",
                  axis_title("count"), comparison_distance_labels(x), ...)
  comparison_bars(x$elapsed, alg, fill, log, "Elapsed time", axis_title(time_what),
                  paste(format_seconds(x$elapsed), "s"), ...)
  if (!is.null(main)) graphics::mtext(main, outer = TRUE, line = 0.3, cex = 1.05, font = 2)
  if (length(notes))
    graphics::mtext(notes, side = 1, outer = TRUE, line = 0.3, cex = 0.8,
                    adj = if (length(notes) == 2L) c(0.1, 0.9) else 0.5,
                    col = ifelse(startsWith(notes, "red"), "firebrick", "black"))
  invisible(x)
}

# One horizontal bar chart, Lloyd at the top, each bar followed by its label. The value axis
# reaches far enough for the longest label to end inside the plot region.
comparison_bars <- function(values, names, fill, log, title, xlab, labels, ...) {
  ord <- rev(seq_along(values))
  v <- values[ord]
  labels <- labels[ord]
  v[!is.finite(v) | v < 0] <- 0
  # Share of the plot region's width each label needs, with a little gap before it.
  gap <- (graphics::strwidth(labels, units = "inches", cex = 0.8) +
            graphics::strwidth("m", units = "inches", cex = 0.8)) / graphics::par("pin")[1L]
  gap <- pmin(gap, 0.7)
  if (log) {
    positive <- v[v > 0]
    lo <- 10^floor(log10(if (length(positive)) min(positive) else 1e-6))
    # A bar of zero cannot be drawn on a log axis: it stays a stub at the axis start.
    v <- pmax(v, lo)
    span <- max((log10(v) - log10(lo)) / (1 - gap), 1)
    lim <- c(lo, lo * 10^span)
  } else {
    top <- max(v / (1 - gap))
    lim <- c(0, if (top > 0) top else 1)
  }
  # Room for at least five bars, filled from the top, so that a short table keeps slim bars.
  top <- 1.2 * length(v) + 0.2
  mid <- graphics::barplot(v, names.arg = names[ord], horiz = TRUE, log = if (log) "x" else "",
                           col = fill[ord], border = NA, xlim = lim,
                           ylim = c(top - 1.2 * max(5L, length(v)), top), main = title,
                           xlab = xlab, axes = FALSE, ...)
  at <- if (log) graphics::axTicks(1) else pretty(c(0, max(v)))
  at <- at[at >= lim[1L] & at <= lim[2L]]
  graphics::axis(1, at = at, labels = axis_labels(at))
  # The axis line reaches past the longest bar even where no tick falls beyond it.
  graphics::axis(1, at = c(min(at, lim[1L]), max(at, v)), labels = FALSE, lwd.ticks = 0)
  graphics::text(v, mid, labels, pos = 4, offset = 0.3, cex = 0.8, xpd = TRUE)
}

# The label of a distance bar: its share of Lloyd's and its iterations, with an asterisk
# when the run stopped at iter.max.
comparison_distance_labels <- function(x) {
  share <- sub("\\.$", "", trimws(formatC(100 * x$fraction_of_lloyd, digits = 3L, format = "fg",
                                          flag = "#")))
  paste0(share, "%, ", x$iterations, " it.", ifelse(x$converged, "", "*"))
}

comparison_fill <- function(x)
  ifelse(x$algorithm == "lloyd", "grey70", ifelse(x$same_as_lloyd, "steelblue", "firebrick"))

comparison_title <- function(x) {
  a <- attributes(x)
  if (is.null(a[["n"]])) return(NULL)
  sprintf("k-means on %s points, %d dimension%s, k = %d", format_count(a$n), a$d,
          if (a$d == 1L) "" else "s", a$k)
}

# Axis numbers without scientific notation: 500k, 2M, 1G for counts; 0.005, 0.5 for seconds.
axis_labels <- function(at) {
  big <- !is.na(at) & at >= 1000
  out <- format(at, scientific = FALSE, drop0trailing = TRUE, trim = TRUE)
  unit <- c(1e3, 1e6, 1e9, 1e12)
  suffix <- c("k", "M", "G", "T")
  step <- findInterval(at[big], unit)
  out[big] <- paste0(format(at[big] / unit[step], drop0trailing = TRUE, trim = TRUE), suffix[step])
  out
}
