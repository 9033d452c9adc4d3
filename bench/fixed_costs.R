# What a whole qkmeans() call costs beyond its iterations, and how the whole call scales with
# threads: uniform 1,000,000 x 8, k = 50, 20 iterations from the same start, Lloyd and
# Hamerly, at each thread count. Per repetition (algorithms and thread counts interleaved, so
# that a busy spell of the shared machine falls on all alike): the whole call, then its three
# parts timed one by one through the door's own steps: prepare (checks, the scan and
# conversion of x), run (the native run, its iterations) and after (the fit: sums of
# squares, the object). Medians; the ratio is the whole call at the fewest threads over the
# most. Writes bench/results/fixed_costs.md.
#
#   Rscript bench/fixed_costs.R [--threads=1,8] [--reps=5] [--n=1e6] [--lib=.rlib]
opts <- list(threads = "1,8", reps = "5", n = "1e6", d = "8", k = "50", iter = "20",
             lib = file.path(getwd(), ".rlib"), out = "bench/results/fixed_costs")
for (a in commandArgs(trailingOnly = TRUE)) {
  kv <- regmatches(a, regexec("^--([^=]+)=(.*)$", a))[[1]]
  if (length(kv) == 0) stop("unknown argument ", a)
  opts[[kv[[2]]]] <- kv[[3]]
}
.libPaths(c(opts$lib, .libPaths()))
suppressPackageStartupMessages(library(quarvel))
options(quarvel.progress = FALSE)
threads <- as.integer(strsplit(opts$threads, ",")[[1]])
reps <- as.integer(opts$reps)
n <- as.numeric(opts$n); d <- as.integer(opts$d); k <- as.integer(opts$k)
iter <- as.integer(opts$iter)
algorithms <- c("lloyd", "hamerly")
load_now <- function() strsplit(readLines("/proc/loadavg"), " ")[[1]][1]
load_start <- load_now()

set.seed(1)
x <- matrix(runif(n * d), n, d)
seeds <- x[sample.int(n, k), ]
seconds <- function(expr) {
  t <- Sys.time()
  force(expr)
  as.double(Sys.time()) - as.double(t)
}
# The door's steps as qkmeans() takes them for one start.
parts <- function(algorithm, t) {
  door <- NULL
  run <- NULL
  prepare <- seconds(door <- quarvel:::door_prepare(x, seeds, NULL, "kmeans++", FALSE, iter, 0, t,
                                                    TRUE, FALSE))
  native <- seconds(run <- quarvel:::door_run(door, algorithm, door$plan$draw(door$threads, FALSE)))
  after <- seconds(quarvel:::new_qkmeans(door$x, run, algorithm, 0, door$threads))
  c(prepare = prepare, run = native, after = after)
}

runs <- NULL
for (rep in seq_len(reps)) {
  for (algorithm in algorithms) {
    order <- if (rep %% 2 == 1) threads else rev(threads)
    for (t in order) {
      fit <- NULL
      whole <- seconds(fit <- suppressWarnings(qkmeans(x, seeds, iter.max = iter, algorithm = algorithm,
                                                        threads = t)))
      p <- suppressWarnings(parts(algorithm, t))
      runs <- rbind(runs, data.frame(rep = rep, algorithm = algorithm, threads = t, whole = whole,
                                     t(p), iter = fit$iter))
      message(sprintf("rep %d %-8s %d threads: whole %.3f s (prepare %.3f, run %.3f, after %.3f)",
                      rep, algorithm, t, whole, p[["prepare"]], p[["run"]], p[["after"]]))
    }
  }
}
load_end <- load_now()
dir.create(dirname(opts$out), showWarnings = FALSE, recursive = TRUE)
write.csv(runs, paste0(opts$out, "-runs.csv"), row.names = FALSE)

med <- aggregate(cbind(whole, prepare, run, after) ~ algorithm + threads, runs, stats::median)
fewest <- min(threads); most <- max(threads)
lines <- c("# Fixed costs of a whole call and its scaling with threads", "",
           sprintf("Uniform %s x %d, k = %d, iter.max = %d (iter %d), the same start; median of %d interleaved repetitions (bench/fixed_costs.R, %s).",
                   format(n, big.mark = ",", scientific = FALSE), d, k, iter, runs$iter[1], reps,
                   format(Sys.Date())),
           sprintf("Load (1 min) at the start %s, at the end %s.", load_start, load_end), "",
           "| algorithm | threads | whole call s | prepare s | run s | after s | outside the run |",
           "|---|---|---|---|---|---|---|")
for (i in seq_len(nrow(med))) {
  m <- med[i, ]
  lines <- c(lines, sprintf("| %s | %d | %.3f | %.3f | %.3f | %.3f | %.0f%% |", m$algorithm, m$threads,
                            m$whole, m$prepare, m$run, m$after,
                            100 * (m$prepare + m$after) / (m$prepare + m$run + m$after)))
}
lines <- c(lines, "")
for (a in algorithms) {
  one <- med[med$algorithm == a & med$threads == fewest, ]
  all <- med[med$algorithm == a & med$threads == most, ]
  lines <- c(lines, sprintf("- %s, whole call, %d -> %d threads: %.2fx (prepare %.2fx, run %.2fx, after %.2fx)",
                            a, fewest, most, one$whole / all$whole, one$prepare / all$prepare,
                            one$run / all$run, one$after / all$after))
}
writeLines(lines, paste0(opts$out, ".md"))
writeLines(lines)
