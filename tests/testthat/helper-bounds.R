# Helpers for the bound-based drivers (Elkan, Hamerly, Annulus, Exponion).

bound_names <- c("elkan", "hamerly", "annulus", "exponion")

bound_fun <- function(name) get(paste0("cpp_", name, "_kmeans"), envir = asNamespace("quarvel"))

# Runs one driver and keeps what it printed (the convergence message, or "").
fit_bound <- function(name, data, k, tol = 0, max_iter = 100L, init = "sequential",
                      return_cluster = FALSE) {
  fit <- NULL
  out <- utils::capture.output(
    fit <- bound_fun(name)(data, k, tol, max_iter, init, 0L, return_cluster))
  fit$printed <- paste(out, collapse = "\n")
  fit
}

# k well-separated Gaussian blobs of n_per points in d dimensions.
blob_data <- function(k, n_per = 30, d = 2, sep = 8, seed = 1) {
  withr::with_seed(seed, {
    centres <- matrix(stats::rnorm(k * d, sd = sep), k)
    centres[rep(seq_len(k), each = n_per), , drop = FALSE] +
      matrix(stats::rnorm(k * n_per * d), ncol = d)
  })
}
