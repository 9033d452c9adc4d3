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

bench_max_iter <- 1000L

# The systems: every registered quarvel routine (found by name, so a new routine joins the
# benchmark by being registered) and the peers R users would otherwise pick. Each takes the
# data, the starting centres and the path of the same centres as a centroid file, runs to
# convergence and returns its iteration count and, where known, its distance count.
quarvel_routines <- function() {
  if (!requireNamespace("quarvel", quietly = TRUE)) return(character(0))
  sub("^cpp_(.+)_kmeans$", "\\1", ls(asNamespace("quarvel"), pattern = "^cpp_.+_kmeans$"))
}

bench_systems <- function(label = "quarvel", peers = TRUE) {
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
  systems
}

# A quarvel build kept for comparison ("--baseline LIB") is one of ours, not a peer.
is_quarvel <- function(system) startsWith(system, "quarvel ") | startsWith(system, "baseline ")
