# Distance counts per iteration and time of certified runs against the defined routines on
# bench-like cases (single-threaded, same start). Rscript bench/certified_cost.R [reps]
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 3L
suppressPackageStartupMessages(library(quarvel))
run <- quarvel:::run_algorithm
set.seed(2024)
cases <- list(
  "blobs 100000 x 16, k = 100" = {
    centres <- matrix(rnorm(100 * 16, sd = 4), ncol = 16)
    centres[sample(100, 1e5, TRUE), ] + matrix(rnorm(1e5 * 16), ncol = 16)
  },
  "uniform 100000 x 8, k = 100" = matrix(runif(1e5 * 8), ncol = 8))
rows <- list()
for (name in names(cases)) {
  x <- cases[[name]]
  seeds <- x[sample(nrow(x), 100), ]
  for (a in kmeans_algorithms()) {
    t <- list(`TRUE` = numeric(0), `FALSE` = numeric(0)); fits <- list()
    for (r in seq_len(reps)) for (cert in c(FALSE, TRUE)) {
      f <- run(a, x, seeds, 0, 1000L, certified = cert)
      t[[as.character(cert)]] <- c(t[[as.character(cert)]], f$elapsed)
      fits[[as.character(cert)]] <- f
    }
    def <- fits[["FALSE"]]; cer <- fits[["TRUE"]]
    rows[[length(rows) + 1]] <- data.frame(
      case = name, algorithm = a, iterations_defined = def$iterations,
      iterations_certified = cer$iterations,
      dist_per_iter_defined = def$distance_calculations / def$iterations,
      dist_per_iter_certified = cer$distance_calculations / cer$iterations,
      extra_dist_pct = 100 * (cer$distance_calculations / cer$iterations /
                                (def$distance_calculations / def$iterations) - 1),
      time_defined = median(t[["FALSE"]]), time_certified = median(t[["TRUE"]]),
      time_ratio = median(t[["TRUE"]]) / median(t[["FALSE"]]))
  }
}
out <- do.call(rbind, rows)
print(out, digits = 4)
