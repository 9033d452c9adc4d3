# The front door's argument checks, all of them (qkmeans(), compare_kmeans(), predict()).
# Each failure names the argument and says how to fix it; nothing that passes can make a
# native routine misbehave.

stop_arg <- function(...) stop(sprintf(...), call. = FALSE)

# Row numbers for a message: "row 3" or "rows 3, 8, 11, ..." (at most five).
row_list <- function(rows) {
  shown <- paste(utils::head(rows, 5L), collapse = ", ")
  if (length(rows) > 5L) shown <- paste0(shown, ", ...")
  sprintf("%s %s", if (length(rows) == 1L) "row" else paste(length(rows), "rows, e.g."), shown)
}

# x as a double matrix, one point per row, keeping column names. With scan = FALSE a double
# matrix is returned unscanned: the caller's native pass over it refuses NaN and infinite
# values (prepare_points()), so the data are read once, not twice.
as_point_matrix <- function(x, arg = "x", scan = TRUE) {
  if (is.null(x))
    stop_arg("`%s` is NULL; give a numeric matrix or a data frame of numeric columns, one point per row.", arg)
  if (is.data.frame(x)) {
    bad <- names(x)[!vapply(x, function(v) is.numeric(v) || is.logical(v), logical(1))]
    if (length(bad))
      stop_arg("`%s` has non-numeric column%s %s; drop %s or convert %s to numbers.", arg,
               if (length(bad) > 1L) "s" else "", paste0("'", bad, "'", collapse = ", "),
               if (length(bad) > 1L) "them" else "it", if (length(bad) > 1L) "them" else "it")
    x <- as.matrix(x)
  } else if (is.null(dim(x)) && is.atomic(x)) {
    x <- as.matrix(x)
  }
  if (!is.matrix(x))
    stop_arg("`%s` must be a numeric matrix or a data frame of numeric columns, not %s.", arg,
             class(x)[1L])
  if (nrow(x) == 0L) stop_arg("`%s` has no rows: at least one point is needed.", arg)
  if (ncol(x) == 0L) stop_arg("`%s` has no columns: at least one variable is needed.", arg)
  # TRUE and FALSE count as 1 and 0, as in stats::kmeans.
  if (is.logical(x)) storage.mode(x) <- "double"
  if (!is.numeric(x))
    stop_arg("`%s` must be numeric, not a %s matrix; convert it, e.g. with as.numeric() on each column.",
             arg, typeof(x))
  # A double matrix is checked in one native pass and returned as it is, not copied. Any
  # finite scale will do: the runs centre and scale the data before rounding it to float.
  if (is.double(x)) {
    if (!scan) return(x)
    scan <- .Call(quarvel_scan_values, x, resolve_threads(NULL))
    if (!scan$nan && !scan$infinite) return(x)
    stop_not_finite(x, arg)
  }
  # Integers are finite but for NA, which the conversion keeps.
  if (anyNA(x)) stop_not_finite(x, arg)
  storage.mode(x) <- "double"
  x
}

# The refusal of a point matrix holding NA, NaN or infinite values, naming their rows.
stop_not_finite <- function(x, arg) {
  if (anyNA(x))
    stop_arg("`%s` has missing (NA) or NaN values in %s; remove those rows (e.g. na.omit(%s)) or impute them.",
             arg, row_list(which(rowSums(is.na(x)) > 0)), arg)
  stop_arg("`%s` has infinite values in %s; remove or replace them.", arg,
           row_list(which(rowSums(is.infinite(x)) > 0)))
}

is_whole_number <- function(v) is.numeric(v) && length(v) == 1L && !is.na(v) && is.finite(v) && v == round(v)

# k as an integer in 1..n.
check_k <- function(k, n, k_arg = "k") {
  if (!is_whole_number(k))
    stop_arg("`%s` must be a single whole number of clusters between 1 and the number of points (%d).", k_arg, n)
  if (k < 1 || k > n)
    stop_arg("`%s` = %s is outside 1..%d: there %s %d point%s; choose k between 1 and %d.",
             k_arg, format(k), n, if (n == 1L) "is" else "are", n, if (n == 1L) "" else "s", n)
  as.integer(k)
}

check_nstart <- function(nstart) {
  if (!is_whole_number(nstart) || nstart < 1 || nstart > .Machine$integer.max)
    stop_arg("`nstart` must be a single whole number of starts, at least 1 (got %s).",
             deparse_short(nstart))
  as.integer(nstart)
}

# The iteration limit, given as `iter.max` or as its older name `max_iter` (not both): an
# integer >= 1. The *_missing flags are the caller's missing() of each.
iteration_limit <- function(iter.max, max_iter, iter_missing, max_missing) {
  if (max_missing) return(check_iter_max(iter.max, "iter.max"))
  if (!iter_missing) stop_arg("give the iteration limit as `iter.max` or as `max_iter`, not both.")
  check_iter_max(max_iter, "max_iter")
}

check_iter_max <- function(value, arg) {
  if (!is_whole_number(value) || value < 1 || value > .Machine$integer.max)
    stop_arg("`%s` must be a single whole number of iterations, at least 1 (got %s).", arg,
             deparse_short(value))
  as.integer(value)
}

# The repetitions of compare_kmeans(): each is a run of every algorithm, so a count beyond
# what could ever finish is refused rather than allocated.
check_times <- function(times) {
  if (!is_whole_number(times) || times < 1)
    stop_arg("`times` must be a single whole number >= 1 (got %s).", deparse_short(times))
  if (times > 1e6)
    stop_arg("`times` = %s repetitions of every run would not finish; use at most 1,000,000 (a few dozen give a stable median).",
             format(times, big.mark = ",", scientific = FALSE))
  as.integer(times)
}

check_tol <- function(tol) {
  if (!is.numeric(tol) || length(tol) != 1L || is.na(tol) || !is.finite(tol) || tol < 0)
    stop_arg("`tol` must be a single finite number >= 0 (got %s); 0 iterates until no centroid moves.",
             deparse_short(tol))
  as.double(tol)
}

check_flag <- function(value, arg) {
  if (!is.logical(value) || length(value) != 1L || is.na(value))
    stop_arg("`%s` must be TRUE or FALSE.", arg)
  value
}

deparse_short <- function(v) {
  s <- paste(deparse(v, width.cutoff = 40L), collapse = " ")
  if (nchar(s) > 40L) paste0(substr(s, 1L, 37L), "...") else s
}

# stats::kmeans's algorithm names: "Lloyd" and "Forgy" (the same batch iteration) run Lloyd;
# Hartigan-Wong and MacQueen move one point at a time, which no routine here does.
stats_algorithm <- function(algorithm) {
  if (!is.character(algorithm) || length(algorithm) != 1L || is.na(algorithm)) return(algorithm)
  hit <- pmatch(algorithm, c("Hartigan-Wong", "Lloyd", "Forgy", "MacQueen"))
  if (is.na(hit)) return(algorithm)
  if (hit %in% 2:3) return("lloyd")
  stop_arg("`algorithm` = \"%s\" is not available: quarvel's exact algorithms all follow Lloyd's batch iteration. Use algorithm = \"Lloyd\" (or leave it out for \"auto\"), or stats::kmeans() for %s's algorithm.",
           algorithm, c("Hartigan-Wong", "", "", "MacQueen")[hit])
}

# `trace` as stats::kmeans takes it: FALSE, TRUE or a whole number; positive reports every
# iteration.
check_trace <- function(trace) {
  if (!(is.logical(trace) || is.numeric(trace)) || length(trace) != 1L || is.na(trace))
    stop_arg("`trace` must be TRUE, FALSE or a single number (positive: report every iteration).")
  trace > 0
}

# `centers` (a number of clusters or, as stats::kmeans takes it, a table of starting centres;
# a vector: one per value) or its alias `k`, and `init`: list(centers = the number of
# clusters or NULL, init, k_arg, init_arg) with a table moved to `init`.
centers_or_k <- function(centers, k, init, init_given) {
  if (!is.null(centers) && !is.null(k))
    stop_arg("give the number of clusters as `centers` or as `k`, not both.")
  k_arg <- if (is.null(k)) "centers" else "k"
  if (!is.null(k)) centers <- k
  init_arg <- "init"
  if (k_arg == "centers" && !is.null(centers) &&
      (!is.null(dim(centers)) || (is.numeric(centers) && length(centers) > 1L))) {
    if (init_given)
      stop_arg("`%s` is a matrix of starting centres, so `init` must be left out.", k_arg)
    init <- if (is.data.frame(centers)) centers else as.matrix(centers)
    init_arg <- k_arg
    centers <- NULL
  }
  list(centers = centers, init = init, k_arg = k_arg, init_arg = init_arg)
}

# One algorithm name (a unique prefix will do), checked against the engine's list. With
# `auto = TRUE`, "auto" is accepted and returned as is: the routine is chosen once n, d and k
# are known.
resolve_algorithm <- function(algorithm, arg = "algorithm", auto = FALSE) {
  known <- engine_algorithms()
  names <- paste0("\"", c(if (auto) "auto", known), "\"", collapse = ", ")
  if (!is.character(algorithm) || length(algorithm) != 1L || is.na(algorithm))
    stop_arg("`%s` must be one algorithm name: one of %s.", arg, names)
  # Exactly "auto": a prefix such as "a" still means annulus.
  if (auto && identical(tolower(algorithm), "auto")) return("auto")
  hit <- pmatch(tolower(algorithm), known)
  if (is.na(hit))
    stop_arg("`%s` = \"%s\" is not a known algorithm; use one of %s.", arg, algorithm, names)
  known[hit]
}
