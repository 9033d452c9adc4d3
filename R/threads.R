#' Threads used by quarvel
#'
#' \code{qkmeans()} and \code{compare_kmeans()} split every assignment pass
#' over several threads. The results (centroids, labels, iterations and
#' distance counts) are the same, bit for bit, for every thread count.
#'
#' The default is every processor the R process may use: the processors of
#' its CPU affinity mask, capped by \code{OMP_THREAD_LIMIT} and by the CPU
#' quota of its control group. The option \code{quarvel.threads} sets
#' another default; under \code{R CMD check --as-cran} (which sets
#' \code{_R_CHECK_LIMIT_CORES_}) it is at most 2. A child forked by
#' \code{parallel::mclapply()} always runs on one thread (OpenMP's threads
#' do not survive a fork). A build without OpenMP runs on one thread.
#'
#' Which passes run in parallel: Lloyd's assignment and the assignment
#' passes of Elkan, Hamerly, Annulus and Exponion (the member sums are then
#' formed per cluster, in point order, so no float sum depends on the split);
#' tolva's pass moves points and counts as it goes, and Ball k-means works
#' cluster by cluster on shared neighbour lists, so both run on one thread.
#'
#' @return \code{quarvel_threads()}: the number of threads a run uses by
#'   default here.
#' @examples
#' quarvel_threads()
#' @export
quarvel_threads <- function() {
  opt <- getOption("quarvel.threads")
  if (!is.null(opt)) return(check_threads(opt, "option quarvel.threads"))
  n <- .Call(quarvel_threads_available)
  # Package checks (R CMD check --as-cran) allow two cores.
  if (nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_")) &&
      !identical(toupper(Sys.getenv("_R_CHECK_LIMIT_CORES_")), "FALSE")) n <- min(n, 2L)
  n
}

# The `threads` argument of the front door: NULL for the default, else a whole number >= 1.
resolve_threads <- function(threads) {
  if (is.null(threads)) return(quarvel_threads())
  check_threads(threads, "`threads`")
}

check_threads <- function(threads, what) {
  if (!is_whole_number(threads) || threads < 1)
    stop_arg("%s must be a single whole number >= 1 (got %s); NULL uses quarvel_threads().",
             what, deparse_short(threads))
  as.integer(threads)
}
