# One timed run for bench/exact_cost.R, in whichever quarvel build R_LIBS puts first:
#   Rscript bench/exact_cost_worker.R <case> <algorithm> <passes>
# case: <rows>x<cols>k<clusters>, e.g. 1e6x8k50. Prints
# "seconds,passes,refined,distances,rows,iteration_seconds" for the native run alone, one
# thread, from the case's fixed start, stopped after <passes> assignment passes;
# iteration_seconds is the median time between two calls of the observer (one update and one
# assignment pass, the run's set-up left out).
args <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages(library(quarvel))
blobs <- function(n, d, k) {
  set.seed(7)
  cen <- matrix(rnorm(k * d, sd = 5), k)
  x <- cen[sample.int(k, n, TRUE), ] + matrix(rnorm(n * d), n)
  list(x = x, start = x[sample.int(n, k), ])
}
shape <- as.numeric(strsplit(args[[1]], "[xk]")[[1]])
cs <- blobs(shape[1], shape[2], shape[3])
passes <- as.integer(args[[3]])
points <- quarvel:::prepare_points(cs$x, 1L)
run <- quarvel:::run_algorithm
exact <- "exact" %in% names(formals(run))
# A build whose loop assigns once more after its last update is stopped one update earlier,
# so both make `passes` assignment passes.
stamps <- numeric(0)
stamp <- function(iteration, shift, distances) {
  stamps[length(stamps) + 1L] <<- as.double(Sys.time())
  TRUE
}
fit <- if (exact) {
  run(args[[2]], points, cs$start, 0, passes, threads = 1L, observer = stamp, certified = TRUE, exact = cs$x)
} else {
  run(args[[2]], points, cs$start, 0, passes - 1L, threads = 1L, observer = stamp, certified = TRUE)
}
refined <- if (is.null(fit$refined)) 0 else fit$refined
cat(sprintf("%.6f,%d,%g,%g,%d,%.6f\n", fit$elapsed, passes, refined, fit$distance_calculations, nrow(cs$x),
            if (length(stamps) > 1) stats::median(diff(stamps)) else NA))
