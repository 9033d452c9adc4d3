# The harness of the bad-input campaign (test-bad-input.R): a case names the arguments it
# changes and the outcome it expects; run_bad_input() drives it through .Call for one
# routine and checks the answer. Whatever the input, a routine must return a result or raise
# an R error that says what is wrong; a crash ends the test run itself.

# Which file format and which left-open choices a routine follows: "ball" reads its own
# centroid file format, the six point-vector routines share one.
routine_family <- function(routine) if (identical(routine, "ball")) "ball" else "point"

# Outcomes. output / messages: a regular expression the console output (standard / error
# console) must match, NA when that console must stay empty, or a function(text) of
# expectations; NULL checks nothing. warning: a regular expression some R warning must match
# (other warnings are allowed); check: function(fit, args, routine) adding expectations on a
# result.
gives_result <- function(output = NULL, messages = NULL, warning = NULL, check = NULL)
  list(kind = "result", output = output, messages = messages, warning = warning, check = check)
gives_error <- function(pattern, fixed = TRUE, class = NULL, output = NULL, messages = NULL,
                        warning = NULL)
  list(kind = "error", pattern = pattern, fixed = fixed, class = class, output = output,
       messages = messages, warning = warning)
# A result or an R error with a message of its own, where the answer is a routine's choice.
survives <- function() list(kind = "survives")

# One row of a table. `...` are the .Call arguments that differ from bad_input_defaults();
# `ball` is the outcome for the Ball routine when it differs; `exact` holds, per routine name,
# a function(fit) with the routine's own exact answer for the row.
bad_input_case <- function(name, ..., expect, ball = expect, exact = list())
  list(name = name, args = list(...), expect = expect, ball = ball, exact = exact)

# Four points in two tight pairs: with "sequential" seeding both seeds sit in the first pair.
bad_input_defaults <- function()
  list(data = rbind(c(0, 0), c(0, 1), c(10, 10), c(10, 11)), k = 2L, tol = 0, max_iter = 5L,
       init = "sequential", int_option = 0L, return_cluster = TRUE)

# Runs one routine on the arguments, capturing both consoles and any warnings.
call_routine_captured <- function(routine, args) {
  symbol <- paste0("_quarvel_cpp_", routine, "_kmeans")
  messages <- character()
  warnings <- character()
  value <- NULL
  message_sink <- textConnection("messages", "w", local = TRUE)
  sink(message_sink, type = "message")
  output <- tryCatch(
    utils::capture.output(value <- withCallingHandlers(
      tryCatch(do.call(.Call, c(list(symbol), unname(args), PACKAGE = "quarvel")),
               error = identity),
      warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      })),
    finally = {
      sink(type = "message")
      close(message_sink)
    })
  list(value = value, output = output, messages = messages, warnings = warnings)
}

# The shape every result has, whatever the input.
expect_well_formed_result <- function(fit, args, label) {
  n <- nrow(args$data)
  d <- ncol(args$data)
  k <- as.integer(args$k)
  # NA arrives as the smallest integer, which runs no iteration.
  max_iter <- if (is.na(args$max_iter)) 0L else max(0L, as.integer(args$max_iter))
  expect_true(is.list(fit), label = label)
  expect_identical(names(fit)[1:3], c("centroids", "iterations", "distance_calculations"),
                   label = label)
  expect_true(is.double(fit$centroids) && is.matrix(fit$centroids), label = label)
  expect_identical(dim(fit$centroids), c(k, d), label = label)
  expect_true(is.integer(fit$iterations) && length(fit$iterations) == 1, label = label)
  expect_true(fit$iterations >= 0 && fit$iterations <= max_iter, label = label)
  expect_true(is.double(fit$distance_calculations) && length(fit$distance_calculations) == 1 &&
                isTRUE(fit$distance_calculations >= 0), label = label)
  if (isTRUE(as.logical(args$return_cluster))) {
    expect_true(is.integer(fit$cluster) && length(fit$cluster) == n, label = label)
    expect_true(all(fit$cluster >= 1L & fit$cluster <= k), label = label)
  } else {
    expect_length(fit, 3)
  }
}

expect_console <- function(lines, pattern, label) {
  if (is.null(pattern)) return(invisible())
  text <- paste(lines, collapse = "\n")
  if (is.function(pattern)) pattern(text)
  else if (identical(pattern, NA)) expect_identical(text, "", label = label)
  else expect_match(text, pattern, label = label)
}

run_bad_input <- function(routine, case) {
  args <- bad_input_defaults()
  for (name in names(case$args)) args[name] <- case$args[name]  # keeps a NULL argument
  expect <- if (routine_family(routine) == "ball") case$ball else case$expect
  label <- sprintf("%s: %s", routine, case$name)
  got <- call_routine_captured(routine, args)
  value <- got$value
  failed <- inherits(value, "error")
  if (failed) {
    # Every error is ours or Rcpp's, with a message; none is the catch-all for exceptions
    # that are not std::exception.
    expect_true(nzchar(conditionMessage(value)), label = label)
    expect_false(grepl("c++ exception (unknown reason)", conditionMessage(value), fixed = TRUE),
                 label = label)
  }
  switch(expect$kind,
    survives = if (!failed) expect_well_formed_result(value, args, label),
    result = {
      if (failed) {
        fail(sprintf("%s: expected a result, got the error: %s", label, conditionMessage(value)))
        return(invisible())
      }
      expect_well_formed_result(value, args, label)
      if (!is.null(expect$check)) expect$check(value, args, routine)
    },
    error = {
      if (!failed) {
        fail(sprintf("%s: expected an error matching '%s', got a result", label, expect$pattern))
        return(invisible())
      }
      expect_match(conditionMessage(value), expect$pattern, fixed = expect$fixed, label = label)
      if (!is.null(expect$class)) expect_s3_class(value, expect$class)
    })
  if (expect$kind != "survives") {
    expect_console(got$output, expect$output, paste(label, "(output)"))
    expect_console(got$messages, expect$messages, paste(label, "(messages)"))
    if (!is.null(expect$warning))
      expect_true(any(grepl(expect$warning, got$warnings)), label = paste(label, "(warning)"))
  }
  exact <- case$exact[[routine]]
  if (!is.null(exact) && !failed) exact(value)
  invisible(value)
}
