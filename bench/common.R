# Shared by bench/run.R and bench/worker.R: the benchmark cases and the systems compared.

# Every case: a data set and k. Starting centroids are k distinct rows of the data drawn
# under a fixed seed, rounded to float, and given to every system alike.
bench_cases <- function(mode) {
  blobs <- function(n, d, k) list(kind = "blobs", n = n, d = d, k = k)
  uniform <- function(n, d, k) list(kind = "uniform", n = n, d = d, k = k)
  real <- function(name, k) list(kind = "mlbench", name = name, k = k)
  cases <- if (mode == "quick") {
    list(blobs(20000, 2, 20), blobs(20000, 16, 50), blobs(10000, 64, 100), blobs(50000, 8, 200),
         uniform(10000, 8, 50), real("LetterRecognition", 26), real("Satellite", 20))
  } else {
    list(blobs(1e5, 2, 20), blobs(1e5, 2, 1000), blobs(1e5, 16, 100), blobs(2e5, 64, 200),
         blobs(1e6, 8, 50), uniform(1e5, 8, 100), real("LetterRecognition", 26),
         real("LetterRecognition", 260), real("Satellite", 20))
  }
  for (i in seq_along(cases)) {
    cs <- cases[[i]]
    cases[[i]]$id <- if (cs$kind == "mlbench") sprintf("%s k=%d", cs$name, cs$k) else
      sprintf("%s n=%s d=%d k=%d", cs$kind, format(cs$n, big.mark = ",", scientific = FALSE), cs$d, cs$k)
  }
  cases
}

# Data of a case, doubles as R users hold them. Blobs: k Gaussian clusters of unit spread
# around centres drawn uniformly from [-10, 10]^d; uniform: no structure at all.
bench_data <- function(cs) {
  set.seed(42, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
  if (cs$kind == "blobs") {
    centres <- matrix(runif(cs$k * cs$d, -10, 10), cs$k, cs$d)
    x <- centres[sample.int(cs$k, cs$n, replace = TRUE), , drop = FALSE] + matrix(rnorm(cs$n * cs$d), cs$n, cs$d)
  } else if (cs$kind == "uniform") {
    x <- matrix(runif(cs$n * cs$d), cs$n, cs$d)
  } else {
    env <- new.env()
    utils::data(list = cs$name, package = "mlbench", envir = env)
    df <- env[[cs$name]]
    x <- as.matrix(df[, vapply(df, is.numeric, logical(1))])
  }
  storage.mode(x) <- "double"
  dimnames(x) <- NULL
  x
}

f32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4, n = length(x))

# k distinct rows (stats::kmeans refuses repeated centres), as floats so that every system,
# quarvel included, starts from exactly the same values.
bench_centres <- function(x, k) {
  set.seed(7, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
  candidates <- which(!duplicated(x))
  rows <- candidates[sample.int(length(candidates), k)]
  matrix(f32(x[rows, , drop = FALSE]), k, ncol(x))
}

# The thread-count driver lowers it for one run through the environment (bench/threads.R).
bench_max_iter <- as.integer(Sys.getenv("QUARVEL_BENCH_MAX_ITER", "1000"))

# The systems: every registered quarvel routine (found by name, so a new routine joins the
# benchmark by being registered) and the peers R users would otherwise pick. Each takes the
# data, the starting centres and the path of the same centres as a centroid file, runs to
# convergence and returns its iteration count and, where known, its distance count.
quarvel_routines <- function() {
  if (!requireNamespace("quarvel", quietly = TRUE)) return(character(0))
  sub("^cpp_(.+)_kmeans$", "\\1", ls(asNamespace("quarvel"), pattern = "^cpp_.+_kmeans$"))
}

# With `threads` (a vector of thread counts) the multi-threaded systems are added as well,
# named "<system> T threads".
bench_systems <- function(label = "quarvel", peers = TRUE, threads = NULL) {
  systems <- list()
  for (r in quarvel_routines()) {
    systems[[paste0(label, " ", r)]] <- local({
      fun <- get(paste0("cpp_", r, "_kmeans"), envir = asNamespace("quarvel"))
      function(x, centres, file) {
        out <- utils::capture.output(fit <- fun(x, nrow(centres), 0, bench_max_iter, file, 0L, FALSE))
        list(iterations = fit$iterations, distances = fit$distance_calculations,
             # Ball k-means prints no convergence message: it converged when it stopped early.
             note = if (!any(grepl("^Convergence at iteration", out)) &&
                        fit$iterations >= bench_max_iter) "not converged")
      }
    })
  }
  if (!peers) return(systems)
  systems <- c(systems, quarvel_thread_systems(threads))
  for (alg in c("Lloyd", "Hartigan-Wong")) {
    systems[[paste0("stats ", alg)]] <- local({
      a <- alg
      function(x, centres, file) {
        fit <- suppressWarnings(stats::kmeans(x, centres, iter.max = bench_max_iter, algorithm = a))
        # ifault 2: no convergence within iter.max; 4: Hartigan-Wong gave up (Quick-TRANSfer
        # steps exceeded), leaving a partition that is not a local optimum.
        list(iterations = fit$iter, distances = NA_real_,
             note = if (!is.null(fit$ifault) && fit$ifault != 0) sprintf("stopped early (ifault %d)", fit$ifault))
      }
    })
  }
  if (requireNamespace("ClusterR", quietly = TRUE)) {
    # Iterations are counted from the progress lines; printing one line per iteration costs
    # nothing next to an iteration's work. A tolerance of 1e-12 on the squared centroid
    # movement stops only when the centroids stand still, as the other systems do.
    systems[["ClusterR KMeans_rcpp"]] <- function(x, centres, file) {
      out <- utils::capture.output(ClusterR::KMeans_rcpp(x, nrow(centres), num_init = 1,
                                                         max_iters = bench_max_iter, CENTROIDS = centres,
                                                         tol = 1e-12, verbose = TRUE))
      iterations <- sum(grepl("^iteration:", out))
      list(iterations = iterations, distances = NA_real_,
           note = if (iterations >= bench_max_iter) "not converged")
    }
    systems[["ClusterR KMeans_arma"]] <- function(x, centres, file) {
      out <- utils::capture.output(ClusterR::KMeans_arma(x, nrow(centres), n_iter = bench_max_iter,
                                                         seed_mode = "keep_existing", CENTROIDS = centres,
                                                         verbose = TRUE))
      iterations <- sum(grepl("iteration:", out))
      list(iterations = iterations, distances = NA_real_,
           note = if (iterations >= bench_max_iter) "not converged")
    }
  }
  c(systems, sklearn_systems(if (is.null(threads)) 1L else threads, suffix = !is.null(threads)),
    if (!is.null(threads)) faiss_systems(threads))
}

# A quarvel build kept for comparison ("--baseline LIB") is one of ours, not a peer.
is_quarvel <- function(system) startsWith(system, "quarvel ") | startsWith(system, "baseline ")

thread_label <- function(threads) sprintf("%d thread%s", threads, ifelse(threads == 1, "", "s"))
# The thread count a system name ends with ("... 4 threads"), NA for a single-threaded one.
system_threads <- function(system) {
  m <- regmatches(system, regexec(" ([0-9]+) threads?$", system))
  vapply(m, function(v) if (length(v)) as.integer(v[2]) else NA_integer_, integer(1))
}

# Our routines at several thread counts, through the front door: only once qkmeans() takes
# a `threads` argument (the low-level cpp_*_kmeans() stay single-threaded).
qkmeans_has_threads <- function() {
  requireNamespace("quarvel", quietly = TRUE) && "threads" %in% names(formals(quarvel::qkmeans))
}
quarvel_thread_systems <- function(threads) {
  systems <- list()
  if (is.null(threads) || !qkmeans_has_threads()) return(systems)
  for (r in quarvel_routines()) for (t in threads) {
    systems[[paste("quarvel", r, thread_label(t))]] <- local({
      alg <- r
      n_threads <- t
      function(x, centres, file) {
        fit <- suppressWarnings(quarvel::qkmeans(x, init = centres, algorithm = alg, tol = 0,
                                                 max_iter = bench_max_iter, threads = n_threads))
        list(iterations = fit$iter, distances = fit$distance_calculations,
             note = if (!isTRUE(fit$converged)) "not converged")
      }
    })
  }
  systems
}

# scikit-learn's KMeans, run by Debian's /usr/bin/python3 (the python3 on PATH may be another
# that does not see Debian's python3-sklearn), with the private OpenBLAS of
# bench/install_sklearn.sh when it is there.
sklearn_python <- "/usr/bin/python3"
# A private OpenBLAS build of bench/install_sklearn.sh ("openblas-pthread" or
# "openblas-openmp"), or "" when it is not there.
private_openblas <- function(build) {
  dir <- Sys.getenv("BENCH_OPENBLAS", file.path(".rlib-bench", "openblas"))
  lib <- file.path(dir, "usr", "lib", "x86_64-linux-gnu", build)
  if (file.exists(file.path(lib, "libblas.so.3"))) normalizePath(lib) else ""
}
sklearn_openblas <- function() private_openblas("openblas-pthread")
# Whether Debian's python3 can import `modules` (asked once per set).
python_can_import <- local({
  known <- list()
  function(modules) {
    if (is.null(known[[modules]]))
      known[[modules]] <<- file.exists(sklearn_python) && requireNamespace("jsonlite", quietly = TRUE) &&
        suppressWarnings(system2(sklearn_python, c("-c", shQuote(paste("import", modules))),
                                 stdout = FALSE, stderr = FALSE)) == 0
    known[[modules]]
  }
})
sklearn_available <- function() python_can_import("sklearn, threadpoolctl")
# sklearn computes in the precision of the data it is given: float32 by default, as quarvel
# does; QUARVEL_BENCH_SKLEARN_DTYPE=float64 gives it the doubles R holds.
sklearn_dtype <- function() Sys.getenv("QUARVEL_BENCH_SKLEARN_DTYPE", "float32")

# A Python peer's run in a process of its own: x and the centres go to it as files of
# doubles, it prints one JSON object whose time is the fit's alone (data loaded and thread
# pools set up first). The machine's OpenBLAS settings are not the peer's: it picks its own
# kernel; `lib` puts a private BLAS ahead of the system's for that process alone.
python_peer <- function(script, x, centres, args, lib = "") {
  dir <- tempfile("quarvel-peer-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  data <- file.path(dir, "x.bin")
  init <- file.path(dir, "centres.bin")
  writeBin(as.double(t(x)), data, size = 8, endian = "little")
  writeBin(as.double(t(centres)), init, size = 8, endian = "little")
  env <- c("-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE", "-u", "OMP_THREAD_LIMIT",
           "-u", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS=1",
           if (nzchar(lib)) paste0("LD_LIBRARY_PATH=", shQuote(lib)))
  out <- suppressWarnings(system2("env", c(env, sklearn_python, file.path("bench", script), shQuote(data),
                                           shQuote(init), nrow(x), ncol(x), nrow(centres), args),
                                  stdout = TRUE, stderr = FALSE))
  json <- grep("^\\{", out, value = TRUE)
  if (!length(json)) stop(script, " failed: ", paste(out, collapse = " "))
  jsonlite::fromJSON(json[length(json)])
}

# One sklearn fit; thread counts are set inside its script through threadpoolctl, BLAS at one
# thread.
sklearn_fit <- function(x, centres, algorithm, threads, max_iter = bench_max_iter) {
  r <- python_peer("sklearn_peer.py", x, centres, c(algorithm, max_iter, threads, sklearn_dtype()),
                   sklearn_openblas())
  notes <- c(if (r$n_iter >= max_iter) "not converged",
             if (!is.null(r$threads) && r$threads != threads) sprintf("sklearn ran %d threads", r$threads))
  list(iterations = r$n_iter, distances = NA_real_, note = if (length(notes)) paste(notes, collapse = "; "),
       fit_seconds = r$seconds, peer_peak_mib = r$extra_peak_mib, inertia = r$inertia,
       threads_used = if (is.null(r$threads)) NA_integer_ else r$threads,
       blas = r$blas, blas_kernel = if (is.null(r$blas_kernel)) NA_character_ else r$blas_kernel,
       sklearn = r$sklearn, dtype = r$dtype)
}

# faiss (Debian's python3-faiss, bench/install_sklearn.sh) with Debian's OpenMP OpenBLAS
# unpacked beside the sklearn peer's. It runs a fixed number of iterations (no convergence
# test), so it is given the iteration count of the run it is set against.
faiss_openblas <- function() private_openblas("openblas-openmp")
faiss_available <- function() python_can_import("faiss")
faiss_fit <- function(x, centres, threads, iterations) {
  r <- python_peer("faiss_peer.py", x, centres, c(iterations, threads), faiss_openblas())
  list(iterations = r$n_iter, distances = NA_real_, note = "fixed iterations",
       fit_seconds = r$seconds, inertia = r$inertia, threads_used = r$threads, blas = r$blas,
       blas_kernel = NA_character_, sklearn = paste("faiss", r$faiss), dtype = r$dtype)
}
# "faiss 8 threads": run for QUARVEL_BENCH_MAX_ITER iterations (the caller sets it to the
# iteration count of the run faiss is compared with).
faiss_systems <- function(threads) {
  systems <- list()
  if (!faiss_available()) return(systems)
  for (t in threads) systems[[paste("faiss", thread_label(t))]] <- local({
    n_threads <- t
    function(x, centres, file) faiss_fit(x, centres, n_threads, bench_max_iter)
  })
  systems
}

# "sklearn lloyd" and "sklearn elkan" (one thread) in the single-threaded benchmark; with
# `suffix`, one system per thread count, "sklearn lloyd 8 threads".
sklearn_systems <- function(threads, suffix = FALSE) {
  systems <- list()
  if (!sklearn_available()) return(systems)
  for (alg in c("lloyd", "elkan")) for (t in threads) {
    systems[[if (suffix) paste("sklearn", alg, thread_label(t)) else paste("sklearn", alg)]] <- local({
      a <- alg
      n_threads <- t
      function(x, centres, file) sklearn_fit(x, centres, a, n_threads)
    })
  }
  systems
}
