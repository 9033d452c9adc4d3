# quarvel at several thread counts against scikit-learn's KMeans at one and at all threads.
#
#   Rscript bench/threads.R [--quick] [--threads 1,2,4,8] [--peer-threads 1,N] [--reps N]
#                           [--timeout SECONDS] [--algorithms lloyd,hamerly] [--systems REGEX]
#                           [--cases REGEX] [--name STEM] [--report-only]
#
# (or `make bench-threads`). Every system starts from the same centroids and runs with tol = 0
# to convergence (at most 1000 iterations), one fresh process per run, the runs interleaved as
# in bench/run.R. Ours: the single-threaded routines as bench/run.R runs them and, once
# qkmeans() takes `threads`, "quarvel <alg> T threads" through qkmeans(). sklearn: Lloyd and
# Elkan at one thread and at all of the machine's (--peer-threads). A multi-threaded sklearn
# run that does not converge (its sums are reduced in whatever order threads finish, so it
# may cycle) is run again capped at the one-thread run's iteration count, and said so.
#
# First (unless --no-small), in this process: the automatic thread count (threads = NULL)
# against threads = 1 on small and medium cases (iris, quakes, a Satellite-sized and a
# Letter-sized problem, k-means++ seeding, predict), the two interleaved, on a quiet machine
# and then on one made busy by 8 background processes of pure arithmetic that this script
# starts and stops (each bounded in time); then qkmeans() and k-means++ seeding at 1, 2, 4, 8
# threads. Ratios into bench/results/threads.md. --small-only stops there.
args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  i <- match(name, args)
  if (is.na(i)) default else args[i + 1]
}
int_list <- function(s) sort(unique(as.integer(strsplit(s, ",")[[1]])))
mode <- if ("--quick" %in% args) "quick" else "full"
reps <- as.integer(opt("--reps", 3))
timeout <- as.numeric(opt("--timeout", if (mode == "quick") 30 else 300))
nproc <- parallel::detectCores()
threads <- int_list(opt("--threads", "1,2,4,8"))
peer_threads <- int_list(opt("--peer-threads", paste(c(1, nproc), collapse = ",")))
algorithms <- strsplit(opt("--algorithms", "lloyd,hamerly"), ",")[[1]]
system_filter <- opt("--systems", "")
case_filter <- opt("--cases", "")
stem <- opt("--name", paste0("threads-", mode))

source(file.path("bench", "common.R"))
out_dir <- file.path("bench", "results")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
if (!("--no-small" %in% args)) source(file.path("bench", "threads_small.R"))
if ("--small-only" %in% args) quit(save = "no")

blobs <- function(n, d, k) list(kind = "blobs", n = n, d = d, k = k)
cases <- if (mode == "quick") {
  list(blobs(20000, 16, 50), blobs(100000, 8, 20), blobs(20000, 64, 50))
} else {
  list(blobs(1e5, 16, 100), blobs(1e6, 8, 20), blobs(2e5, 64, 100), blobs(1e6, 8, 50))
}
for (i in seq_along(cases)) cases[[i]]$id <- sprintf("blobs n=%s d=%d k=%d",
                                                     format(cases[[i]]$n, big.mark = ",", scientific = FALSE),
                                                     cases[[i]]$d, cases[[i]]$k)
if (nzchar(case_filter)) cases <- Filter(function(cs) grepl(case_filter, cs$id), cases)

# Within a case, a system's one-thread run comes before its multi-threaded ones (the first
# repetition runs them in this order), so that the cap of a non-converging run is known.
routines <- intersect(algorithms, quarvel_routines())
ours_threaded <- qkmeans_has_threads()
systems <- c(paste("quarvel", routines),
             if (ours_threaded) as.vector(t(outer(paste("quarvel", routines), thread_label(threads), paste))),
             if (sklearn_available()) as.vector(t(outer(c("sklearn lloyd", "sklearn elkan"), thread_label(peer_threads), paste))),
             if (faiss_available()) paste("faiss", thread_label(peer_threads)))
if (nzchar(system_filter)) systems <- grep(system_filter, systems, value = TRUE)
notes <- c(
  if (!ours_threaded) paste("quarvel's multi-threaded systems are absent: qkmeans() in this build",
                            "takes no `threads` argument; ours run single-threaded only."),
  if (!sklearn_available()) paste("scikit-learn is not available to", sklearn_python,
                                  "(bench/install_sklearn.sh): its systems are left out."),
  if (!faiss_available()) paste("faiss is not available to", sklearn_python,
                                "(bench/install_sklearn.sh): its systems are left out."))
for (n in notes) message(n)

first_line <- function(cmd) tryCatch(suppressWarnings(system(cmd, intern = TRUE))[1], error = function(e) NA)
machine <- list(
  cpu = sub(".*:\\s*", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
  r = R.version.string,
  quarvel = paste(as.character(utils::packageVersion("quarvel")), first_line("git rev-parse --short HEAD 2>/dev/null")),
  date = format(Sys.time(), "%Y-%m-%d"))

# The environment of a run: BLAS at one thread always; OpenMP at the system's count (the
# sklearn script sets its own through threadpoolctl).
run_env <- function(system, max_iter = NULL) {
  t <- system_threads(system)
  if (is.na(t)) t <- 1L
  c(sprintf("OMP_NUM_THREADS=%d", t), sprintf("OMP_THREAD_LIMIT=%d", t), "OPENBLAS_NUM_THREADS=1",
    "MKL_NUM_THREADS=1", "BLIS_NUM_THREADS=1", sprintf("RCPP_PARALLEL_NUM_THREADS=%d", t),
    if (!is.null(max_iter)) sprintf("QUARVEL_BENCH_MAX_ITER=%d", as.integer(max_iter)))
}

if ("--report-only" %in% args) {
  runs <- utils::read.csv(file.path(out_dir, paste0(stem, "-runs.csv")), stringsAsFactors = FALSE)
  systems <- unique(c(systems[systems %in% runs$system], runs$system))
  cases <- Filter(function(cs) cs$id %in% runs$case, cases)
  reps <- max(runs$rep)
  for (i in seq_along(cases)) {
    r <- runs[runs$case == cases[[i]]$id, ]
    cases[[i]]$n <- r$n[1]
    cases[[i]]$d <- r$d[1]
  }
} else {
work <- tempfile("quarvel-bench-threads-")
dir.create(work)
on.exit(unlink(work, recursive = TRUE), add = TRUE)
for (i in seq_along(cases)) {
  x <- bench_data(cases[[i]])
  centres <- bench_centres(x, cases[[i]]$k)
  file <- file.path(work, sprintf("centres-%d.csv", i))
  writeLines(apply(centres, 1, function(r) paste(sprintf("%.9g", r), collapse = ",")), file)
  cases[[i]]$rds <- file.path(work, sprintf("case-%d.rds", i))
  saveRDS(list(x = x, centres = centres, file = file), cases[[i]]$rds, compress = FALSE)
}

run_one <- function(system, cs, max_iter = NULL) {
  result <- file.path(work, "result.rds")
  unlink(result)
  status <- system2("timeout", c(timeout, "Rscript", file.path("bench", "worker.R"), shQuote(system),
                                 shQuote(cs$rds), shQuote(result)),
                    env = run_env(system, max_iter), stdout = FALSE, stderr = FALSE)
  if (status == 124) return(list(error = sprintf("timeout (> %g s)", timeout)))
  if (!file.exists(result)) return(list(error = sprintf("worker failed (status %d)", status)))
  readRDS(result)
}
field <- function(r, name, default = NA) if (is.null(r[[name]])) default else r[[name]]

runs <- list()
dropped <- character(0)
caps <- list()         # "case|system" -> the iteration cap of a multi-threaded sklearn run
one_thread <- list()   # "case|sklearn <alg>" (or "quarvel lloyd") -> converged one-thread iteration count
message(sprintf("%s mode: %d cases x %d systems x %d repetitions, timeout %g s", mode, length(cases),
                length(systems), reps, timeout))
for (rep in seq_len(reps)) {
  order <- systems[(seq_along(systems) + rep - 2) %% length(systems) + 1]
  for (cs in cases) {
    for (system in order) {
      key <- paste(cs$id, system, sep = "|")
      if (key %in% dropped) next
      peer <- sub(" [0-9]+ threads?$", "", system)
      t <- system_threads(system)
      # The machine's 1-minute load before the run: threads wait on one another when the
      # cores are busy with other work, and the table is read in that light.
      load <- as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1])
      # faiss has no convergence test: it runs as many iterations as our Lloyd took on one
      # thread from the same start (the exact-arithmetic Lloyd's count, which every one of our
      # systems shares), so its time is for the same work.
      if (startsWith(system, "faiss")) {
        caps[[key]] <- one_thread[[paste(cs$id, "quarvel lloyd", sep = "|")]]
        if (is.null(caps[[key]])) next
      }
      r <- run_one(system, cs, caps[[key]])
      if (identical(system, "quarvel lloyd 1 thread") && is.null(r$error) && is.null(r$note))
        one_thread[[paste(cs$id, "quarvel lloyd", sep = "|")]] <- r$iterations
      if (startsWith(system, "sklearn") && is.null(r$error)) {
        if (identical(t, 1L) && is.null(r$note)) one_thread[[paste(cs$id, peer, sep = "|")]] <- r$iterations
        base <- one_thread[[paste(cs$id, peer, sep = "|")]]
        if (!is.na(t) && t > 1 && is.null(caps[[key]]) && identical(r$note, "not converged") && !is.null(base)) {
          caps[[key]] <- base
          r <- run_one(system, cs, base)
        }
        if (!is.null(caps[[key]]) && is.null(r$error))
          r$note <- sprintf("capped at the 1-thread iteration count (%d): did not converge in %d",
                            caps[[key]], bench_max_iter)
      }
      if (!is.null(r$error)) dropped <- c(dropped, key)
      message(sprintf("[%d/%d] %-28s %-26s %s", rep, reps, cs$id, system,
                      if (is.null(r$error)) sprintf("%.3f s, %s iterations", r$seconds, r$iterations) else r$error))
      runs[[length(runs) + 1]] <- data.frame(
        rep = rep, case = cs$id, n = cs$n, d = cs$d, k = cs$k, system = system, load = load,
        threads = if (is.na(t)) 1L else t, threads_used = field(r, "threads_used"),
        seconds = field(r, "seconds"), iterations = as.numeric(field(r, "iterations")),
        inertia = field(r, "inertia"), blas = field(r, "blas"), blas_kernel = field(r, "blas_kernel"),
        sklearn = field(r, "sklearn"), dtype = field(r, "dtype"),
        note = field(r, "note"), error = field(r, "error"), stringsAsFactors = FALSE)
    }
  }
}
runs <- do.call(rbind, runs)
utils::write.csv(runs, file.path(out_dir, paste0(stem, "-runs.csv")), row.names = FALSE)
}

# Medians per case and system; the ratios are the report's point.
summary <- do.call(rbind, lapply(split(runs, list(runs$case, runs$system), drop = TRUE), function(r) {
  ok <- is.na(r$error)
  data.frame(case = r$case[1], n = r$n[1], d = r$d[1], k = r$k[1], system = r$system[1],
             threads = r$threads[1], threads_used = r$threads_used[1], reps = sum(ok),
             seconds = if (all(ok)) stats::median(r$seconds) else NA_real_,
             iterations = r$iterations[ok][1],
             note = if (any(!is.na(r$note))) r$note[!is.na(r$note)][1] else NA_character_,
             error = if (all(ok)) NA_character_ else r$error[!ok][1], stringsAsFactors = FALSE)
}))
case_order <- vapply(cases, `[[`, "", "id")
summary <- summary[order(match(summary$case, case_order), match(summary$system, systems)), ]
all_peer <- max(peer_threads)
summary$vs_sklearn <- summary$vs_faiss <- summary$speedup <- NA_real_
summary$vs_sklearn_name <- NA_character_
for (id in case_order) {
  s <- summary$case == id
  # The fastest sklearn at all threads that converged (or was capped to the one-thread count).
  top <- s & startsWith(summary$system, "sklearn") & summary$threads == all_peer & !is.na(summary$seconds) &
    (is.na(summary$note) | grepl("^capped", summary$note))
  if (any(top)) {
    best <- which(top)[which.min(summary$seconds[top])]
    summary$vs_sklearn[s] <- summary$seconds[s] / summary$seconds[best]
    summary$vs_sklearn_name[s] <- summary$system[best]
  }
  fast <- s & startsWith(summary$system, "faiss") & summary$threads == all_peer & !is.na(summary$seconds)
  if (any(fast)) summary$vs_faiss[s] <- summary$seconds[s] / min(summary$seconds[fast])
  # Speed-up: the same system's one-thread time over this one's.
  for (j in which(s & !is.na(system_threads(summary$system)))) {
    one <- s & summary$system == sub("[0-9]+ threads?$", "1 thread", summary$system[j])
    if (any(one)) summary$speedup[j] <- summary$seconds[one] / summary$seconds[j]
  }
}
utils::write.csv(summary, file.path(out_dir, paste0(stem, ".csv")), row.names = FALSE)

fmt <- function(x, digits = 3) ifelse(is.na(x), "—", formatC(x, digits = digits, format = "fg", flag = "#"))
fmt_ratio <- function(x) ifelse(is.na(x), "—", sprintf("%.2f", x))
peer_runs <- runs[startsWith(runs$system, "sklearn") & is.na(runs$error), ]
peer_line <- if (nrow(peer_runs)) sprintf("scikit-learn %s on %s data, BLAS %s, kernel %s (OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset for it).",
                                          peer_runs$sklearn[1], peer_runs$dtype[1], peer_runs$blas[1],
                                          paste(unique(stats::na.omit(peer_runs$blas_kernel)), collapse = ", ")) else
  "scikit-learn: not run."
faiss_runs <- runs[startsWith(runs$system, "faiss") & is.na(runs$error), ]
faiss_line <- if (nrow(faiss_runs)) sprintf(paste("%s (Debian's python3-faiss, CPU build) on float32 data with Debian's OpenMP OpenBLAS (%s),",
                                                  "max_points_per_centroid above n so it trains on every point; it runs a fixed number",
                                                  "of iterations: our Lloyd's one-thread count on the case."),
                                            faiss_runs$sklearn[1], faiss_runs$blas[1]) else "faiss: not run."
report <- c(sprintf("# quarvel thread-count benchmark (%s mode)", mode), "",
            sprintf("Machine: %s, nproc %d; %s; quarvel %s; %s.", machine$cpu, nproc, machine$r,
                    machine$quarvel, machine$date),
            peer_line, faiss_line,
            sprintf(paste("%d repetition%s, interleaved; same starting centroids; tol = 0, to convergence, at most",
                          "%d iterations; timeout %g s per run. Median seconds of the clustering call alone",
                          "(sklearn: of fit(), timed in Python, BLAS held at one thread, OpenMP threads set",
                          "with threadpoolctl; \"sklearn used\" is the count its own helper reported)."),
                    reps, if (reps == 1) "" else "s", bench_max_iter, timeout),
            if (!is.null(runs$load)) sprintf(paste("1-minute load average before the runs: %.1f to %.1f (median %.1f)",
                                                   "on %d cores; above a few, multi-threaded times suffer."),
                                             min(runs$load), max(runs$load), stats::median(runs$load), nproc),
            "", "÷ sklearn: the system's time over the fastest sklearn at all threads (named per case);",
            "÷ faiss: the system's time over faiss's at all threads (the same iteration count);",
            "speed-up: the same system's one-thread time over its time at T threads.",
            if (length(notes)) c("", paste("Note:", notes)))
for (id in case_order) {
  s <- summary[summary$case == id, ]
  report <- c(report, "", sprintf("### %s", id), "",
              sprintf("÷ sklearn against %s.", if (any(!is.na(s$vs_sklearn_name))) s$vs_sklearn_name[!is.na(s$vs_sklearn_name)][1] else "— (no sklearn run at all threads)"), "",
              "| system | threads | peer used | median s | iterations | ms / iteration | ÷ sklearn | ÷ faiss | speed-up | note |",
              "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
  for (j in seq_len(nrow(s))) {
    r <- s[j, ]
    report <- c(report, sprintf("| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |", r$system, r$threads,
                                if (is.na(r$threads_used)) "" else r$threads_used,
                                if (is.na(r$error)) fmt(r$seconds) else r$error,
                                if (is.na(r$iterations)) "—" else format(r$iterations, big.mark = ","),
                                fmt(1000 * r$seconds / pmax(r$iterations, 1)), fmt_ratio(r$vs_sklearn), fmt_ratio(r$vs_faiss),
                                fmt_ratio(r$speedup), if (is.na(r$note)) "" else r$note))
  }
}
writeLines(report, file.path(out_dir, paste0(stem, ".md")))
cat(report, sep = "\n")
message("Written: ", paste(file.path(out_dir, paste0(stem, c(".md", ".csv", "-runs.csv"))), collapse = ", "))
