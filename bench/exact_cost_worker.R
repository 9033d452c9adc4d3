# One timed run for bench/exact_cost.R, in whichever quarvel build R_LIBS puts first:
#   Rscript bench/exact_cost_worker.R <case> <algorithm> <passes>
# Prints "seconds,passes,refined,distances" for the native run alone, one thread, from the
# case's fixed start, stopped after <passes> assignment passes.
args <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages(library(quarvel))
blobs <- function(n, d, k) {
  set.seed(7)
  cen <- matrix(rnorm(k * d, sd = 5), k)
  x <- cen[sample.int(k, n, TRUE), ] + matrix(rnorm(n * d), n)
  list(x = x, start = x[sample.int(n, k), ])
}
cs <- switch(args[[1]], "1e6x8" = blobs(1e6, 8, 50), "2e5x64" = blobs(2e5, 64, 100))
passes <- as.integer(args[[3]])
points <- quarvel:::prepare_points(cs$x, 1L)
run <- quarvel:::run_algorithm
exact <- "exact" %in% names(formals(run))
# A build whose loop assigns once more after its last update is stopped one update earlier,
# so both make `passes` assignment passes.
fit <- if (exact) {
  run(args[[2]], points, cs$start, 0, passes, threads = 1L, certified = TRUE, exact = cs$x)
} else {
  run(args[[2]], points, cs$start, 0, passes - 1L, threads = 1L, certified = TRUE)
}
refined <- if (is.null(fit$refined)) 0 else fit$refined
cat(sprintf("%.6f,%d,%g,%g\n", fit$elapsed, passes, refined, fit$distance_calculations))
