#' Plot a comparison of k-means algorithms with ggplot2
#'
#' The ggplot2 version of \code{\link{plot.kmeans_comparison}}: two facets,
#' distance calculations and elapsed time, one bar per algorithm with Lloyd
#' at the top, the distance bars labelled with their percentage of Lloyd's
#' and their iterations (an asterisk marks a run stopped at \code{iter.max}),
#' coloured grey for Lloyd, blue for a run that reached Lloyd's partition
#' and red for one that did not. Available when ggplot2 is installed; the
#' method is registered when ggplot2 is loaded.
#'
#' @param object A \code{"kmeans_comparison"} object from
#'   \code{\link{compare_kmeans}}.
#' @param log Whether to draw the value axes on a logarithmic scale, each
#'   starting at the power of ten at or below its smallest value; by default
#'   they are linear from zero, so that bar lengths compare as the numbers do.
#' @param main Title; by default the size of the data and \code{k}.
#'   \code{NULL} draws none.
#' @param ... Not used.
#' @return A ggplot object, to print or to extend with more layers.
#' @seealso \code{\link{plot.kmeans_comparison}}, \code{\link{compare_kmeans}}
#' @examplesIf requireNamespace("ggplot2", quietly = TRUE)
#' library(ggplot2)
#' cmp <- compare_kmeans(as.matrix(iris[, 1:4]), 3, init = "sequential")
#' autoplot(cmp)
#' @exportS3Method ggplot2::autoplot
autoplot.kmeans_comparison <- function(object, log = FALSE, main = comparison_title(object), ...) {
  if (!requireNamespace("ggplot2", quietly = TRUE))
    stop("autoplot() of a k-means comparison needs the ggplot2 package.", call. = FALSE)
  if (!isTRUE(log) && !isFALSE(log))
    stop_arg("`log` must be TRUE or FALSE (got %s).", deparse_short(log))
  x <- object
  n <- nrow(x)
  times <- attr(x, "times")
  panels <- c("Distance calculations",
              if (isTRUE(times > 1L)) sprintf("Elapsed seconds (median of %d runs)", times)
              else "Elapsed seconds")
  status <- ifelse(x$algorithm == "lloyd", "Lloyd (reference)",
                   ifelse(x$same_as_lloyd, "same partition", "other partition"))
  values <- list(x$distance_calculations, x$elapsed)
  bars <- do.call(rbind, lapply(1:2, function(p) {
    v <- values[[p]]
    v[!is.finite(v) | v < 0] <- 0
    base <- 0
    if (log) {
      positive <- v[v > 0]
      base <- 10^floor(log10(if (length(positive)) min(positive) else 1e-6))
      v <- pmax(v, base)
    }
    data.frame(panel = factor(panels[p], levels = panels), row = rev(seq_len(n)), from = base,
               to = v, status = factor(status, levels = c("Lloyd (reference)", "same partition",
                                                          "other partition")),
               label = if (p == 1L) comparison_distance_labels(x)
                       else paste(format_seconds(x$elapsed), "s"),
               stringsAsFactors = FALSE)
  }))
  .data <- ggplot2::.data
  ggplot2::ggplot(bars) +
    ggplot2::geom_rect(ggplot2::aes(xmin = .data$from, xmax = .data$to,
                                    ymin = .data$row - 0.4, ymax = .data$row + 0.4,
                                    fill = .data$status)) +
    ggplot2::geom_text(ggplot2::aes(x = .data$to, y = .data$row, label = .data$label),
                       hjust = -0.1, size = 3) +
    ggplot2::facet_wrap(ggplot2::vars(.data$panel), scales = "free_x") +
    (if (log) ggplot2::scale_x_log10(labels = axis_labels,
                                     expand = ggplot2::expansion(mult = c(0, 0.35)))
     else ggplot2::scale_x_continuous(labels = axis_labels,
                                      expand = ggplot2::expansion(mult = c(0, 0.35)))) +
    ggplot2::scale_y_continuous(breaks = rev(seq_len(n)), labels = x$algorithm,
                                minor_breaks = NULL) +
    ggplot2::scale_fill_manual(values = c(`Lloyd (reference)` = "grey70",
                                          `same partition` = "steelblue",
                                          `other partition` = "firebrick")) +
    ggplot2::labs(title = main, x = if (log) "log scale" else NULL, y = NULL, fill = NULL,
                  caption = if (any(!x$converged)) "*: not converged within iter.max") +
    ggplot2::theme_minimal() +
    # Room between the panels, so that the last tick label of the one and the first of the
    # other (which sits on its panel's edge) stay apart.
    ggplot2::theme(legend.position = "bottom", panel.grid.major.y = ggplot2::element_blank(),
                   panel.spacing.x = ggplot2::unit(2.5, "lines"))
}
