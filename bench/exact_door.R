# The certified door against stats::kmeans(algorithm = "Lloyd") on the cases of the exact
# contract: blobs 500,000 x 10, k = 50 (seeds 1-4), the 2,000,000-row case, three groups of
# 4e6 values and the four-point case. Every algorithm from stats' start, its clusters and
# iter against stats', and its bits on several thread counts against its own on one thread.
#   Rscript bench/exact_door.R [cases, e.g. 1,2,3,4,2m,4e6,four] [threads, e.g. 1,2,3,8] [algorithms]
# e.g. the 2,000,000-row case for Lloyd alone: Rscript bench/exact_door.R 2m 1 lloyd
# Appends a line per run to bench/results/exact_door-runs.csv (with the load average).
args <- commandArgs(trailingOnly = TRUE)
which_cases <- if (length(args)) strsplit(args[[1]], ",")[[1]] else c("1", "2", "3", "4", "2m", "4e6", "four")
threads <- if (length(args) > 1) as.integer(strsplit(args[[2]], ",")[[1]]) else c(1L, 2L, 3L, 8L)
suppressPackageStartupMessages(library(quarvel))
algorithms <- if (length(args) > 2) strsplit(args[[3]], ",")[[1]] else kmeans_algorithms()
out <- file.path("bench", "results", "exact_door-runs.csv")

blobs <- function(s, n, start_seed = s + 100) {
  set.seed(s)
  cen <- matrix(rnorm(50 * 10, sd = 5), 50)
  x <- cen[sample.int(50, n, TRUE), ] + matrix(rnorm(n * 10), n)
  set.seed(start_seed)
  list(x = x, start = x[sample.int(n, 50), ])
}
make_case <- function(name) {
  switch(name,
         "2m" = blobs(1, 2e6, 2),
         "4e6" = {
           set.seed(13); n <- 4e6
           x <- matrix(rnorm(n) + c(0, 4, 8)[sample(3L, n, TRUE)])
           list(x = x, start = x[1:3, , drop = FALSE])
         },
         four = list(x = matrix(c(0, 1, 5, 6)), start = matrix(c(0.5, 5.5))),
         blobs(as.integer(name), 5e5))
}
load_now <- function() as.numeric(strsplit(sub(".*load average: ", "", system("uptime", intern = TRUE)), ", ")[[1]][1])

for (name in which_cases) {
  cs <- make_case(name)
  t0 <- Sys.time()
  ref <- suppressWarnings(stats::kmeans(cs$x, cs$start, iter.max = 1000, algorithm = "Lloyd"))
  stats_time <- as.double(Sys.time() - t0, units = "secs")
  for (a in algorithms) {
    one <- NULL
    for (t in threads) {
      t0 <- Sys.time()
      fit <- qkmeans(cs$x, cs$start, iter.max = 1000, algorithm = a, threads = t, progress = FALSE)
      took <- as.double(Sys.time() - t0, units = "secs")
      if (is.null(one)) one <- fit
      row <- data.frame(case = name, n = nrow(cs$x), algorithm = a, threads = t,
                        iter = fit$iter, stats_iter = ref$iter,
                        labels_differ = sum(fit$cluster != ref$cluster),
                        same_bits_as_first = identical(unclass(fit), unclass(one)),
                        refined = fit$refined, passes_x_n = fit$iter * nrow(cs$x),
                        max_centre_diff = max(abs(fit$centers - ref$centers)),
                        seconds = took, stats_seconds = stats_time, load = load_now())
      write.table(row, out, sep = ",", append = file.exists(out), col.names = !file.exists(out),
                  row.names = FALSE)
      print(row)
    }
  }
}
