# One case of bench/overhead.R against one installed build: every routine once, single-threaded,
# from the same starting centroids and for the same number of iterations, in an order that
# rotates with the repetition. Prints one CSV line per routine: routine, iterations, seconds.
args <- commandArgs(trailingOnly = TRUE)
lib <- args[[1]]
case <- strsplit(args[[2]], ",")[[1]]
rep <- as.integer(args[[3]])
max_iter <- as.integer(args[[4]])
routines <- strsplit(args[[5]], ",")[[1]]
source(file.path(args[[6]], "common.R"))
library(quarvel, lib.loc = lib)
cs <- list(kind = case[[1]], n = as.numeric(case[[2]]), d = as.integer(case[[3]]), k = as.integer(case[[4]]))
x <- bench_data(cs)
seeds <- bench_centres(x, cs$k)
run <- get("run_algorithm", envir = asNamespace("quarvel"))
# A short warm-up so that the first timed routine does not pay for the page faults.
invisible(run("lloyd", x, seeds, 0, 1L, threads = 1L))
turn <- (rep - 1L) %% length(routines)
order <- if (turn == 0L) routines else c(routines[-seq_len(turn)], routines[seq_len(turn)])
for (r in order) {
  fit <- run(r, x, seeds, 0, max_iter, threads = 1L)
  cat(sprintf("%s,%d,%.6f\n", r, fit$iterations, fit$elapsed))
}
