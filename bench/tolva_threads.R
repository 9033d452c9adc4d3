# tolva through the front door, 1 against 8 threads, on 1,000,000 x 8 standard normal points
# from 100 rows as starting centres, 20 iterations: interleaved runs, medians of `reps`, the
# load before each run, and a check that both give the same fit.
#   Rscript bench/tolva_threads.R [reps]     appends to bench/results/threads_more.md
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1]) else 3L
suppressPackageStartupMessages(library(quarvel))
options(quarvel.progress = FALSE)
set.seed(1)
x <- matrix(rnorm(8e6), ncol = 8)
centers <- x[sample(nrow(x), 100), ]
threads <- c(1L, 8L)
secs <- matrix(NA_real_, reps, length(threads))
loads <- character(0)
fits <- list()
for (r in seq_len(reps)) for (i in seq_along(threads)) {
  loads <- c(loads, strsplit(readLines("/proc/loadavg"), " ")[[1]][1])
  secs[r, i] <- system.time(fits[[i]] <- suppressWarnings(
    qkmeans(x, centers, algorithm = "tolva", iter.max = 20, threads = threads[i])))[["elapsed"]]
}
med <- apply(secs, 2, stats::median)
lines <- c(sprintf("## %s, tolva at the front door (bench/tolva_threads.R, median of %d; 1-minute load before each run %s)",
                   format(Sys.time(), "%Y-%m-%d %H:%M"), reps, paste(loads, collapse = " ")), "",
           "| task | 1 thread s | 8 threads s | speed-up | same fit |", "|---|---|---|---|---|",
           sprintf("| qkmeans(algorithm = \"tolva\"), 1,000,000 x 8 normal, k = 100, 20 iterations | %.3f | %.3f | %.2f | %s |",
                   med[1], med[2], med[1] / med[2], identical(fits[[1]], fits[[2]])), "")
cat(lines, sep = "\n")
cat(lines, sep = "\n", file = "bench/results/threads_more.md", append = TRUE)
