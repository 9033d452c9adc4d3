# Issue 32's default-is-fastest figures in one interleaved run (it replaces the one-thread
# bench/auto_measure.R of bench/results/auto-measure-1t.md), certified as qkmeans() runs
# (exact arithmetic on the doubles, each pass the float filter), same starts:
#  1. algorithm = "auto" over the fastest single algorithm and over Lloyd on the four cases,
#     at each thread count;
#  2. time per counted distance of Hamerly, Annulus, Exponion and Ball over Lloyd's, at
#     1,000,000 x 2 uniform, k = 1000, and 10,000 x 1000 uniform, k = 100.
# Each repetition runs every system once, in rotating order; only the native call is timed;
# the load average is kept beside every run.
#   Rscript bench/auto_accel.R [threads, e.g. 1,8] [reps] [scale]
# scale (default 1) multiplies every n, for a smoke run on a busy machine (e.g. 0.05); the
# passes of the 1,000,000 x 2 case are capped by QUARVEL_AUTO_LONG_ITER (default 40), those
# of the per-distance shapes by QUARVEL_DISTANCE_ITER (default 30).
# Writes bench/results/auto-accel.csv and bench/results/auto-accel.md.
suppressMessages(library(quarvel))
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
thread_counts <- if (length(args) >= 1) as.integer(strsplit(args[1], ",")[[1]]) else c(1L, 8L)
reps <- if (length(args) >= 2) as.integer(args[2]) else 3L
scale <- if (length(args) >= 3) as.numeric(args[3]) else 1
long_iter <- as.integer(Sys.getenv("QUARVEL_AUTO_LONG_ITER", "40"))
distance_iter <- as.integer(Sys.getenv("QUARVEL_DISTANCE_ITER", "30"))
sized <- function(n) as.integer(max(1000, round(n * scale)))
auto_cases <- list(
  list(kind = "uniform", n = sized(2e5), d = 64, k = 100, iter = 20L),
  list(kind = "uniform", n = sized(2e5), d = 32, k = 1000, iter = 20L),
  list(kind = "blobs", n = sized(2e6), d = 10, k = 50, iter = 20L),
  list(kind = "uniform", n = sized(1e6), d = 2, k = 1000, iter = long_iter))
distance_cases <- list(
  list(kind = "uniform", n = sized(1e6), d = 2, k = 1000, iter = distance_iter),
  list(kind = "uniform", n = sized(1e4), d = 1000, k = 100, iter = distance_iter))
singles <- c("lloyd", "hamerly", "annulus", "exponion")
# Elkan's k bounds a point do not fit in memory beside k = 1,000 and a million points.
with_elkan <- function(cs) if (as.double(cs$n) * cs$k <= 5e7) c(singles, "elkan") else singles
load_now <- function() as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1])
case_id <- function(cs) sprintf("%s %s x %d, k = %d", cs$kind, format(cs$n, big.mark = ",", scientific = FALSE),
                                cs$d, cs$k)

# Every system of a case at every thread count, interleaved: one row per run.
run_case <- function(cs, systems, part) {
  x <- bench_data(cs)
  seeds <- bench_centres(x, cs$k)
  rows <- list()
  for (threads in thread_counts) {
    points <- quarvel:::prepare_points(x, threads)
    for (r in seq_len(reps)) {
      order <- (seq_along(systems) + r - 2L) %% length(systems) + 1L
      for (a in systems[order]) {
        gc()
        before <- load_now()
        fit <- quarvel:::run_algorithm(a, points, seeds, 0, cs$iter, threads = threads, certified = TRUE, exact = x)
        row <- data.frame(part = part, case = case_id(cs), system = if (startsWith(a, "auto")) "auto" else a,
                          rep = r, threads = threads, seconds = fit$elapsed, iterations = fit$iterations,
                          distances = fit$distance_calculations,
                          ran = if (is.null(fit$algorithm)) a else fit$algorithm, load = (before + load_now()) / 2)
        rows[[length(rows) + 1]] <- row
        cat(sprintf("%s | %d t | %-8s | %7.3f s | %.4g distances | load %.1f | %s\n", row$case, threads, row$system,
                    row$seconds, row$distances, row$load, row$ran))
      }
    }
  }
  do.call(rbind, rows)
}

res <- NULL
for (cs in auto_cases)
  res <- rbind(res, run_case(cs, c(quarvel:::auto_run(cs$n, cs$d, cs$k, TRUE), with_elkan(cs)), "auto"))
for (cs in distance_cases)
  res <- rbind(res, run_case(cs, c(singles, "ball"), "per distance"))
dir.create("bench/results", showWarnings = FALSE)
write.csv(res, "bench/results/auto-accel.csv", row.names = FALSE)

best <- aggregate(seconds ~ part + case + threads + system, res, min)
when <- format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")
lines <- c("# The default against the fastest, and the accelerated passes' cost per distance", "",
           sprintf("%s, certified, best of %d interleaved runs (n scaled by %g); load average (8 cores, shared) during the runs: %.0f to %.0f.",
                   when, reps, scale, min(res$load), max(res$load)), "",
           "## auto over the fastest single algorithm and over Lloyd", "",
           "| case | threads | auto ran (first run) | auto s | fastest single | its s | auto / fastest | auto / Lloyd | load |",
           "|---|---|---|---|---|---|---|---|---|")
a_res <- res[res$part == "auto", ]
for (id in unique(a_res$case)) for (threads in thread_counts) {
  b <- best[best$part == "auto" & best$case == id & best$threads == threads, ]
  s <- b[b$system != "auto", ]
  f <- s[which.min(s$seconds), ]
  auto_s <- b$seconds[b$system == "auto"]
  here <- a_res$case == id & a_res$threads == threads
  lines <- c(lines, sprintf("| %s | %d | %s | %.3f | %s | %.3f | %.2f | %.2f | %.0f |", id, threads,
                            a_res$ran[here & a_res$system == "auto"][1], auto_s, f$system, f$seconds,
                            auto_s / f$seconds, auto_s / b$seconds[b$system == "lloyd"], mean(a_res$load[here])))
}
lines <- c(lines, "", "## Time per counted distance over Lloyd's", "",
           sprintf("Passes capped at %d (QUARVEL_DISTANCE_ITER); each system's best time over its count.", distance_iter), "",
           "| case | threads | algorithm | distances | s | per distance / Lloyd's | load |", "|---|---|---|---|---|---|---|")
d_res <- res[res$part == "per distance", ]
for (id in unique(d_res$case)) for (threads in thread_counts) {
  here <- d_res$case == id & d_res$threads == threads
  b <- best[best$part == "per distance" & best$case == id & best$threads == threads, ]
  count <- function(a) d_res$distances[here & d_res$system == a][1]
  lloyd <- b$seconds[b$system == "lloyd"] / count("lloyd")
  for (a in c("hamerly", "annulus", "exponion", "ball")) {
    s <- b$seconds[b$system == a]
    lines <- c(lines, sprintf("| %s | %d | %s | %.4g | %.3f | %.2f | %.0f |", id, threads, a, count(a), s,
                              (s / count(a)) / lloyd, mean(d_res$load[here])))
  }
}
writeLines(lines, "bench/results/auto-accel.md")
cat(lines, sep = "\n")
