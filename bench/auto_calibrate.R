# The prices of algorithm = "auto"'s cost model (src/engine/auto_step.cpp): per pass, one
# thread, certified as qkmeans() runs (exact arithmetic on the doubles), each bound
# algorithm's time over Lloyd's time per distance, fitted as
#   time / (Lloyd's time per distance) * (d + L0) = D * (d + per_distance) + n * passes * per_point
# where D is the algorithm's counted distances. Run: Rscript bench/auto_calibrate.R
# (quarvel installed, e.g. R_LIBS=$PWD/.rlib:...). Writes bench/results/auto-calibrate.md.
suppressMessages(library(quarvel))
source("bench/common.R")

cases <- list(
  list(kind = "uniform", n = 2e5, d = 2, k = 100), list(kind = "uniform", n = 1e5, d = 2, k = 1000),
  list(kind = "blobs", n = 2e5, d = 2, k = 50), list(kind = "blobs", n = 1e5, d = 4, k = 200),
  list(kind = "uniform", n = 1e5, d = 8, k = 100), list(kind = "blobs", n = 1e5, d = 16, k = 50),
  list(kind = "uniform", n = 5e4, d = 32, k = 100), list(kind = "blobs", n = 5e4, d = 64, k = 100),
  # A million points, where the per-pass tables weigh less against the points.
  list(kind = "uniform", n = 1e6, d = 2, k = 1000),
  # Wide points that prune little, where a searched point's own distance weighs against k.
  list(kind = "uniform", n = 2e5, d = 64, k = 100), list(kind = "uniform", n = 2e5, d = 32, k = 1000))
algs <- strsplit(Sys.getenv("QUARVEL_CALIBRATE", "lloyd,hamerly,annulus,exponion"), ",")[[1]]
short <- 6L
long <- 18L
load_now <- function() as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1])
rows <- list()
for (cs in cases) {
  x <- bench_data(cs)
  seeds <- bench_centres(x, cs$k)
  points <- quarvel:::prepare_points(x, 1L)
  for (rep in 1:3) for (a in algs) for (iters in c(short, long)) {
    fit <- quarvel:::run_algorithm(a, points, seeds, 0, iters, threads = 1L, certified = TRUE, exact = x)
    rows[[length(rows) + 1]] <- data.frame(kind = cs$kind, n = cs$n, d = cs$d, k = cs$k, alg = a, rep = rep,
                                           iters = iters, D = fit$distance_calculations,
                                           time = fit$elapsed, load = load_now())
  }
}
res <- do.call(rbind, rows)
write.csv(res, "bench/results/auto-calibrate-runs.csv", row.names = FALSE)
res <- aggregate(cbind(time, load) ~ kind + n + d + k + alg + iters + D, res, min)
# Per case and algorithm, the marginal pass: the later passes' time and distances over
# their number (the first pass and the fixed costs drop out).
key <- c("kind", "n", "d", "k", "alg")
s <- res[res$iters < long, ]
l <- res[res$iters == long, ]
m <- merge(s, l, by = key, suffixes = c(".s", ".l"))
m$passes <- m$iters.l - m$iters.s
m$pass_time <- (m$time.l - m$time.s) / m$passes
m$pass_D <- (m$D.l - m$D.s) / m$passes
lloyd <- m[m$alg == "lloyd", c(key[-5], "pass_time", "pass_D")]
names(lloyd)[5:6] <- c("lloyd_time", "lloyd_D")
m <- merge(m, lloyd, by = key[-5])
m$per_distance_ratio <- (m$pass_time / m$pass_D) / (m$lloyd_time / m$lloyd_D)
m$pass_ratio <- m$pass_time / m$lloyd_time
write.csv(m, "bench/results/auto-calibrate-exact.csv", row.names = FALSE)
print(m[, c(key, "pass_D", "pass_time", "per_distance_ratio", "pass_ratio", "load.l")], digits = 3)
# Lloyd's own overhead per distance (in coordinate steps), from its time per distance at d
# and the same at the widest d: t(d) ~ (d + L0).
for (a in setdiff(algs, "lloyd")) {
  for (L0 in c(4)) {
    r <- m[m$alg == a, ]
    unit <- r$lloyd_time / r$lloyd_D
    y <- r$pass_time / unit * (r$d + L0) - r$pass_D * r$d
    X <- cbind(r$pass_D, r$n)
    coef <- qr.solve(X, y)
    cat(sprintf("%s (L0 = %g): per_distance %.1f, per_point %.1f\n", a, L0, coef[1], coef[2]))
  }
}
