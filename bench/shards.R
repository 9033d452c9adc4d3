# Sharded runs (kmeans_shards()) against one process: time per iteration and the bytes each
# iteration moves, at 10,000,000 x 16, k = 100, on 4 local PSOCK workers x 2 threads against
# one process x 8 threads, from the same start, with the result checked identical.
#   Rscript bench/shards.R [--n 1e7] [--d 16] [--k 100] [--workers 4] [--threads 2] [--iter 10]
#                          [--algorithm lloyd]
# The data are written to RDS files (one per worker) in a temporary folder, which the workers
# read. Give the machine's load (uptime) beside the figures.
args <- commandArgs(TRUE)
opt <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else as.numeric(args[at + 1L])
}
n <- opt("--n", 1e7); d <- opt("--d", 16); k <- opt("--k", 100)
workers <- opt("--workers", 4); threads <- opt("--threads", 2); iters <- opt("--iter", 10)
algorithm <- if (is.na(match("--algorithm", args))) "lloyd" else args[match("--algorithm", args) + 1L]
suppressPackageStartupMessages(library(quarvel))
options(quarvel.progress = FALSE)

cat(sprintf("load before: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))
set.seed(1)
centres <- matrix(rnorm(k * d, sd = 4), k)
x <- centres[sample.int(k, n, TRUE), , drop = FALSE] + matrix(rnorm(n * d), n)
start <- x[sample.int(n, k), , drop = FALSE]
parts <- split(seq_len(n), rep(seq_len(workers), each = ceiling(n / workers), length.out = n))
dir <- tempfile("shards")
dir.create(dir)
files <- vapply(seq_along(parts), function(i) {
  f <- file.path(dir, sprintf("part%d.rds", i))
  saveRDS(x[parts[[i]], , drop = FALSE], f, compress = FALSE)
  f
}, "")

cl <- parallel::makePSOCKcluster(workers)
on.exit(parallel::stopCluster(cl))
t_load <- system.time(shards <- kmeans_shards(cl, files, threads = threads))[["elapsed"]]
obj <- shards$state

# The iterations alone: the run (start, passes, the merged updates), not the fit's sums;
# certified, as qkmeans() runs by default (decided on the doubles, exact double sums).
points <- quarvel:::prepare_points(x, 8L)
one <- function() quarvel:::run_algorithm(algorithm, points, start, 0, as.integer(iters),
                                          threads = 8L, certified = TRUE, exact = x)
sharded <- function() quarvel:::shards_run(obj, algorithm, start, 0, as.integer(iters),
                                           threads = threads, certified = TRUE)
t_one <- t_shard <- numeric(0)
for (rep in 1:3) {
  t_one <- c(t_one, system.time(a <- one())[["elapsed"]])
  t_shard <- c(t_shard, system.time(b <- sharded())[["elapsed"]])
}
stopifnot(identical(a$exact_centroids, b$exact_centroids), a$iterations == b$iterations,
          a$distance_calculations == b$distance_calculations)
passes <- a$passes

# The bytes of one iteration: what goes to a worker (the centroids and their moves, and for
# tolva and Ball the merged radii) and what comes back (the exact sums, counts and distances
# of its shards, and its radii), as serialized. Ball's second exchange of radii is added in.
report <- quarvel:::shard_round(obj, "start", args = list(layout = obj$data_layout,
                                algorithm = algorithm, seeds = start, tol = 0, max_iter = 1L,
                                certified = TRUE), shards = 1L)[[1L]]
task <- function(args) list(op = "next", id = obj$id, shards = 1L, args = args, drop = NULL, per = NULL,
                            threads = threads)
rounds <- report$rounds
report$rounds <- NULL
shared <- if (rounds > 0L) numeric(k)
step <- list(centres = matrix(0, k, d), centroids = matrix(0, k, d), shift = numeric(k),
             iteration = 1L, shared = shared)
out_bytes <- length(serialize(task(step), NULL))
back_bytes <- length(serialize(list(results = list(report)), NULL))
if (rounds == 2L) {
  out_bytes <- out_bytes + length(serialize(task(list(shared = shared, half = TRUE)), NULL))
  back_bytes <- back_bytes + length(serialize(list(results = list(shared)), NULL))
}

cat(sprintf("%s x %d, k = %d, %s (certified), %d passes; %d workers x %d threads against 1 process x 8 threads\n",
            format(n, big.mark = ","), d, k, algorithm, passes, workers, threads))
cat(sprintf("load after: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))
cat(sprintf("reading and conditioning the shards: %.1f s\n", t_load))
cat(sprintf("time per iteration: one process %.3f s, shards %.3f s (medians of 3; ratio %.2f)\n",
            stats::median(t_one) / passes, stats::median(t_shard) / passes,
            stats::median(t_shard) / stats::median(t_one)))
cat(sprintf("bytes per iteration and worker: %s out, %s back (%s in all for %d workers)\n",
            format(out_bytes, big.mark = ","), format(back_bytes, big.mark = ","),
            format(workers * (out_bytes + back_bytes), big.mark = ","), workers))
unlink(dir, recursive = TRUE)
