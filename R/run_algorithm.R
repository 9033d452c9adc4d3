# One run of a registered routine from a seed file, with its console chatter captured.
# Returns the routine's result list with the elapsed seconds of the native call and whether
# the run converged.
run_algorithm <- function(algorithm, x, k, tol, max_iter, seed_path, verbose = FALSE) {
  fun <- get(algorithm_routines[[algorithm]], envir = asNamespace("quarvel"), inherits = FALSE)
  elapsed <- NA_real_
  fit <- NULL
  # Only the native call is timed; Sys.time() resolves microseconds where proc.time() does not.
  out <- utils::capture.output({
    start <- Sys.time()
    fit <- fun(x, k, tol, max_iter, seed_path, 0L, TRUE)
    elapsed <- as.double(Sys.time()) - as.double(start)
  })
  if (verbose && length(out)) writeLines(out)
  # The point-vector routines announce convergence; Ball k-means does not, so a run of
  # fewer than max_iter iterations also counts as converged.
  fit$converged <- any(startsWith(out, "Convergence at iteration")) || fit$iterations < max_iter
  fit$elapsed <- elapsed
  fit
}

# Within-cluster sums of squares in double precision, one per cluster (0 for an empty one).
within_ss <- function(x, centers, cluster, k) {
  per_point <- rowSums((x - centers[cluster, , drop = FALSE])^2)
  unname(vapply(split(per_point, factor(cluster, levels = seq_len(k))), sum, numeric(1)))
}

# Whether two label vectors describe the same partition, whatever the cluster numbers.
same_partition <- function(a, b) {
  length(a) == length(b) &&
    length(unique(a)) == length(unique(b)) &&
    nrow(unique(cbind(a, b))) == length(unique(a))
}
