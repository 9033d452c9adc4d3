# The never-a-loss half of bench/threads.R (sourced from there, in its process): the automatic
# thread count against one thread on small and medium cases, on a quiet and on a busy machine,
# and the speed-up of qkmeans() and k-means++ seeding at 1, 2, 4 and 8 threads.
suppressPackageStartupMessages(library(quarvel))
small_reps <- as.integer(opt("--small-reps", 7))
options(quarvel.progress = FALSE)

blob_data <- function(n, d, k, seed) {
  set.seed(seed)
  centres <- matrix(rnorm(k * d, sd = 4), k)
  centres[sample(k, n, TRUE), , drop = FALSE] + matrix(rnorm(n * d), n)
}
small_cases <- list(
  list(id = "iris 150 x 4, k = 3", x = as.matrix(iris[, 1:4]), k = 3),
  list(id = "quakes 1,000 x 5, k = 4", x = as.matrix(quakes), k = 4),
  list(id = "Satellite-sized 6,435 x 36, k = 6", x = blob_data(6435, 36, 6, 1), k = 6),
  list(id = "Letter-sized 20,000 x 16, k = 26", x = blob_data(20000, 16, 26, 2), k = 26),
  list(id = "200,000 x 8, k = 20", x = blob_data(200000, 8, 20, 3), k = 20),
  list(id = "1,000,000 x 8, k = 50", x = blob_data(1e6, 8, 50, 4), k = 50))

# One timed call, after 20 ms of rest (as between a user's calls: the thread pool asleep).
timed <- function(f) {
  Sys.sleep(0.02)
  t0 <- Sys.time()  # microseconds, where proc.time() resolves milliseconds
  f()
  as.double(Sys.time()) - as.double(t0)
}
# The tasks of a case: the whole qkmeans() call (k-means++ seeding, Lloyd and Hamerly to
# convergence or 300 iterations, 50 at 1,000,000 points; the sums of the fit), k-means++
# seeding alone, then predict() of the points.
tasks <- function(cs, threads) {
  fits <- list()
  max_iter <- if (nrow(cs$x) >= 1e6) 50L else 300L
  list(
    qkmeans_lloyd = function() { set.seed(1); fits$lloyd <<- suppressWarnings(
      qkmeans(cs$x, cs$k, algorithm = "lloyd", iter.max = max_iter, threads = threads)) },
    qkmeans_hamerly = function() { set.seed(1); suppressWarnings(
      qkmeans(cs$x, cs$k, algorithm = "hamerly", iter.max = max_iter, threads = threads)) },
    seeding = function() { set.seed(1); quarvel:::kmeans_pp_rows(cs$x, cs$k, threads = if (is.null(threads)) 0L else threads) },
    predict = function() predict(fits$lloyd, cs$x))
}
# Default and one thread interleaved, `small_reps` times; median seconds and their ratio.
compare_default <- function(label) {
  rows <- list()
  for (cs in small_cases) {
    reps <- if (nrow(cs$x) >= 1e6) 3L else small_reps
    secs <- list(default = list(), one = list())
    used <- list()  # the most threads any region of the default's calls ran on
    for (r in seq_len(reps)) for (who in if (r %% 2) c("default", "one") else c("one", "default")) {
      ts <- tasks(cs, if (who == "default") NULL else 1L)
      for (task in names(ts)) {
        .Call(quarvel:::quarvel_peak_team, TRUE)
        secs[[who]][[task]] <- c(secs[[who]][[task]], timed(ts[[task]]))
        if (who == "default") used[[task]] <- max(used[[task]], .Call(quarvel:::quarvel_peak_team, TRUE))
      }
    }
    for (task in names(secs$one)) {
      d <- stats::median(secs$default[[task]]); o <- stats::median(secs$one[[task]])
      rows[[length(rows) + 1]] <- data.frame(machine = label, case = cs$id, task = task,
                                             default_s = d, one_s = o, ratio = d / o,
                                             default_threads = used[[task]])
    }
    message(sprintf("%s | %s done", label, cs$id))
  }
  do.call(rbind, rows)
}

load_now <- function() paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:4], collapse = " ")
quiet_load <- load_now()
quiet <- compare_default("as found")

# The busy machine: 8 processes of pure arithmetic, each stopped by `timeout` at the latest.
busy_seconds <- 900
spinners <- lapply(1:8, function(i) {
  pidfile <- tempfile()
  system2("bash", c("-c", shQuote(sprintf("timeout %d bash -c 'x=0; while :; do x=$((x+1)); done' & echo $! > %s",
                                          busy_seconds, pidfile))), wait = TRUE)
  as.integer(readLines(pidfile))
})
stop_spinners <- function() for (p in spinners) tools::pskill(p)
busy <- tryCatch({
  Sys.sleep(2)
  busy_load <- load_now()
  compare_default("busy (8 spinners)")
}, finally = stop_spinners())

# Speed-up at 1, 2, 4 and 8 threads (interleaved, 3 repetitions), Lloyd and Hamerly through
# qkmeans() from the same k-means++ start, and k-means++ seeding alone.
set.seed(5)
scale_x <- blob_data(1e6, 8, 50, 4)
set.seed(6)
start <- quarvel:::kmeans_pp_rows(scale_x, 50, threads = 8L)
seed_x <- blob_data(5e5, 8, 1000, 7)
scale_tasks <- list(
  "Lloyd 1,000,000 x 8, k = 50, 20 iterations" = function(t) suppressWarnings(
    qkmeans(scale_x, scale_x[start, ], algorithm = "lloyd", iter.max = 20, threads = t)),
  "Hamerly 1,000,000 x 8, k = 50, 20 iterations" = function(t) suppressWarnings(
    qkmeans(scale_x, scale_x[start, ], algorithm = "hamerly", iter.max = 20, threads = t)),
  "k-means++ 500,000 x 8, k = 1,000" = function(t) { set.seed(1); quarvel:::kmeans_pp_rows(seed_x, 1000, threads = t) })
scale_load <- load_now()
scale <- list()
for (r in 1:3) for (name in names(scale_tasks)) for (t in c(1L, 2L, 4L, 8L)) {
  scale[[length(scale) + 1]] <- data.frame(task = name, threads = t,
                                           seconds = timed(function() scale_tasks[[name]](t)))
}
scale <- do.call(rbind, scale)
scale <- stats::aggregate(seconds ~ task + threads, scale, stats::median)
scale$speedup <- NA_real_
for (name in unique(scale$task)) {
  s <- scale$task == name
  scale$speedup[s] <- scale$seconds[s & scale$threads == 1] / scale$seconds[s]
}

fmt_s <- function(x) sprintf("%.4f", x)
table_of <- function(df) c("| case | task | default: most threads | default s | 1 thread s | default ÷ 1 thread |",
                           "|---|---|---:|---:|---:|---:|",
                           sprintf("| %s | %s | %d | %s | %s | %.2f |", df$case, df$task, df$default_threads,
                                   fmt_s(df$default_s), fmt_s(df$one_s), df$ratio))
all_rows <- rbind(quiet, busy)
report <- c("# Threads: the default against one thread, and the speed-up", "",
            sprintf("Machine: %s, nproc %d; %s; quarvel %s; %s.", sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
                    parallel::detectCores(), R.version.string,
                    system("git rev-parse --short HEAD 2>/dev/null", intern = TRUE)[1], format(Sys.time(), "%Y-%m-%d %H:%M")),
            sprintf("Default: `threads = NULL` (no option set); %d interleaved repetitions, medians, each call after 20 ms of rest.", small_reps),
            if (as.numeric(strsplit(quiet_load, " ")[[1]][1]) > 2)
              "The machine was not quiet (see the load of each part): figures provisional, to be measured again on a quiet machine.",
            sprintf("Worst default ÷ 1 thread over every case and task, both machines: %.2f (%s, %s, %s).",
                    max(all_rows$ratio), all_rows$machine[which.max(all_rows$ratio)],
                    all_rows$case[which.max(all_rows$ratio)], all_rows$task[which.max(all_rows$ratio)]),
            sprintf("Worst where the default used more than one thread: %s.",
                    if (any(all_rows$default_threads > 1)) {
                      m <- all_rows[all_rows$default_threads > 1, ]
                      sprintf("%.2f (%s, %s, %s)", max(m$ratio), m$machine[which.max(m$ratio)],
                              m$case[which.max(m$ratio)], m$task[which.max(m$ratio)])
                    } else "none did"),
            "\"default: most threads\" is the largest team any region of the default's calls ran on; where it is 1, both columns ran the same code on one thread and their ratio is the machine's noise.",
            "", sprintf("## As found (/proc/loadavg before: %s)", quiet_load), "", table_of(quiet),
            "", sprintf("## Busy: 8 background processes of shell arithmetic (/proc/loadavg with them running: %s)", busy_load), "", table_of(busy),
            "", sprintf("## Speed-up at 1, 2, 4, 8 threads (3 interleaved repetitions, medians; /proc/loadavg before: %s)", scale_load), "",
            "| task | threads | s | speed-up |", "|---|---:|---:|---:|",
            sprintf("| %s | %d | %s | %.2f |", scale$task, scale$threads, fmt_s(scale$seconds), scale$speedup))
writeLines(report, file.path(out_dir, "threads.md"))
utils::write.csv(all_rows, file.path(out_dir, "threads-small.csv"), row.names = FALSE)
cat(report, sep = "\n")
