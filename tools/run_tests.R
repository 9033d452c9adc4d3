# Runs the test suite against the installed package and ends with one summary line
# "N passed, N failed, N skipped"; exits non-zero when anything failed.
Sys.setenv(NOT_CRAN = "true")
options(testthat.progress.max_fails = Inf)
suppressPackageStartupMessages(library(testthat))
library(quarvel)
# Where the output is no terminal (a log, CI), no spinner: one line per file as it completes.
dynamic <- cli::is_dynamic_tty()
reporter <- ProgressReporter$new(show_praise = FALSE, update_interval = if (dynamic) 0.1 else Inf)
# QUARVEL_TEST_FILES, when set, names the files to run ("auto bad-input" for test-auto.R and
# test-bad-input.R; tools/valgrind/run.sh passes its list); by default every file runs.
only <- strsplit(trimws(Sys.getenv("QUARVEL_TEST_FILES")), "[[:space:]]+")[[1L]]
only <- only[nzchar(only)]
unknown <- only[!file.exists(file.path("tests/testthat", sprintf("test-%s.R", only)))]
if (length(unknown)) stop("QUARVEL_TEST_FILES names no test file: ", paste(unknown, collapse = ", "))
filter <- if (length(only)) paste0("^(", paste(only, collapse = "|"), ")$")
res <- as.data.frame(test_dir("tests/testthat", filter = filter, package = "quarvel",
                              load_package = "installed", reporter = reporter,
                              stop_on_failure = FALSE))
failed <- sum(res$failed) + sum(res$error)
cat(sprintf("\n%d passed, %d failed, %d skipped\n", sum(res$passed), failed, sum(res$skipped)))
quit(status = if (failed > 0) 1 else 0)
