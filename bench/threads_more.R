# tolva, Ball k-means and k-means++ at 1, 2, 4 and 8 threads on 1,000,000 x 8 (k = 100 for
# tolva and Ball, 20 iterations; k = 1,000 for seeding), one process, interleaved, medians of
# `reps`.
#   Rscript bench/threads_more.R [reps]     appends to bench/results/threads_more.md
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1]) else 3L
suppressPackageStartupMessages(library(quarvel))
options(quarvel.progress = FALSE)
set.seed(1)
n <- 1e6; d <- 8
centres <- matrix(rnorm(100 * d, sd = 3), 100, d)
x <- centres[sample.int(100, n, TRUE), ] + matrix(rnorm(n * d), n, d)
seeds <- x[sample.int(n, 100), ]
points <- quarvel:::prepare_points(x, 8L)
threads <- c(1L, 2L, 4L, 8L)
elapsed <- function(expr) { t <- Sys.time(); force(expr); as.double(Sys.time()) - as.double(t) }
tasks <- c("tolva", "ball", "kmeans++")
m <- array(NA_real_, c(reps, length(threads), length(tasks)), dimnames = list(NULL, threads, tasks))
for (r in seq_len(reps)) for (i in seq_along(threads)) {
  t <- threads[i]
  for (alg in c("tolva", "ball"))
    m[r, i, alg] <- quarvel:::run_algorithm(alg, points, seeds, 0, 20L, threads = t, certified = TRUE)$elapsed
  m[r, i, "kmeans++"] <- elapsed({set.seed(2); quarvel:::kmeans_pp_rows(points, 1000L, threads = t)})
}
med <- apply(m, c(2, 3), stats::median)
load <- readLines("/proc/loadavg")
lines <- c(sprintf("## %s, load at the end %s (bench/threads_more.R, median of %d)", format(Sys.time(), "%Y-%m-%d %H:%M"), load, reps), "",
           "| task | 1 thread s | 2 | 4 | 8 | speed-up 1 -> 8 |", "|---|---|---|---|---|---|",
           sprintf("| %s | %.3f | %.3f | %.3f | %.3f | %.2f |",
                   c("tolva 1,000,000 x 8, k = 100, 20 iterations", "Ball 1,000,000 x 8, k = 100, 20 iterations",
                     "k-means++ 1,000,000 x 8, k = 1,000"),
                   med[1, ], med[2, ], med[3, ], med[4, ], med[1, ] / med[4, ]), "")
cat(lines, sep = "\n")
cat(lines, sep = "\n", file = "bench/results/threads_more.md", append = TRUE)
