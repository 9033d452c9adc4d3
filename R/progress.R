# The progress display of long runs. Between iterations the engine calls an R function on R's
# own thread (after checking for an interrupt); with progress on, that function updates a cli
# progress bar, which cli shows only in a session that can display it and only once the run
# has lasted cli.progress_show_after seconds (2 by default), redrawing a few times a second
# at most. With progress off no R function is called at all.

# The `progress` argument: TRUE or FALSE; the default comes from the option quarvel.progress,
# else interactive().
default_progress <- function() getOption("quarvel.progress", interactive())

# run(observer) with a progress bar counting `total` steps of a piece of native work (the
# iterations of a run, the centres of k-means++ seeding) kept up to date by `observer`, and
# with trace a line per iteration on the console; observer is NULL when neither is wanted.
# The native observer (src/binding/r_observer.h) calls it with (done, shift, distances);
# seeding gives no shift or distances, and its bar shows none. The bar lives in this
# function's frame, so cli removes it however the work ends (done, error or interrupt).
with_progress <- function(show, label, total, run, unit = "iteration", trace = FALSE) {
  if (!show && !trace) return(run(NULL))
  frame <- environment()
  shift <- NA_real_
  distances <- 0
  bar <- if (show) cli::cli_progress_bar(
    total = total, clear = TRUE, auto_terminate = FALSE, .envir = frame,
    format = paste0(label, " | ", unit, " {cli::pb_current}/{cli::pb_total}",
                    if (unit == "iteration")
                      " | shift {format(shift, digits = 3)} | {format_count(distances)} distances",
                    " | {cli::pb_elapsed}"))
  observer <- function(done, shift_now, distances_now) {
    if (trace) trace_line(label, done, shift_now, distances_now)
    if (show) {
      shift <<- shift_now
      distances <<- distances_now
      cli::cli_progress_update(set = done, id = bar, .envir = frame)
    }
    TRUE
  }
  # An interrupt clears the bar while it is being signalled: R then writes a new line before
  # it unwinds this frame, which would leave the bar on the screen above the prompt.
  result <- withCallingHandlers(run(observer), interrupt = function(e)
    if (show) cli::cli_progress_done(id = bar, .envir = frame, result = "failed"))
  if (show) cli::cli_progress_done(id = bar, .envir = frame)
  result
}

# One iteration's report for `trace`: "lloyd k-means: iteration 3, centroid shift 0.0123,
# 4,500 distance calculations".
trace_line <- function(label, iteration, shift, distances) {
  cat(sprintf("%s: iteration %d, centroid shift %s, %s distance calculations\n", label,
              as.integer(iteration), format(shift, digits = 3), format_count(distances)))
  utils::flush.console()
}

# "hamerly k-means", with the start when there are several.
progress_label <- function(algorithm, start = 1L, starts = 1L) {
  if (starts > 1L) sprintf("%s k-means, start %d/%d", algorithm, start, starts)
  else sprintf("%s k-means", algorithm)
}
