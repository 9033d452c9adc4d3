# Small clustered data (n 200 to 20,000, d 2 to 16, k 3 to 50) behind auto's first rules:
# every routine to convergence, certified, repeated to about 2e6 point-centre pairs, median of
# 5 interleaved rounds. Writes bench/results/auto-small.csv; run from the package root.
suppressPackageStartupMessages(library(quarvel)); source("bench/common.R")
algs <- kmeans_algorithms(); rows <- list()
for (n in c(200, 1000, 5000, 20000)) for (d in c(2, 4, 16)) for (k in c(3, 10, 50)) {
  if (k * 4 > n) next
  cs <- list(kind = "blobs", n = n, d = d, k = k); x <- bench_data(cs); seeds <- bench_centres(x, k)
  reps <- max(5, round(2e6 / (n * k))) ; reps <- min(reps, 200)
  secs <- matrix(NA, length(algs), 5, dimnames = list(algs, NULL))
  for (r in 1:5) for (i in (seq_along(algs) + r - 2L) %% length(algs) + 1L) {
    t0 <- Sys.time(); for (j in 1:reps) f <- quarvel:::run_algorithm(algs[i], x, seeds, 0, 1000L, threads = 1L, certified = TRUE)
    secs[i, r] <- (as.double(Sys.time()) - as.double(t0)) / reps }
  med <- apply(secs, 1, median)
  rows[[length(rows) + 1]] <- data.frame(kind = "blobs", n = n, d = d, k = k, algorithm = algs, iterations = f$iterations, seconds = med)
  b <- sort(med / min(med)); cat(sprintf("n=%d d=%d k=%d (%d it): %s\n", n, d, k, f$iterations, paste(sprintf("%s %.2f", names(b), b), collapse = " ")))
}
write.csv(do.call(rbind, rows), "bench/results/auto-small.csv", row.names = FALSE)
