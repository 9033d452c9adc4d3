# algorithm = "auto" (which may change algorithm between passes, src/engine/auto_step.h)
# against each single algorithm, side by side, certified as qkmeans() runs them (exact
# arithmetic on the doubles, each pass the float filter), same starts: issue 32's four cases.
# Runs are interleaved (each repetition runs every system once, in rotating order), only the
# native call is timed, and the load average is recorded beside every run.
#   Rscript bench/auto_measure.R [threads] [reps]
# Writes bench/results/auto-measure-<threads>t.csv and .md.
suppressMessages(library(quarvel))
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args) >= 1) as.integer(args[1]) else 1L
reps <- if (length(args) >= 2) as.integer(args[2]) else 2L
cases <- list(
  list(kind = "uniform", n = 2e5, d = 64, k = 100, iter = 20L),
  list(kind = "uniform", n = 2e5, d = 32, k = 1000, iter = 20L),
  list(kind = "blobs", n = 2e6, d = 10, k = 50, iter = 20L),
  # Issue 32 runs this one to convergence (about 320 passes); Lloyd's passes at the door take
  # about a second each on one thread, so QUARVEL_AUTO_LONG_ITER (default 40) caps it here.
  list(kind = "uniform", n = 1e6, d = 2, k = 1000, iter = as.integer(Sys.getenv("QUARVEL_AUTO_LONG_ITER", "40"))))
singles <- c("lloyd", "hamerly", "annulus", "exponion", "elkan")
load_now <- function() as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1])

rows <- list()
for (cs in cases) {
  x <- bench_data(cs)
  seeds <- bench_centres(x, cs$k)
  points <- quarvel:::prepare_points(x, threads)
  auto <- quarvel:::auto_run(cs$n, cs$d, cs$k, TRUE)
  # Elkan's k bounds a point do not fit in memory beside k = 1,000 and a million points.
  systems <- c(auto, singles[singles != "elkan" | as.double(cs$n) * cs$k <= 5e7])
  id <- sprintf("%s %s x %d, k = %d", cs$kind, format(cs$n, big.mark = ",", scientific = FALSE), cs$d, cs$k)
  for (r in seq_len(reps)) {
    order <- (seq_along(systems) + r - 2L) %% length(systems) + 1L
    for (a in systems[order]) {
      gc()
      before <- load_now()
      fit <- quarvel:::run_algorithm(a, points, seeds, 0, cs$iter, threads = threads, certified = TRUE, exact = x)
      rows[[length(rows) + 1]] <- data.frame(
        case = id, system = if (startsWith(a, "auto")) "auto" else a, rep = r, threads = threads,
        seconds = fit$elapsed, iterations = fit$iterations, distances = fit$distance_calculations,
        ran = if (is.null(fit$algorithm)) a else fit$algorithm, load = (before + load_now()) / 2)
      cat(sprintf("%s | %-8s | %7.3f s | iter %d | load %.1f | %s\n", id, rows[[length(rows)]]$system,
                  fit$elapsed, fit$iterations, rows[[length(rows)]]$load, rows[[length(rows)]]$ran))
    }
  }
}
res <- do.call(rbind, rows)
dir.create("bench/results", showWarnings = FALSE)
write.csv(res, sprintf("bench/results/auto-measure-%dt.csv", threads), row.names = FALSE)

# Per case: the best time of each system over the repetitions, and auto over the fastest
# single algorithm and over Lloyd.
best <- aggregate(seconds ~ case + system, res, min)
lines <- c(sprintf("# algorithm = \"auto\" against each algorithm, %d thread%s, certified", threads,
                   if (threads == 1) "" else "s"),
           "", sprintf("%s, best of %d interleaved runs; load average (8 cores, shared) during the runs: %.0f to %.0f.",
                       format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), reps, min(res$load), max(res$load)),
           "", "| case | auto ran | auto s | Lloyd s | fastest single | its s | auto / fastest | auto / Lloyd | load |",
           "|---|---|---|---|---|---|---|---|---|")
for (id in unique(res$case)) {
  b <- best[best$case == id, ]
  singles_b <- b[b$system != "auto", ]
  f <- singles_b[which.min(singles_b$seconds), ]
  a <- b$seconds[b$system == "auto"]
  l <- b$seconds[b$system == "lloyd"]
  ran <- res$ran[res$case == id & res$system == "auto"][1]
  lines <- c(lines, sprintf("| %s | %s | %.3f | %.3f | %s | %.3f | %.2f | %.2f | %.0f |", id, ran, a, l, f$system,
                            f$seconds, a / f$seconds, a / l, mean(res$load[res$case == id])))
}
writeLines(lines, sprintf("bench/results/auto-measure-%dt.md", threads))
cat(lines, sep = "\n")
