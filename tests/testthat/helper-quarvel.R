# Shared test helpers.

# The suite runs beside other work (and on 2-core CI machines): at most two threads a run.
options(quarvel.threads = 2L)
# Every region is shared among the threads asked for, however little work it holds, so that
# the threaded paths run on the suite's small data (test-threads.R checks the real rule).
invisible(.Call(quarvel:::quarvel_work_thresholds, 0, 0))

# The native entries of the building blocks (kernels, Ball's stages, the file parsers) are
# compiled only into a test build: QUARVEL_TEST_HOOKS=1 at install time, as `make test`,
# `make sanitize` and `make valgrind` install. Against a product build (R CMD check, a user's
# install) every test that reaches one is skipped (a file of such tests skips as a whole).
test_hooks_built <- local({
  built <- NULL
  function() {
    if (is.null(built))
      built <<- "quarvel_test_trim" %in% names(getDLLRegisteredRoutines("quarvel")$.Call)
    built
  }
})
skip_without_test_hooks <- function() {
  if (!test_hooks_built())
    skip("the test entries are not built (install with QUARVEL_TEST_HOOKS=1)")
}
test_hook <- function(name, ...) {
  skip_without_test_hooks()
  .Call(name, ..., PACKAGE = "quarvel")
}

# Round doubles to the nearest 32-bit float and back, as the native core stores values.
f32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4, n = length(x))

# Write lines to a temporary centroid file, removed when the calling test ends.
centroid_file <- function(lines, env = parent.frame()) {
  path <- withr::local_tempfile(.local_envir = env, fileext = ".csv")
  writeLines(lines, path)
  path
}

# Run a registered routine by name, printing nothing.
run_quiet <- function(fun, ...) {
  out <- NULL
  utils::capture.output(out <- fun(...))
  out
}

# The .Call routines registered so far, by their R-level function.
registered_routines <- function() {
  names <- quarvel:::engine_algorithms()
  funs <- lapply(paste0("cpp_", names, "_kmeans"), function(f)
    if (exists(f, envir = asNamespace("quarvel"))) get(f, envir = asNamespace("quarvel")))
  names(funs) <- names
  Filter(Negate(is.null), funs)
}

# Within-cluster sums of squares in double precision, one per cluster (0 for an empty one):
# the R formula the native fit sums must reproduce.
within_ss <- function(x, centers, cluster, k) {
  per_point <- rowSums((x - centers[cluster, , drop = FALSE])^2)
  unname(vapply(split(per_point, factor(cluster, levels = seq_len(k))), sum, numeric(1)))
}

# One engine run through the door's internal entry, in any of its modes: what
# quarvel:::run_algorithm() runs (certified or not), or with defined = TRUE the routine's
# defined rules on the data only rounded to float (float sums in point order, its own result
# rule), certified or not, as the tests of the bounds compare them with recorded runs.
# published: the published bound rules (by default with a certified door run).
run_engine <- function(algorithm, x, seeds, tol, max_iter, threads = 1L, observer = NULL,
                       certified = FALSE, defined = FALSE, published = certified && !defined) {
  if (defined && is.matrix(x)) x <- .Call(quarvel:::quarvel_prepare, x, FALSE, as.integer(threads), NULL)
  if (!is.double(seeds)) storage.mode(seeds) <- "double"
  .Call(quarvel:::quarvel_test_run, x, seeds, algorithm, tol, max_iter,
        list(threads = threads, empty = "keep", observer = observer, certified = certified,
             defined = defined, published = published))
}

# A child Rscript on this session's library paths runs `setup`, then the call `run` with its
# progress bar on screen, is interrupted once `shown` appears in its output (or after 60 s),
# writes "AFTER interrupted" when the run ended by the interrupt, and goes on with `after`.
# Returns everything it wrote.
interrupted_child <- function(setup, run, shown, after = character()) {
  script <- withr::local_tempfile(fileext = ".R")
  writeLines(c("library(quarvel)", "options(cli.progress_show_after = 0, cli.dynamic = TRUE, cli.ansi = TRUE)",
               setup, sprintf("got <- tryCatch(%s, interrupt = function(e) 'interrupted')", run),
               "cat('AFTER', got, '\\n', file = stderr())", after), script)
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), script, stdout = "|", stderr = "2>&1",
                                 env = c("current", R_LIBS = paste(.libPaths(), collapse = ":")))
  on.exit(child$kill_tree())
  out <- ""
  waited <- Sys.time() + 60
  while (child$is_alive() && !grepl(shown, out, fixed = TRUE) && Sys.time() < waited) {
    child$poll_io(100)
    out <- paste0(out, child$read_output())
  }
  child$interrupt()
  child$wait(60000)
  paste0(out, child$read_all_output())
}
