# quarvel against the k-means R users would otherwise pick.
#
#   Rscript bench/run.R [--quick] [--reps N] [--timeout SECONDS] [--systems REGEX] [--cases REGEX]
#                       [--name STEM] [--baseline LIB] [--report-only]
#
# --report-only rewrites the tables and the plot from bench/results/<stem>-runs.csv.
#
# --baseline LIB adds the routines of another quarvel build, installed in the library LIB,
# as "baseline <routine>", interleaved with the rest: a before/after comparison that holds on
# a busy machine.
# (or `make bench` / `make bench-quick`). Every system runs single-threaded, from the same
# starting centroids, to convergence (at most 1000 iterations), each run in a fresh R process.
# The runs are interleaved: every repetition visits every case and, within it, every system
# (in an order that rotates from one repetition to the next), so that a machine that slows
# down for a while slows all systems alike and the ratios hold. Results go to bench/results/.
args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  i <- match(name, args)
  if (is.na(i)) default else args[i + 1]
}
mode <- if ("--quick" %in% args) "quick" else "full"
reps <- as.integer(opt("--reps", 3))
timeout <- as.numeric(opt("--timeout", if (mode == "quick") 20 else 120))
system_filter <- opt("--systems", "")
case_filter <- opt("--cases", "")
stem <- opt("--name", mode)   # results are written to bench/results/<stem>.{md,csv,png}

source(file.path("bench", "common.R"))
out_dir <- file.path("bench", "results")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

baseline <- opt("--baseline", "")
systems <- names(bench_systems())
if (nzchar(baseline)) {
  baseline <- normalizePath(baseline)
  exports <- readLines(file.path(baseline, "quarvel", "NAMESPACE"))
  base_routines <- sub("^export\\(cpp_(.+)_kmeans\\)$", "\\1", grep("^export\\(cpp_.+_kmeans\\)$", exports, value = TRUE))
  systems <- c(paste("baseline", base_routines), systems)
}
if (nzchar(system_filter)) systems <- grep(system_filter, systems, value = TRUE)
cases <- bench_cases(mode)
if (nzchar(case_filter)) cases <- Filter(function(cs) grepl(case_filter, cs$id), cases)
if (!requireNamespace("mlbench", quietly = TRUE)) {
  message("mlbench is not installed (bench/install_deps.R): its data sets are left out")
  cases <- Filter(function(cs) cs$kind != "mlbench", cases)
}
if (!any(startsWith(systems, "ClusterR"))) message("ClusterR is not installed: its systems are left out")

first_line <- function(cmd) tryCatch(suppressWarnings(system(cmd, intern = TRUE))[1], error = function(e) NA)
machine <- list(
  cpu = sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
  nproc = parallel::detectCores(),
  r = R.version.string,
  quarvel = paste(as.character(utils::packageVersion("quarvel")),
                  first_line("git rev-parse --short HEAD 2>/dev/null")),
  clusterr = if (requireNamespace("ClusterR", quietly = TRUE)) as.character(utils::packageVersion("ClusterR")) else "not installed",
  sklearn = if (sklearn_available()) paste(first_line(paste(sklearn_python, "-c 'import sklearn; print(sklearn.__version__)'")),
                                             "on", sklearn_dtype(), "data") else "not installed",
  date = format(Sys.time(), "%Y-%m-%d")
)

report_only <- "--report-only" %in% args
if (report_only) {
  runs <- utils::read.csv(file.path(out_dir, paste0(stem, "-runs.csv")), stringsAsFactors = FALSE)
  if (!"note" %in% names(runs)) runs$note <- NA_character_
  systems <- unique(c(systems[systems %in% runs$system], runs$system))
  cases <- Filter(function(cs) cs$id %in% runs$case, cases)
  reps <- max(runs$rep)
} else {
# Data and starting centroids of every case, prepared once.
work <- tempfile("quarvel-bench-")
dir.create(work)
on.exit(unlink(work, recursive = TRUE), add = TRUE)
for (i in seq_along(cases)) {
  x <- bench_data(cases[[i]])
  centres <- bench_centres(x, cases[[i]]$k)
  file <- file.path(work, sprintf("centres-%d.csv", i))
  writeLines(apply(centres, 1, function(r) paste(sprintf("%.9g", r), collapse = ",")), file)
  cases[[i]]$rds <- file.path(work, sprintf("case-%d.rds", i))
  cases[[i]]$n <- nrow(x)
  cases[[i]]$d <- ncol(x)
  saveRDS(list(x = x, centres = centres, file = file), cases[[i]]$rds, compress = FALSE)
}

single_thread <- c("OMP_NUM_THREADS=1", "OMP_THREAD_LIMIT=1", "OPENBLAS_NUM_THREADS=1",
                   "MKL_NUM_THREADS=1", "BLIS_NUM_THREADS=1", "RCPP_PARALLEL_NUM_THREADS=1")
# Memory is measured in a run of its own (the first repetition's extra run), with malloc set
# to hand freed memory back and to map every large block afresh: otherwise a call that
# reuses memory the process freed earlier would show no growth. Those settings slow some
# allocators, so the timed runs go without them.
fresh_memory <- c("MALLOC_MMAP_THRESHOLD_=65536", "MALLOC_TRIM_THRESHOLD_=0", "MALLOC_TOP_PAD_=0")
run_one <- function(system, cs, memory = FALSE) {
  result <- file.path(work, "result.rds")
  unlink(result)
  status <- system2("timeout", c(timeout, "Rscript", file.path("bench", "worker.R"), shQuote(system),
                                 shQuote(cs$rds), shQuote(result), if (nzchar(baseline)) shQuote(baseline)),
                    env = c(single_thread, if (memory) fresh_memory), stdout = FALSE, stderr = FALSE)
  if (status == 124) return(list(error = sprintf("timeout (> %g s)", timeout)))
  if (!file.exists(result)) return(list(error = sprintf("worker failed (status %d)", status)))
  readRDS(result)
}

runs <- list()
dropped <- character(0)   # "case|system" pairs that failed or timed out: not run again
peaks <- list()           # "case|system" -> extra peak MiB of its memory run
message(sprintf("%s mode: %d cases x %d systems x %d repetitions, timeout %g s", mode, length(cases),
                length(systems), reps, timeout))
for (rep in seq_len(reps)) {
  order <- systems[(seq_along(systems) + rep - 2) %% length(systems) + 1]
  for (cs in cases) {
    for (system in order) {
      key <- paste(cs$id, system, sep = "|")
      if (key %in% dropped) next
      r <- run_one(system, cs)
      if (!is.null(r$error)) dropped <- c(dropped, key)
      if (rep == 1 && is.null(r$error)) {
        m <- run_one(system, cs, memory = TRUE)
        peaks[[key]] <- if (is.null(m$error)) m$extra_peak_mib else NA_real_
      }
      message(sprintf("[%d/%d] %-32s %-22s %s", rep, reps, cs$id, system,
                      if (is.null(r$error)) sprintf("%.3f s, %s iterations", r$seconds, r$iterations) else r$error))
      runs[[length(runs) + 1]] <- data.frame(
        rep = rep, case = cs$id, n = cs$n, d = cs$d, k = cs$k, system = system,
        seconds = if (is.null(r$seconds)) NA_real_ else r$seconds,
        iterations = if (is.null(r$iterations)) NA_real_ else as.numeric(r$iterations),
        distances = if (is.null(r$distances)) NA_real_ else r$distances,
        extra_peak_mib = if (is.null(peaks[[key]])) NA_real_ else peaks[[key]],
        note = if (is.null(r$note)) NA_character_ else r$note,
        error = if (is.null(r$error)) NA_character_ else r$error, stringsAsFactors = FALSE)
    }
  }
}
runs <- do.call(rbind, runs)
utils::write.csv(runs, file.path(out_dir, paste0(stem, "-runs.csv")), row.names = FALSE)
}

# Medians per case and system; a system that failed once is reported by its error.
summary <- do.call(rbind, lapply(split(runs, list(runs$case, runs$system), drop = TRUE), function(r) {
  ok <- is.na(r$error)
  data.frame(case = r$case[1], n = r$n[1], d = r$d[1], k = r$k[1], system = r$system[1],
             reps = sum(ok), seconds = if (all(ok)) stats::median(r$seconds) else NA_real_,
             iterations = r$iterations[1], distances = r$distances[1],
             extra_peak_mib = r$extra_peak_mib[1],
             note = if (any(!is.na(r$note))) r$note[!is.na(r$note)][1] else NA_character_,
             error = if (all(ok)) NA_character_ else r$error[!ok][1], stringsAsFactors = FALSE)
}))
case_order <- vapply(cases, `[[`, "", "id")
summary <- summary[order(match(summary$case, case_order), match(summary$system, systems)), ]
summary$vs_peer <- summary$vs_lloyd <- summary$vs_budget <- NA_real_
for (id in case_order) {
  s <- summary$case == id
  # A peer that stopped before converging did not do the same job: it is not the fastest.
  peers <- summary$seconds[s & !is_quarvel(summary$system) & is.na(summary$note)]
  best_peer <- if (any(!is.na(peers))) min(peers, na.rm = TRUE) else NA_real_
  lloyd <- summary$seconds[s & summary$system == "quarvel lloyd"]
  summary$vs_peer[s] <- summary$seconds[s] / best_peer
  if (length(lloyd)) summary$vs_lloyd[s] <- summary$seconds[s] / lloyd
  # A routine's distance budget: its distance count at our Lloyd's cost per distance on the
  # same case. Above 1, time goes to bookkeeping (bounds, lists, sorting) or dearer distances.
  lloyd_distances <- summary$distances[s & summary$system == "quarvel lloyd"]
  if (length(lloyd) && length(lloyd_distances) && isTRUE(lloyd_distances > 0))
    summary$vs_budget[s] <- summary$seconds[s] / (summary$distances[s] * lloyd / lloyd_distances)
}
utils::write.csv(summary, file.path(out_dir, paste0(stem, ".csv")), row.names = FALSE)

fmt <- function(x, digits = 3) ifelse(is.na(x), "—", formatC(x, digits = digits, format = "fg", flag = "#"))
fmt_int <- function(x) ifelse(is.na(x), "—", format(x, big.mark = ",", scientific = FALSE, trim = TRUE))
fmt_ratio <- function(x) ifelse(is.na(x), "—", sprintf("%.2f", x))

machine_lines <- c(
  sprintf("Machine: %s, nproc %d; %s; quarvel %s; ClusterR %s; scikit-learn %s; %s.", machine$cpu, machine$nproc,
          machine$r, machine$quarvel, machine$clusterr, machine$sklearn, machine$date),
  sprintf(paste("Mode %s: %d repetitions, interleaved; single-threaded; same starting centroids;",
                "to convergence, at most %d iterations; timeout %g s per run."),
          mode, reps, bench_max_iter, timeout))

# Headline: per case, our Lloyd, our fastest routine and the fastest peer.
headline <- c("| case | quarvel lloyd (s) | fastest quarvel (s) | fastest peer (s) | lloyd ÷ fastest peer | fastest quarvel ÷ fastest peer |",
              "|---|---:|---|---|---:|---:|")
for (id in case_order) {
  s <- summary[summary$case == id & !is.na(summary$seconds), ]
  q <- s[is_quarvel(s$system), ]
  p <- s[!is_quarvel(s$system) & is.na(s$note), ]
  lloyd <- s$seconds[s$system == "quarvel lloyd"]
  bq <- q[which.min(q$seconds), ]
  bp <- p[which.min(p$seconds), ]
  headline <- c(headline, sprintf("| %s | %s | %s | %s | %s | %s |", id,
                                  if (length(lloyd)) fmt(lloyd) else "—",
                                  if (nrow(bq)) sprintf("%s %s", sub("quarvel ", "", bq$system), fmt(bq$seconds)) else "—",
                                  if (nrow(bp)) sprintf("%s %s", bp$system, fmt(bp$seconds)) else "—",
                                  if (length(lloyd) && nrow(bp)) fmt_ratio(lloyd / bp$seconds) else "—",
                                  if (nrow(bq) && nrow(bp)) fmt_ratio(bq$seconds / bp$seconds) else "—"))
}

details <- character(0)
for (id in case_order) {
  s <- summary[summary$case == id, ]
  details <- c(details, "", sprintf("### %s (%s x %d)", id, fmt_int(s$n[1]), s$d[1]), "",
               "| system | median s | iterations | ms / iteration | distances | extra peak MiB | ÷ fastest peer | ÷ quarvel lloyd | ÷ distance budget | note |",
               "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
  for (j in seq_len(nrow(s))) {
    r <- s[j, ]
    details <- c(details, sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |", r$system,
                                  if (is.na(r$error)) fmt(r$seconds) else r$error, fmt_int(r$iterations),
                                  fmt(1000 * r$seconds / pmax(r$iterations, 1)), fmt_int(r$distances),
                                  ifelse(is.na(r$extra_peak_mib), "—", sprintf("%.1f", r$extra_peak_mib)), fmt_ratio(r$vs_peer), fmt_ratio(r$vs_lloyd),
                                  fmt_ratio(r$vs_budget),
                                  if (is.na(r$note)) "" else r$note))
  }
}
report <- c(sprintf("# quarvel benchmark (%s mode)", mode), "", machine_lines, "", "## Headline", "", headline,
            "", "## Details",
            "", paste("Median wall-clock seconds of the clustering call alone (data loaded, package attached).",
                      "Iterations and distance counts as each system reports them (— where it reports none;",
                      "ClusterR's are counted from its progress lines). Extra peak MiB: the highest resident",
                      "size during the call (VmHWM, reset just before it) minus the resident size before it,",
                      "that is the memory the call needed beyond its input, measured once per case and system",
                      "in a fresh R process of its own whose malloc returns freed memory and maps large",
                      "blocks afresh (so that reused memory is not missed); that run is not timed.",
                      "A run that stopped before converging is noted and is not counted as the fastest peer.",
                      "÷ distance budget: the routine's time divided by its distance count times our Lloyd's",
                      "time per distance on the same case; what exceeds 1 is bookkeeping (bounds, lists,",
                      "sorting, gathering points) or distances dearer than Lloyd's blocked ones."),
            details)
writeLines(report, file.path(out_dir, paste0(stem, ".md")))

# One row per case, seconds on a log scale, one symbol per system.
png(file.path(out_dir, paste0(stem, ".png")), width = 1100, height = 120 + 55 * length(case_order), res = 110)
op <- par(mar = c(4, 15, 2, 12))
ok <- summary[!is.na(summary$seconds), ]
cols <- setNames(grDevices::hcl.colors(length(systems), "Dark 3"), systems)
pchs <- setNames(ifelse(is_quarvel(systems), 19, 4), systems)
plot(NA, xlim = range(ok$seconds), ylim = c(0.5, length(case_order) + 0.5), log = "x", yaxt = "n",
     xlab = "median seconds (log scale)", ylab = "", main = sprintf("quarvel benchmark, %s mode", mode))
axis(2, at = rev(seq_along(case_order)), labels = case_order, las = 1, cex.axis = 0.8)
abline(h = seq_along(case_order), col = "grey90")
y <- length(case_order) + 1 - match(ok$case, case_order)
points(ok$seconds, y, col = cols[ok$system], pch = pchs[ok$system], cex = 1.3)
legend(x = 10^(par("usr")[2]), y = par("usr")[4], legend = systems, col = cols, pch = pchs, cex = 0.7,
       bty = "n", xpd = NA)
par(op)
invisible(dev.off())

cat(machine_lines, "", headline, sep = "\n")
message("Written: ", paste(file.path(out_dir, paste0(stem, c(".md", ".csv", "-runs.csv", ".png"))), collapse = ", "))
