#' Threads used by quarvel
#'
#' \code{qkmeans()}, \code{compare_kmeans()} and \code{predict()} split their
#' passes over points among threads. The results (centroids, labels,
#' iterations, distance counts, the k-means++ picks) are the same, bit for
#' bit, for every thread count.
#'
#' By default (\code{threads = NULL} and no option set) quarvel decides:
#' at most every processor the R process may use (its CPU affinity mask,
#' \code{OMP_THREAD_LIMIT} and the CPU quota of its control group), at most
#' \code{OMP_NUM_THREADS} when that is set, at most 2 under
#' \code{R CMD check --as-cran}, and no more than the processors that other
#' programs leave idle at the moment, since a thread that has to wait for a
#' processor holds up all the others. Each pass then takes only as many
#' threads as its work pays for: a small problem runs on one thread, so the
#' default is never slower than \code{threads = 1}.
#'
#' A number given as \code{threads} (or set with the option
#' \code{quarvel.threads}) is used as given, still one thread per pass too
#' small to share, and capped at the usable processors: an argument above
#' them is capped with a message. A child forked by
#' \code{parallel::mclapply()} always runs on one thread (OpenMP's threads
#' do not survive a fork), and so does a build without OpenMP.
#'
#' Which passes run in parallel: the conversion of the data, the assignment
#' passes of Lloyd, Elkan, Hamerly, Annulus, Exponion and tolva (in stretches
#' of points), those of Ball k-means (cluster by cluster, each cluster's moves
#' applied afterwards in cluster order), the exact member sums, the distance
#' updates of k-means++ seeding, \code{predict()} and the sums of squares of
#' a fit.
#'
#' @return \code{quarvel_threads()}: the most threads a run uses by default
#'   here (the option \code{quarvel.threads}, else the automatic count before
#'   the load of the machine and the size of the work are taken into account).
#' @examples
#' quarvel_threads()
#' @export
quarvel_threads <- function() {
  .Call(quarvel_choose_threads, NULL, thread_option(), TRUE)[[1L]]
}

# The `threads` argument of the front door as the native core takes it: 0L for the
# automatic count (NULL and no option), else a whole number >= 1, capped at the usable
# processors (the native policy, core/thread_budget.h); a message when the argument asked
# for more.
resolve_threads <- function(threads) {
  if (!is.null(threads)) threads <- check_threads(threads, "`threads`")
  chosen <- .Call(quarvel_choose_threads, threads, if (is.null(threads)) thread_option(), FALSE)
  if (chosen[[3L]] == 1L)
    message(sprintf("`threads` = %d is more than the %d processor%s this R process may use; using %d.",
                    threads, chosen[[2L]], if (chosen[[2L]] == 1L) "" else "s", chosen[[2L]]))
  chosen[[1L]]
}

# The option quarvel.threads, checked, or NULL.
thread_option <- function() {
  opt <- getOption("quarvel.threads")
  if (is.null(opt)) NULL else check_threads(opt, "option quarvel.threads")
}

check_threads <- function(threads, what) {
  if (!is_whole_number(threads) || threads < 1)
    stop_arg("%s must be a single whole number >= 1 (got %s); NULL uses quarvel_threads().",
             what, deparse_short(threads))
  as.integer(threads)
}
