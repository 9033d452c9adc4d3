# Ball k-means on 1, 2, 4 and 8 threads at 1,000,000 x 8, k = 100, 20 iterations (max_iter = 20),
# through the front door as a user calls it (certified, the default) and by the defined
# routine's rules; one process, interleaved, medians of `reps`. Checks that every thread count
# gives the same result.
#   Rscript bench/threads_ball.R [reps]     appends to bench/results/threads_ball.md
# (a test build, make install TEST_HOOKS=1: the defined rules run through a test entry)
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1]) else 3L
suppressPackageStartupMessages(library(quarvel))
options(quarvel.progress = FALSE)
set.seed(1)
x <- matrix(rnorm(8e6), ncol = 8)
centers <- x[sample(nrow(x), 100), ]
threads <- c(1L, 2L, 4L, 8L)
elapsed <- function(expr) { t <- Sys.time(); force(expr); as.double(Sys.time()) - as.double(t) }
m <- array(NA_real_, c(reps, length(threads), 2), dimnames = list(NULL, threads, c("door", "defined")))
first <- list()
for (r in seq_len(reps)) for (i in seq_along(threads)) {
  t <- threads[i]
  m[r, i, "door"] <- elapsed(fit <- suppressWarnings(qkmeans(x, centers, algorithm = "ball",
                                                             max_iter = 20, threads = t)))
  # The routine's defined rules on the data only rounded to float, through the engine's entry.
  prepared <- .Call(quarvel:::quarvel_prepare, x, FALSE, as.integer(t), NULL)
  m[r, i, "defined"] <- elapsed(run <- .Call(quarvel:::quarvel_test_run, prepared, centers, "ball", 0, 20L,
                                             list(threads = t, empty = "keep", defined = TRUE)))
  got <- list(fit$cluster, fit$centers, fit$iter, fit$distance_calculations,
              run$cluster, run$centroids, run$iterations, run$distance_calculations)
  if (is.null(first$got)) first$got <- got
  if (!identical(got, first$got)) stop(sprintf("%d threads changed the result", t))
}
med <- apply(m, c(2, 3), stats::median)
load <- readLines("/proc/loadavg")
row <- function(label, v) sprintf("| %s | %.3f | %.3f | %.3f | %.3f | %.2f |", label, v[1], v[2], v[3], v[4], v[1] / v[4])
lines <- c(sprintf("## %s, load at the end %s (bench/threads_ball.R, median of %d)",
                   format(Sys.time(), "%Y-%m-%d %H:%M"), load, reps), "",
           "| Ball 1,000,000 x 8, k = 100, 20 iterations | 1 thread s | 2 | 4 | 8 | speed-up 1 -> 8 |",
           "|---|---|---|---|---|---|",
           row("qkmeans (certified, the default)", med[, "door"]),
           row("defined rules (cpp_ball_kmeans's)", med[, "defined"]),
           "", "Same labels, centres, iterations and distance counts on every thread count.", "")
cat(lines, sep = "\n")
cat(lines, sep = "\n", file = "bench/results/threads_ball.md", append = TRUE)
