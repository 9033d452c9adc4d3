# Starting centroids. Whatever `init` is, the seeds are settled here as a k x d matrix and
# handed to every algorithm as they are (the engine rounds them to float once), so that all
# algorithms start from the same centroids.

# How to start: list(k, draw, fixed). draw(threads, progress) returns a k x d seed matrix; for
# "kmeans++" and "random" every call draws afresh from R's generator (one call per start of
# `nstart`), for the other kinds it returns the same fixed seeds (`fixed` is TRUE). `k` is NULL when the
# caller gave none; `arg` and `k_arg` name the arguments in messages.
# `points` (prepare_points(x)) makes "distinct" mean distinct as the runs see the rows.
seed_plan <- function(x, k, init, arg = "init", k_arg = "k", points = NULL) {
  n <- nrow(x)
  d <- ncol(x)
  if (is.data.frame(init)) init <- as_point_matrix(init, arg)
  if (is.character(init)) {
    if (length(init) != 1L || is.na(init)) stop_init()
    if (is.null(k)) stop_arg("`%s` is missing: give the number of clusters.", k_arg)
    k <- check_k(k, n, k_arg)
    if (identical(init, "kmeans++"))
      return(list(k = k, fixed = FALSE, draw = function(threads = 0L, progress = FALSE)
        x[kmeans_pp_rows(if (is.null(points)) x else points, k, k_arg, threads, progress), , drop = FALSE]))
    if (identical(init, "random"))
      return(list(k = k, fixed = FALSE, draw = function(...) x[random_rows(x, k, k_arg, points), , drop = FALSE]))
    seeds <- if (identical(init, "sequential")) x[seq_len(k), , drop = FALSE] else read_seed_file(init, k, d)
    return(fixed_plan(k, seeds, if (identical(init, "sequential")) "the first k rows of `x`" else "`init`", points))
  }
  if (!is.numeric(init) || !is.matrix(init)) stop_init()
  if (ncol(init) != d)
    stop_arg("`%s` has %d column%s but `x` has %d; give one starting centroid per row with %d values.",
             arg, ncol(init), if (ncol(init) == 1L) "" else "s", d, d)
  if (is.null(k)) k <- nrow(init)
  k <- check_k(k, n, k_arg)
  if (nrow(init) != k)
    stop_arg("`%s` has %d row%s but `k` = %d; give k starting centroids, or leave `k` out to use one cluster per row of `%s`.",
             arg, nrow(init), if (nrow(init) == 1L) "" else "s", k, arg)
  if (!all(is.finite(init)))
    stop_arg("`%s` has missing, NaN or infinite values in %s; every starting centroid must be finite.",
             arg, row_list(which(rowSums(!is.finite(init)) > 0)))
  storage.mode(init) <- "double"
  fixed_plan(k, unname(init), sprintf("`%s`", arg), points)
}

# Fixed seeds, refused when two of them are the same point once rounded to single precision
# (the routines would leave all but the first of them without points).
fixed_plan <- function(k, seeds, source, points = NULL) {
  same <- duplicated_rows(seeds, points)
  if (any(same))
    stop_arg("initial centers are not distinct: in %s, %s the same point as an earlier row (in single precision); give k different starting centroids.",
             source, paste(row_list(which(same)), if (sum(same) == 1L) "is" else "are"))
  list(k = k, fixed = TRUE, draw = function(...) seeds)
}

# Which rows repeat an earlier row once rounded to single precision, as the runs of `points`
# see them (centred and scaled first), or plainly rounded without it. Floats need at most
# nine significant digits, so the fifteen of duplicated()'s row keys tell them apart.
duplicated_rows <- function(m, points = NULL) {
  if (!is.double(m)) storage.mode(m) <- "double"
  if (is.null(points)) return(duplicated(matrix(to_float(m), nrow(m))))
  duplicated(.Call(quarvel_run_floats, points, m) + 0)
}

# k distinct points drawn uniformly from all n rows: sample.int(n, k), and, if that drew the
# same point twice, a draw among the distinct points instead (as stats::kmeans does).
random_rows <- function(x, k, k_arg = "k", points = NULL) {
  rows <- sample.int(nrow(x), k)
  if (k > 1L && any(duplicated_rows(x[rows, , drop = FALSE], points))) {
    distinct <- which(!duplicated_rows(x, points))
    if (length(distinct) < k) stop_too_few_distinct(k, length(distinct), k_arg)
    rows <- distinct[sample.int(length(distinct), k)]
  }
  rows
}

# k-means++ (D-squared) seeding in the native core, drawing from R's generator: the 1-based
# rows picked, all distinct points. The core returns fewer than k rows when x holds fewer
# than k distinct points. `threads` as resolve_threads() gives it; with `progress`, a cli bar
# counts the centres chosen.
# x may be prepare_points(x): the distances are then those the runs see.
kmeans_pp_rows <- function(x, k, k_arg = "k", threads = 0L, progress = FALSE) {
  if (is.matrix(x) && !is.double(x)) storage.mode(x) <- "double"
  rows <- with_progress(progress, "k-means++ seeding", k, unit = "centre", function(observer)
    .Call(quarvel_kmeans_pp, x, as.integer(k), as.integer(threads), observer))
  if (length(rows) < k) stop_too_few_distinct(k, length(rows), k_arg)
  rows
}

stop_too_few_distinct <- function(k, distinct, k_arg)
  stop_arg("more cluster centers than distinct data points: `%s` = %d but `x` holds %d distinct point%s (in single precision); choose a smaller k.",
           k_arg, k, distinct, if (distinct == 1L) "" else "s")

stop_init <- function()
  stop_arg("`init` must be \"kmeans++\", \"random\", \"sequential\", the path of a centroid file, or a k x d numeric matrix of starting centroids.")

# The first k lines of a centroid file as a k x d matrix. Lines hold comma-separated numbers;
# double quotes are dropped and a comma ending a line adds no value, as the native reader has
# it, but every value must be a finite number and every line must hold exactly d. Only a
# regular file is read (a pipe would block, a device never end), and only as text.
read_seed_file <- function(path, k, d) {
  if (!file.exists(path) || dir.exists(path))
    stop_arg("`init` = \"%s\" is not \"kmeans++\", \"random\" or \"sequential\" and names no existing centroid file; give one of those, a path to a file, or a k x d matrix.",
             path)
  if (!.Call(quarvel_regular_file, path))
    stop_arg("`init` = \"%s\" is not a regular file (a pipe, a device or a socket); give the path of a text file of starting centroids.",
             path)
  lines <- readLines(path, n = k, warn = FALSE, skipNul = TRUE)
  if (length(lines) < k)
    stop_arg("centroid file `init` = \"%s\" has %d line%s but k = %d starting centroids are needed, one per line.",
             path, length(lines), if (length(lines) == 1L) "" else "s", k)
  binary <- which(!validUTF8(lines) | grepl("[\x01-\x08\x0e-\x1f\x7f]", lines, useBytes = TRUE))
  if (length(binary))
    stop_arg("centroid file `init` = \"%s\" is not a text file: line %d holds bytes that are not text; give a text file of comma-separated numbers.",
             path, binary[1L])
  fields <- strsplit(gsub("\"", "", lines, fixed = TRUE), ",", fixed = TRUE)
  seeds <- matrix(0, k, d)
  for (i in seq_len(k)) {
    f <- trimws(fields[[i]])
    if (length(f) != d)
      stop_arg("centroid file `init` = \"%s\": line %d holds %d value%s but `x` has %d column%s; every line must hold %d comma-separated numbers.",
               path, i, length(f), if (length(f) == 1L) "" else "s", d, if (d == 1L) "" else "s", d)
    # A double needs at most a few hundred characters; R's parser would exhaust the stack on
    # millions of digits.
    long <- nchar(f, type = "bytes") > 1000L
    v <- rep(NA_real_, d)
    v[!long] <- suppressWarnings(as.numeric(f[!long]))
    bad <- which(!is.finite(v))
    if (length(bad)) {
      shown <- f[bad[1L]]
      if (nchar(shown) > 40L) shown <- sprintf("%s... (%s characters)", substr(shown, 1L, 20L),
                                               format(nchar(shown), big.mark = ","))
      stop_arg("centroid file `init` = \"%s\": line %d, value %d (\"%s\") is not a finite number.",
               path, i, bad[1L], shown)
    }
    seeds[i, ] <- v
  }
  seeds
}

# Doubles rounded to the nearest single-precision value, as the native core stores them.
to_float <- function(v) readBin(writeBin(as.double(v), raw(), size = 4L), "double", size = 4L, n = length(v))
