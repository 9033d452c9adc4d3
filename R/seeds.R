# Starting centroids. Whatever `init` is, the seeds are settled here as a k x d matrix and
# handed to every algorithm as they are (the engine rounds them to float once), so that all
# algorithms start from the same centroids.

# How many of the n points "random" seeding draws from, as in the native core.
random_pool_size <- function(n) if (n > 999999) 10000L else as.integer(n)

# The 1-based rows "random" seeding picks: the first k of a forward Fisher-Yates shuffle of
# the pool, drawing exactly pool - 1 uniforms from R's generator as the native seeding does,
# so that qkmeans(init = "random") starts where cpp_*_kmeans(init = "random") starts and leaves
# the generator in the same state. Only the first k positions are settled; the draws for
# the rest are still taken.
random_seed_rows <- function(n, k) {
  pool <- random_pool_size(n)
  idx <- seq_len(pool)
  if (pool > 1L) {
    u <- stats::runif(pool - 1L)
    for (i in seq_len(min(k, pool - 1L))) {
      j <- (i - 1) + floor((pool - (i - 1)) * u[i])
      if (j >= pool) j <- pool - 1
      tmp <- idx[i]
      idx[i] <- idx[j + 1]
      idx[j + 1] <- tmp
    }
  }
  idx[seq_len(k)]
}

# Settles k and the k x d seed matrix from `init`. `k` is NULL when the caller gave none.
resolve_seeds <- function(x, k, init) {
  n <- nrow(x)
  d <- ncol(x)
  if (is.data.frame(init)) init <- as_point_matrix(init, "init")
  if (is.character(init)) {
    if (length(init) != 1L || is.na(init)) stop_init()
    if (is.null(k)) stop_arg("`k` is missing: give the number of clusters.")
    k <- check_k(k, n, init)
    if (identical(init, "random")) return(list(k = k, seeds = x[random_seed_rows(n, k), , drop = FALSE]))
    if (identical(init, "sequential")) return(list(k = k, seeds = x[seq_len(k), , drop = FALSE]))
    return(list(k = k, seeds = read_seed_file(init, k, d)))
  }
  if (!is.numeric(init) || !is.matrix(init)) stop_init()
  if (ncol(init) != d)
    stop_arg("`init` has %d column%s but `x` has %d; give one starting centroid per row with %d values.",
             ncol(init), if (ncol(init) == 1L) "" else "s", d, d)
  if (is.null(k)) k <- nrow(init)
  k <- check_k(k, n, "matrix")
  if (nrow(init) != k)
    stop_arg("`init` has %d row%s but `k` = %d; give k starting centroids, or leave `k` out to use one cluster per row of `init`.",
             nrow(init), if (nrow(init) == 1L) "" else "s", k)
  if (!all(is.finite(init)))
    stop_arg("`init` has missing, NaN or infinite values in %s; every starting centroid must be finite.",
             row_list(which(rowSums(!is.finite(init)) > 0)))
  storage.mode(init) <- "double"
  check_scale(init, d, "init")
  list(k = k, seeds = unname(init))
}

stop_init <- function()
  stop_arg("`init` must be \"random\", \"sequential\", the path of a centroid file, or a k x d numeric matrix of starting centroids.")

# The first k lines of a centroid file as a k x d matrix. Lines hold comma-separated numbers;
# double quotes are dropped and a comma ending a line adds no value, as the native reader has
# it, but every value must be a finite number and every line must hold exactly d.
read_seed_file <- function(path, k, d) {
  if (!file.exists(path) || dir.exists(path))
    stop_arg("`init` = \"%s\" is neither \"random\" nor \"sequential\" and names no existing centroid file; give one of those, a path to a file, or a k x d matrix.",
             path)
  lines <- readLines(path, warn = FALSE)
  if (length(lines) < k)
    stop_arg("centroid file `init` = \"%s\" has %d line%s but k = %d starting centroids are needed, one per line.",
             path, length(lines), if (length(lines) == 1L) "" else "s", k)
  fields <- strsplit(gsub("\"", "", lines[seq_len(k)], fixed = TRUE), ",", fixed = TRUE)
  seeds <- matrix(0, k, d)
  for (i in seq_len(k)) {
    f <- trimws(fields[[i]])
    if (length(f) != d)
      stop_arg("centroid file `init` = \"%s\": line %d holds %d value%s but `x` has %d column%s; every line must hold %d comma-separated numbers.",
               path, i, length(f), if (length(f) == 1L) "" else "s", d, if (d == 1L) "" else "s", d)
    v <- suppressWarnings(as.numeric(f))
    bad <- which(!is.finite(v))
    if (length(bad))
      stop_arg("centroid file `init` = \"%s\": line %d, value %d (\"%s\") is not a finite number.",
               path, i, bad[1L], f[bad[1L]])
    seeds[i, ] <- v
  }
  check_scale(seeds, d, "init")
  seeds
}
