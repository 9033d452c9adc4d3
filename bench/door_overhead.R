# The front door's share of a run and predict() against one Lloyd iteration, on
# 2,000,000 x 8 with k = 200 (about 1 GB of RAM, a minute). Writes bench/results/door.md.
#   Rscript bench/door_overhead.R [threads]   (default 2)
args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args)) as.integer(args[1]) else 2L
suppressPackageStartupMessages(library(quarvel))
options(quarvel.threads = threads, quarvel.progress = FALSE)
set.seed(1)
n <- 2e6; d <- 8; k <- 200
x <- matrix(rnorm(n * d), n, d)
seeds <- x[sample.int(n, k), ]
reps <- 5L
native <- function(iters) quarvel:::run_algorithm("lloyd", x, seeds, 0, iters, threads = threads)$elapsed
elapsed <- function(expr) { t <- Sys.time(); force(expr); as.double(Sys.time()) - as.double(t) }
# Interleaved, so that a change in the machine's load falls on every measure alike.
m <- matrix(NA_real_, reps, 4, dimnames = list(NULL, c("native1", "native2", "door1", "predict")))
fit <- suppressWarnings(qkmeans(x, seeds, algorithm = "lloyd", iter.max = 1))
for (r in seq_len(reps)) {
  m[r, "native1"] <- native(1L)
  m[r, "native2"] <- native(2L)
  m[r, "door1"] <- elapsed(suppressWarnings(qkmeans(x, seeds, algorithm = "lloyd", iter.max = 1)))
  m[r, "predict"] <- elapsed(predict(fit, x))
}
med <- apply(m, 2, stats::median)
iteration <- med[["native2"]] - med[["native1"]]
lines <- c(
  "# The front door's overhead and predict()",
  "",
  sprintf("%s x %d, k = %d, %d threads, median of %d interleaved repetitions (bench/door_overhead.R, %s).",
          format(n, big.mark = ",", scientific = FALSE), d, k, threads, reps, format(Sys.Date())),
  "",
  "| measure | seconds |",
  "|---|---|",
  sprintf("| native Lloyd run, max_iter = 1 | %.3f |", med[["native1"]]),
  sprintf("| native Lloyd run, max_iter = 2 | %.3f |", med[["native2"]]),
  sprintf("| one Lloyd iteration (difference) | %.3f |", iteration),
  sprintf("| qkmeans(x, seeds, algorithm = \"lloyd\", iter.max = 1) | %.3f |", med[["door1"]]),
  sprintf("| predict(fit, x) | %.3f |", med[["predict"]]),
  "",
  sprintf("- qkmeans() / its native run: %.2f", med[["door1"]] / med[["native1"]]),
  sprintf("- predict() / one Lloyd iteration: %.2f", med[["predict"]] / iteration),
  sprintf("- machine load (1 min) at the end: %s", tryCatch(strsplit(readLines("/proc/loadavg"), " ")[[1]][1],
                                                           error = function(e) "unknown")))
dir.create("bench/results", showWarnings = FALSE, recursive = TRUE)
writeLines(lines, "bench/results/door.md")
writeLines(lines)
