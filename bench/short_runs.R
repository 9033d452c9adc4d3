# Short fixed-length runs against scikit-learn: every case stopped after the same number of
# passes (tol = 0, 20 iterations unless said), where a bound algorithm has few passes to earn
# back its tables and the fixed costs of a call weigh most.
#
#   Rscript bench/short_runs.R [threads, default 8] [reps, default 3] [iterations, default 20]
#
# Ours: the whole qkmeans() call (checks, conversion, the exact door, the sums), timed in this
# process, for Lloyd, Hamerly and auto. scikit-learn 8 threads (OpenMP; BLAS on one thread,
# float32 as quarvel computes): the fit alone, data already converted (bench/sklearn_peer.py),
# Lloyd and Elkan. Runs interleaved, one round after another; the best of each system is kept,
# with the load average beside it. Writes bench/results/short-runs.csv and short-runs.md.
suppressMessages(library(quarvel))
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args) >= 1) as.integer(args[1]) else 8L
reps <- if (length(args) >= 2) as.integer(args[2]) else 3L
iters <- if (length(args) >= 3) as.integer(args[3]) else 20L
if (!sklearn_available()) stop("scikit-learn is not available to ", sklearn_python, " (bench/install_sklearn.sh)")

cases <- list(
  list(kind = "blobs", n = 1e5, d = 16, k = 100), list(kind = "blobs", n = 1e6, d = 8, k = 20),
  list(kind = "blobs", n = 2e5, d = 64, k = 100), list(kind = "blobs", n = 1e6, d = 8, k = 50),
  list(kind = "uniform", n = 2e5, d = 64, k = 100), list(kind = "uniform", n = 2e5, d = 32, k = 1000))
ours <- c("lloyd", "hamerly", "auto")
peers <- c("lloyd", "elkan")
load_now <- function() as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1])
case_id <- function(cs) sprintf("%s %s x %d, k = %d", cs$kind, format(cs$n, big.mark = ",", scientific = FALSE),
                                cs$d, cs$k)

rows <- list()
sk_version <- "?"
for (cs in cases) {
  x <- bench_data(cs)
  start <- bench_centres(x, cs$k)
  systems <- c(paste("quarvel", ours), paste("sklearn", peers))
  for (r in seq_len(reps)) {
    order <- (seq_along(systems) + r - 2L) %% length(systems) + 1L
    for (s in systems[order]) {
      gc()
      before <- load_now()
      alg <- sub("^[a-z]+ ", "", s)
      if (startsWith(s, "quarvel")) {
        secs <- system.time(fit <- suppressWarnings(
          qkmeans(x, start, iter.max = iters, tol = 0, algorithm = alg, threads = threads)))[["elapsed"]]
        ran <- fit$iter
      } else {
        fit <- sklearn_fit(x, start, alg, threads, max_iter = iters)
        secs <- fit$fit_seconds
        sk_version <- fit$sklearn
        ran <- fit$iterations
      }
      rows[[length(rows) + 1]] <- data.frame(case = case_id(cs), system = s, rep = r, seconds = secs,
                                             iterations = ran, load = (before + load_now()) / 2)
      cat(sprintf("%s | %-16s | %7.3f s | %d it | load %.1f\n", case_id(cs), s, secs, ran,
                  rows[[length(rows)]]$load))
    }
  }
}
res <- do.call(rbind, rows)
dir.create("bench/results", showWarnings = FALSE)
write.csv(res, "bench/results/short-runs.csv", row.names = FALSE)

best <- aggregate(seconds ~ case + system, res, min)
when <- format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")
lines <- c("# Short runs against scikit-learn", "",
           sprintf(paste("%s: %d iterations (tol = 0), %d threads for every system, best of %d interleaved runs;",
                         "load average (8 cores) during the runs %.1f to %.1f. Ours is the whole qkmeans() call;",
                         "scikit-learn %s's is its fit on float32 data, BLAS on one thread."),
                   when, iters, threads, reps, min(res$load), max(res$load), sk_version), "",
           "| case | quarvel lloyd s | quarvel hamerly s | quarvel auto s | sklearn lloyd s | sklearn elkan s | our fastest / sklearn's fastest |",
           "|---|---|---|---|---|---|---|")
for (id in unique(res$case)) {
  b <- best[best$case == id, ]
  get <- function(s) b$seconds[b$system == s]
  mine <- min(get("quarvel lloyd"), get("quarvel hamerly"), get("quarvel auto"))
  theirs <- min(get("sklearn lloyd"), get("sklearn elkan"))
  lines <- c(lines, sprintf("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.2f |", id, get("quarvel lloyd"),
                            get("quarvel hamerly"), get("quarvel auto"), get("sklearn lloyd"),
                            get("sklearn elkan"), mine / theirs))
}
writeLines(lines, "bench/results/short-runs.md")
cat(lines, sep = "\n")
