# The bad-input campaign: every registered routine, reached through .Call, against every kind
# of bad argument. Each row states its outcome: the documented result or message where there
# is one, otherwise our own R error. None may crash, hang or read out of bounds (the suite runs
# under AddressSanitizer and valgrind with `make sanitize` / `make valgrind`). The harness is
# in helper-bad-input.R; a routine registered later is driven by every row automatically.

x4 <- rbind(c(0, 0), c(0, 1), c(10, 10), c(10, 11))

# The answer must be the routine's answer on the same data stored as double.
same_as_double <- function(data) function(fit, args, routine) {
  args$data <- data
  expect_identical(fit, call_routine_captured(routine, args)$value)
}
unplaceable_rows_in_cluster_1 <- function(row) function(fit, args, routine) {
  # The cluster vector is recomputed in double: a point whose distances are all NaN or
  # infinite keeps index 0.
  expect_identical(fit$cluster[row], rep(1L, length(row)))
}
iterations_are <- function(iterations) function(fit, args, routine) {
  expect_identical(fit$iterations, iterations)
}
lloyd_fit <- function(centroids, iterations, distances) function(fit) {
  expect_identical(fit$centroids, centroids)
  expect_identical(fit$iterations, iterations)
  expect_identical(fit$distance_calculations, distances)
}
# Lloyd from two centroids at the origin: every point ties and joins cluster 1, whose mean
# (5, 5.5) then splits the pairs; the means repeat in pass 3.
lloyd_from_origin <- lloyd_fit(rbind(c(10, 10.5), c(0, 0.5)), 3L, 24)

no_file <- "names no readable centroid file"
bad_line <- function(what) sprintf("centroid file '.*': line %s", what)

test_that("every registered routine gives a result or a clear R error on every bad input", {
  withr::local_dir(withr::local_tempdir())  # relative paths ("NA") name nothing
  file_of <- function(text, env = parent.frame()) {
    path <- withr::local_tempfile(.local_envir = env, fileext = ".csv")
    if (is.character(text)) text <- charToRaw(text)
    writeBin(text, path)
    path
  }
  big_line <- paste(rep("1", 1e6), collapse = ",")

  cases <- list(
    # data: values
    bad_input_case("NA and NaN values", data = rbind(c(0, 0), c(10, 10), c(NA, 5), c(NaN, 11)),
                   max_iter = 1L, tol = -1,
                   expect = gives_result(check = unplaceable_rows_in_cluster_1(3:4)),
                   # The NaN points join the cluster of the point before them (cluster 2),
                   # whose mean turns NaN in x; no distance to it is ever smaller again.
                   exact = list(lloyd = lloyd_fit(rbind(c(0, 0), c(NaN, f32(26 / 3))), 1L, 16))),
    bad_input_case("infinite values", data = rbind(c(0, 0), c(0, 1), c(Inf, 10), c(10, -Inf)),
                   expect = gives_result(check = unplaceable_rows_in_cluster_1(3:4))),
    bad_input_case("values beyond the float range", data = rbind(c(0, 0), c(0, 1), c(1e300, 0), c(-1e300, 0)),
                   expect = gives_result()),
    # data: shapes
    bad_input_case("0 rows", data = matrix(numeric(0), 0, 2),
                   expect = gives_error("`data` has no rows: at least one point is needed.")),
    bad_input_case("0 rows and 0 columns", data = matrix(numeric(0), 0, 0),
                   expect = gives_error("`data` has no rows")),
    bad_input_case("0 columns", data = matrix(numeric(0), 4, 0),
                   expect = gives_result(check = function(fit, args, routine)
                     expect_identical(fit$cluster, rep(1L, 4)))),
    bad_input_case("1 row, k = 1", data = matrix(c(1.1, 2), 1), k = 1L,
                   expect = gives_result(check = function(fit, args, routine)
                     expect_identical(fit$centroids, matrix(f32(c(1.1, 2)), 1)))),
    bad_input_case("1 row, k = 2", data = matrix(c(1, 2), 1),
                   expect = gives_error("`k` = 2 is larger than the number of points (1)")),
    # data: storage and class
    bad_input_case("integer storage", data = matrix(c(0L, 0L, 10L, 10L, 0L, 1L, 10L, 11L), 4),
                   expect = gives_result(check = same_as_double(x4))),
    bad_input_case("logical storage", data = matrix(c(TRUE, FALSE, NA, TRUE, FALSE, TRUE, TRUE, FALSE), 4),
                   expect = gives_result(check = same_as_double(
                     matrix(c(1, 0, NA, 1, 0, 1, 1, 0), 4)))),
    bad_input_case("complex storage", data = x4 + 1i,
                   expect = gives_result(warning = "imaginary parts discarded",
                                         check = same_as_double(x4))),
    bad_input_case("raw storage", data = matrix(as.raw(c(0, 0, 10, 10, 0, 1, 10, 11)), 4),
                   expect = gives_result(check = same_as_double(x4))),
    bad_input_case("character storage", data = matrix(as.character(x4), 4),
                   expect = gives_error("Not compatible with requested type: [type=character; target=double].")),
    bad_input_case("no dimensions", data = as.vector(x4), expect = gives_error("Not a matrix.")),
    bad_input_case("three dimensions", data = array(0, c(2, 2, 2)), expect = gives_error("Not a matrix.")),
    bad_input_case("a list", data = list(1, 2), expect = gives_error("[type=list; target=double].")),
    bad_input_case("a data frame", data = as.data.frame(x4), expect = gives_error("[type=list; target=double].")),
    bad_input_case("NULL", data = NULL, expect = gives_error("[type=NULL; target=double].")),
    # k
    bad_input_case("k = 0", k = 0L,
                   expect = gives_error("`k` is 0: at least one cluster is needed (k >= 1).")),
    bad_input_case("negative k", k = -3L,
                   expect = gives_error("cannot create std::vector larger than max_size()")),
    bad_input_case("NA k (the smallest integer)", k = NA_integer_,
                   expect = gives_error("cannot create std::vector larger than max_size()")),
    bad_input_case("k beyond the integer range", k = 1e10,
                   expect = gives_error("cannot create std::vector larger than max_size()",
                                        warning = "NAs introduced by coercion to integer range")),
    bad_input_case("k as text", k = "two",
                   expect = gives_error("Not compatible with requested type: [type=character; target=integer].")),
    bad_input_case("k > n, sequential", k = 5L,
                   expect = gives_error("`k` = 5 is larger than the number of points (4)")),
    bad_input_case("k > n, random", k = 5L, init = "random",
                   expect = gives_error("`k` = 5 is larger than the 4 points \"random\" seeding picks from"),
                   ball = gives_error("`k` = 5 is larger than the number of points (4); Ball k-means needs k <= n.")),
    bad_input_case("the largest k, sequential", k = .Machine$integer.max,
                   expect = gives_error("is larger than the number of points (4)")),
    bad_input_case("k > n from a centroid file", k = 6L, max_iter = 0L,
                   init = file_of("0,0\n10,10\n"),
                   expect = gives_result(output = NA), ball = survives(),
                   exact = list(lloyd = lloyd_fit(rbind(c(0, 0), c(10, 10), matrix(0, 4, 2)), 0L, 24))),
    # max_iter
    bad_input_case("max_iter = 0", max_iter = 0L,
                   expect = gives_result(output = NA, check = iterations_are(0L)),
                   exact = list(lloyd = lloyd_fit(x4[1:2, ], 0L, 8))),
    bad_input_case("negative max_iter", max_iter = -7L,
                   expect = gives_result(output = NA, check = iterations_are(0L)), ball = survives(),
                   exact = list(lloyd = lloyd_fit(x4[1:2, ], 0L, 8))),
    bad_input_case("NA max_iter (the smallest integer)", max_iter = NA_integer_,
                   expect = gives_result(output = NA, check = iterations_are(0L)), ball = survives()),
    # Ball k-means prints no convergence message.
    bad_input_case("the largest max_iter", max_iter = .Machine$integer.max,
                   expect = gives_result(output = "^Convergence at iteration: [0-9]+$"),
                   ball = gives_result(output = NA)),
    bad_input_case("max_iter of length 2", max_iter = 1:2,
                   expect = gives_error("Expecting a single value: [extent=2].")),
    # tol
    bad_input_case("NaN tol never converges", tol = NaN,
                   expect = gives_result(output = NA, check = iterations_are(5L))),
    bad_input_case("negative tol never converges", tol = -1,
                   expect = gives_result(output = NA, check = iterations_are(5L))),
    bad_input_case("infinite tol converges at once", tol = Inf,
                   expect = gives_result(output = "^Convergence at iteration: 1$",
                                         check = iterations_are(1L)),
                   ball = gives_result(output = NA, check = iterations_are(1L))),
    bad_input_case("tol beyond the float range is infinite", tol = 1e300,
                   expect = gives_result(output = "^Convergence at iteration: 1$",
                                         check = iterations_are(1L)),
                   ball = gives_result(output = NA, check = iterations_are(1L))),
    bad_input_case("tol as a list", tol = list(0),
                   expect = gives_error("Not compatible with requested type: [type=list; target=double].")),
    # init: paths that name no readable file are R errors naming the path, Ball's too
    bad_input_case("a missing file", init = file.path(tempdir(), "no-such-file.csv"),
                   expect = gives_error(no_file, output = NA)),
    bad_input_case("a directory", init = tempdir(), expect = gives_error(no_file)),
    bad_input_case("an empty path", init = "", expect = gives_error("`init` = \"\" is neither")),
    bad_input_case("NA as init is the path \"NA\"", init = NA_character_,
                   expect = gives_error("`init` = \"NA\" is neither")),
    bad_input_case("a path too long for the system", init = strrep("a", 1e5),
                   expect = gives_error(no_file)),
    bad_input_case("init of length 0", init = character(0),
                   expect = gives_error("Expecting a single string value: [type=character; extent=0].")),
    # init: files with bad contents
    bad_input_case("an empty file", init = file_of(""),
                   expect = gives_result(messages = NA, output = function(text)
                     expect_false(grepl(no_file, text))), ball = survives(),
                   exact = list(lloyd = lloyd_from_origin)),
    bad_input_case("a binary file", init = file_of(as.raw(rep(0:255, 4))),
                   expect = gives_error(bad_line("1 holds 0 values"), fixed = FALSE,
                                        messages = "^Exception in centroid reading"),
                   ball = survives()),
    bad_input_case("one enormous line", init = file_of(big_line),
                   expect = gives_error(bad_line("1 holds 1000000 values but the data has 2 columns"),
                                        fixed = FALSE, messages = NA),
                   ball = survives()),
    bad_input_case("one enormous blank-padded value", max_iter = 0L,
                   init = file_of(paste0(strrep(" ", 1e6), "0,0\n10,10")),
                   expect = gives_result(messages = NA), ball = survives(),
                   exact = list(lloyd = lloyd_fit(rbind(c(0, 0), c(10, 10)), 0L, 8))),
    bad_input_case("a row too short", init = file_of("0,0\n10\n"),
                   expect = gives_error(bad_line("2 holds 1 value but the data has 2 columns"),
                                        fixed = FALSE),
                   ball = survives()),
    bad_input_case("a row too long", init = file_of("0,0,0\n10,10\n"),
                   expect = gives_error(bad_line("1 holds 3 values"), fixed = FALSE),
                   ball = survives()),
    bad_input_case("CRLF line ends", init = file_of("0,0\r\n10,10\r\n"),
                   expect = gives_result(messages = NA), ball = survives(),
                   exact = list(lloyd = lloyd_fit(rbind(c(0, 0.5), c(10, 10.5)), 2L, 16))),
    bad_input_case("CRLF with a blank first line", init = file_of("\r\n0,0\r\n10,10\r\n"),
                   expect = gives_error(bad_line("1 holds 0 values"), fixed = FALSE,
                                        messages = "^Exception in centroid reading$"),
                   ball = survives()),
    bad_input_case("non-numeric fields", init = file_of("0,x\n10,10\n"),
                   expect = gives_error(bad_line("1 holds 1 value"), fixed = FALSE,
                                        messages = "^Exception in centroid reading$"),
                   ball = survives())
  )
  for (routine in names(registered_routines())) {
    before <- call_routine_captured(routine, bad_input_defaults())$value
    for (case in cases) run_bad_input(routine, case)
    # R and the routine are still in working order after all of it.
    expect_identical(call_routine_captured(routine, bad_input_defaults())$value, before)
  }
})

test_that("a run the machine cannot hold is an R error, and R carries on", {
  # About 2^31 centroid rows of 1000 floats: terabytes, more than any machine holds, refused
  # before a byte of it is allocated. An empty centroid file lets the seeding ask for any k.
  empty <- centroid_file(character(0))
  for (routine in names(registered_routines())) {
    got <- call_routine_captured(routine, list(matrix(0, 1, 1000), .Machine$integer.max, 0, 0L,
                                               empty, 0L, FALSE))
    # Annulus and Exponion cap k lower still, and Ball k-means needs k <= n whatever the seeds.
    if (routine %in% c("annulus", "exponion")) {
      expect_match(conditionMessage(got$value), "above the 65536 clusters this algorithm supports")
    } else if (routine == "ball") {
      expect_match(conditionMessage(got$value), "Ball k-means needs k <= n")
    } else {
      expect_s3_class(got$value, "quarvel::memory_request_error")
      expect_match(conditionMessage(got$value),
                   "k = 2147483647 clusters, n = 1 points and d = 1000 columns needs .*; use a smaller k")
    }
    fit <- call_routine_captured(routine, bad_input_defaults())$value
    expect_identical(dim(fit$centroids), c(2L, 2L))
  }
})

test_that("R errors raised inside a routine unwind its native frames", {
  # A coercion warning made an error, or caught by tryCatch, and an R allocation that fails
  # leave by a long jump. They must still be R errors with the native tables released (the
  # valgrind run checks that nothing is lost) and R's generator in working order.
  long_path <- file.path(withr::local_tempdir(), "a-path-longer-than-any-short-string.csv")
  empty <- centroid_file(character(0))
  for (routine in names(registered_routines())) {
    symbol <- paste0("_quarvel_cpp_", routine, "_kmeans")
    run <- function(data, k = 2L, init = long_path)
      .Call(symbol, data, k, 0, 0L, init, 0L, FALSE, PACKAGE = "quarvel")
    withr::with_options(list(warn = 2), expect_error(
      run(x4 + 1i), "(converted from warning) imaginary parts discarded in coercion", fixed = TRUE))
    got <- tryCatch(run(x4 + 1i), warning = identity)
    expect_s3_class(got, "warning")
    # Room for the centroid tables but not for the 3e6 x 10 centroid matrix R receives.
    # (Annulus and Exponion cap k at 65,536, and Ball k-means needs k <= n.)
    if (!routine %in% c("annulus", "exponion", "ball")) {
      limit <- mem.maxVSize()
      withr::defer(mem.maxVSize(limit))
      mem.maxVSize(max(100, ceiling(gc()[2, 2]) + 60))
      expect_error(run(matrix(0, 1, 10), k = 3e6L, init = empty), "memory")
      mem.maxVSize(limit)
    }
    set.seed(5); a <- run(x4, init = "random")
    set.seed(5); expect_identical(run(x4, init = "random"), a)
  }
})

test_that("pipes and devices as centroid files are not read, so nothing blocks or grows", {
  skip_on_os("windows")
  skip_if(Sys.which("timeout") == "" || Sys.which("mkfifo") == "", "needs timeout and mkfifo")
  # A regression here would hang or exhaust memory, so the calls run in a child R with a
  # time limit.
  dir <- withr::local_tempdir()
  fifo <- file.path(dir, "fifo")
  system2("mkfifo", fifo)
  script <- file.path(dir, "special.R")
  writeLines(c(
    "library(quarvel)",
    "for (routine in commandArgs(TRUE)[-1]) for (path in c(commandArgs(TRUE)[1], '/dev/zero', '/dev/urandom')) {",
    "  out <- capture.output(fit <- tryCatch(.Call(paste0('_quarvel_cpp_', routine, '_kmeans'),",
    "    rbind(c(0, 0), c(1, 1)), 2L, 0, 0L, path, 0L, FALSE), error = function(e) conditionMessage(e)))",
    "  cat(routine, path, if (is.list(fit)) 'result' else fit, out, sep = ' | ')",
    "  cat('\\n')",
    "}"), script)
  routines <- names(registered_routines())
  command <- paste(c(shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script), shQuote(fifo),
                     routines), collapse = " ")
  # Cap the child's memory too, except under AddressSanitizer, whose shadow memory needs a
  # vast address space.
  if (!nzchar(Sys.getenv("ASAN_OPTIONS"))) command <- paste("ulimit -v 8000000;", command)
  out <- suppressWarnings(system2("timeout", c("60", "sh", "-c", shQuote(command)),
                                  stdout = TRUE, stderr = TRUE))
  expect_null(attr(out, "status"))
  for (routine in routines) {
    lines <- grep(paste0("^", routine, " \\|"), out, value = TRUE)
    expect_length(lines, 3)
    expect_true(all(grepl(no_file, lines, fixed = TRUE)), label = routine)
  }
})

# The front door, qkmeans(), answers the same inputs with errors that name the argument.
front_door_cases <- list(
  list(name = "NA values", args = list(x = rbind(c(0, 0), c(NA, 1), c(10, 10)), k = 2),
       msg = "`x` has missing (NA) or NaN values in row 2"),
  list(name = "NaN values", args = list(x = rbind(c(0, 0), c(NaN, 1), c(10, 10)), k = 2),
       msg = "`x` has missing (NA) or NaN values in row 2"),
  list(name = "infinite values", args = list(x = rbind(c(0, 0), c(Inf, 1), c(10, 10)), k = 2),
       msg = "`x` has infinite values in row 2"),
  list(name = "0 rows", args = list(x = matrix(numeric(0), 0, 2), k = 1), msg = "`x` has no rows"),
  list(name = "0 columns", args = list(x = matrix(numeric(0), 3, 0), k = 2),
       msg = "`x` has no columns"),
  list(name = "character data", args = list(x = matrix(letters[1:6], 3), k = 2),
       msg = "`x` must be numeric, not a character matrix"),
  list(name = "a list", args = list(x = list(1, 2), k = 1),
       msg = "`x` must be a numeric matrix or a data frame of numeric columns"),
  list(name = "k = 0", args = list(x = x4, k = 0), msg = "`k` = 0 is outside 1..4"),
  list(name = "NA k", args = list(x = x4, k = NA), msg = "`k` must be a single whole number"),
  list(name = "k > n", args = list(x = x4, k = 5), msg = "`k` = 5 is outside 1..4"),
  list(name = "the largest k", args = list(x = x4, k = .Machine$integer.max),
       msg = "`k` = 2147483647 is outside 1..4"),
  list(name = "NA max_iter", args = list(x = x4, k = 2, max_iter = NA),
       msg = "`max_iter` must be a single whole number of iterations, at least 1 (got NA)"),
  list(name = "negative max_iter", args = list(x = x4, k = 2, max_iter = -1),
       msg = "`max_iter` must be a single whole number of iterations, at least 1 (got -1)"),
  list(name = "fractional max_iter", args = list(x = x4, k = 2, max_iter = 2.5),
       msg = "(got 2.5)"),
  list(name = "NaN tol", args = list(x = x4, k = 2, tol = NaN),
       msg = "`tol` must be a single finite number >= 0 (got NaN)"),
  list(name = "negative tol", args = list(x = x4, k = 2, tol = -1), msg = "(got -1)"),
  list(name = "infinite tol", args = list(x = x4, k = 2, tol = Inf), msg = "(got Inf)"),
  list(name = "a missing centroid file", args = list(x = x4, k = 2, init = "/no/such/file.csv"),
       msg = "names no existing centroid file"),
  list(name = "an init matrix of the wrong shape", args = list(x = x4, k = 2, init = matrix(0, 3, 2)),
       msg = "`init` has 3 rows but `k` = 2")
)

test_that("the front door gives a clear R error naming the argument for every bad input", {
  for (case in front_door_cases) for (algorithm in names(registered_routines())) {
    got <- tryCatch(run_quiet(function() do.call(qkmeans, c(case$args, algorithm = algorithm))),
                    error = identity)
    expect_s3_class(got, "error")
    expect_match(conditionMessage(got), case$msg, fixed = TRUE, label = paste(case$name, algorithm))
  }
})

test_that("a table that does not fit in the process's memory is the memory-request error with the sizes", {
  skip_on_os(c("windows", "mac"))
  skip_if_not_installed("processx")
  skip_if(!nzchar(Sys.which("prlimit")), "no prlimit")
  skip_if(nzchar(Sys.getenv("ASAN_OPTIONS")), "AddressSanitizer's allocator stops the process instead")
  # A child R holds its data, then gets an address-space limit 50 MiB above what it holds,
  # below what the runs' own check sees (the machine's memory): the tables of the door and
  # of a routine fail to allocate.
  script <- withr::local_tempfile(fileext = ".R")
  writeLines(c(
    "library(quarvel)",
    "x <- matrix(runif(2e7), ncol = 2)",
    "cat('ready\\n')",
    "invisible(readLines(file('stdin'), n = 1))",
    "for (f in list(function() qkmeans(x, 20, init = 'sequential', iter.max = 2, threads = 1),",
    "               function() cpp_hamerly_kmeans(x, 20L, 0, 2L, 'sequential', 0L, FALSE))) {",
    "  err <- tryCatch({ f(); NULL }, error = identity)",
    "  cat(class(err)[1], conditionMessage(err), '\\n', sep = '|')",
    "}"), script)
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), script, stdin = "|",
                                 stdout = "|", stderr = "|",
                                 env = c("current", R_LIBS = paste(.libPaths(), collapse = ":")))
  withr::defer(child$kill())
  lines <- character(0)
  while (!any(grepl("ready", lines)) && child$is_alive()) {
    child$poll_io(100)
    lines <- c(lines, child$read_output_lines())
  }
  status <- readLines(sprintf("/proc/%d/status", child$get_pid()))
  held_kib <- as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmSize", status, value = TRUE)))
  expect_identical(system2("prlimit", c(sprintf("--pid=%d", child$get_pid()),
                                        sprintf("--as=%.0f", (held_kib + 50 * 1024) * 1024))), 0L)
  child$write_input("go\n")
  child$wait(60000)
  got <- child$read_all_output_lines()
  expect_identical(got, c(
    "quarvel::memory_request_error|the data of n = 10000000 points and d = 2 columns needs more memory than this R process could get (an allocation failed); use fewer points, or free memory.|",
    "quarvel::memory_request_error|cpp_hamerly_kmeans() with k = 20 clusters, n = 10000000 points and d = 2 columns needs more memory than this R process could get (an allocation failed); use fewer points or a smaller k, or free memory.|"))
})
