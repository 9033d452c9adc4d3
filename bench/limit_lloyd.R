# Lloyd's per iteration against the limit bench/limit_probe.cpp measured (its output is the
# first argument): one iteration is the time of max_iter = 5 less that of max_iter = 1, over
# 4 (the reading of the data, the seeding and the first assignment cancel), median of `reps`.
# Writes markdown to stdout; run through `make bench-limit`, pinned to one core.
suppressPackageStartupMessages(library(quarvel))
args <- commandArgs(trailingOnly = TRUE)
probe <- readLines(args[1])
limit <- as.numeric(sub("LIMIT_GPS ", "", grep("^LIMIT_GPS", probe, value = TRUE)))
reps <- 5L

lloyd_seconds <- function(x, k, iters) {
  t0 <- proc.time()[["elapsed"]]
  res <- cpp_lloyd_kmeans(x, k, 0, iters, "sequential", 0L, FALSE)
  if (res$iterations != iters) stop("Lloyd stopped early; the difference would not be one iteration")
  proc.time()[["elapsed"]] - t0
}

shapes <- list(c(n = 100000, d = 16, k = 100), c(n = 200000, d = 64, k = 100))
rows <- character()
for (s in shapes) {
  set.seed(1)
  x <- matrix(stats::rnorm(s[["n"]] * s[["d"]]), s[["n"]], s[["d"]])
  per_iter <- numeric(reps)
  for (r in seq_len(reps)) per_iter[r] <- (lloyd_seconds(x, s[["k"]], 5L) - lloyd_seconds(x, s[["k"]], 1L)) / 4
  t <- stats::median(per_iter)
  rate <- s[["n"]] * s[["k"]] * s[["d"]] / t / 1e9
  rows <- c(rows, sprintf("| %d x %d, %d | %.2f | %.1f | %.2f |", s[["n"]], s[["d"]], s[["k"]], t * 1e3,
                          rate, rate / limit))
}

cat("# The limit of the direct formula, and how close the kernels and Lloyd's come to it\n\n")
cat("One core (taskset), single thread. A coordinate-distance is one coordinate of one",
    "point-centroid squared distance: a subtract, a multiply and an add, each rounded.\n\n")
cat(grep("^LIMIT_GPS", probe, value = TRUE, invert = TRUE), sep = "\n")
cat("\n## Lloyd's per iteration (cpp_lloyd_kmeans, kernel set in use: ",
    .Call("quarvel_test_nearest_kernels", matrix(0, 1, 1), matrix(0, 1, 1), 1, -1L)$in_use,
    ", median of ", reps, ")\n\n", sep = "")
cat("| n x d, k | ms per iteration | G coordinate-distances/s | fraction of limit |\n|---|---:|---:|---:|\n")
cat(rows, sep = "\n")
cat("\n")
