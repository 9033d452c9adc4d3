# The .Call interface: argument conversion, errors, the result list and the cluster vector.
x6 <- matrix(c(1, 2, 3, 4, 5, 6), nrow = 3)

# Printing nothing: the routine announces its convergence.
call_lloyd <- function(data = x6, k = 2L, tol = 0, max_iter = 0L, init = "sequential",
                       int_option = 0L, return_cluster = FALSE) {
  run_quiet(function()
    .Call("_quarvel_cpp_lloyd_kmeans", data, k, tol, max_iter, init, int_option, return_cluster))
}

test_that("bad arguments are errors naming the argument, the first converted one winning", {
  cases <- list(
    list(args = list(data = 1:6), msg = "`data` must be a numeric matrix (Not a matrix.)"),
    list(args = list(data = matrix(letters[1:6], 3)),
         msg = "`data` must be a numeric matrix (Not compatible with requested type: [type=character; target=double].)"),
    list(args = list(data = list(1, 2)),
         msg = "`data` must be a numeric matrix (Not compatible with requested type: [type=list; target=double].)"),
    list(args = list(k = c(1L, 2L)), msg = "`k` must be a single whole number (Expecting a single value: [extent=2].)"),
    list(args = list(tol = numeric(0)), msg = "`tol` must be a single number (Expecting a single value: [extent=0].)"),
    list(args = list(max_iter = "a"),
         msg = "`max_iter` must be a single whole number (Not compatible with requested type: [type=character; target=integer].)"),
    list(args = list(init = 1),
         msg = "`init` must be a single string: \"random\", \"sequential\" or the path of a centroid file (Expecting a single string value: [type=double; extent=1].)"),
    list(args = list(return_cluster = c(TRUE, FALSE)),
         msg = "`return_cluster` must be TRUE or FALSE (Expecting a single value: [extent=2].)"),
    list(args = list(data = 1:6, init = 1),
         msg = "`init` must be a single string: \"random\", \"sequential\" or the path of a centroid file (Expecting a single string value: [type=double; extent=1].)")
  )
  for (cs in cases) {
    err <- tryCatch(do.call(call_lloyd, cs$args), error = identity)
    expect_s3_class(err, "C++Error")
    expect_identical(conditionMessage(err), cs$msg)
  }
})

test_that("R rejects a wrong argument count and unregistered names", {
  expect_error(.Call("_quarvel_cpp_lloyd_kmeans", x6, 2L), "expecting 7")
  expect_error(.Call("cpp_lloyd_kmeans", x6, 2L, 0, 0L, "sequential", 0L, FALSE))
})

test_that("integer and logical matrices are coerced to double", {
  ref <- call_lloyd(data = x6, max_iter = 5L)
  expect_identical(call_lloyd(data = matrix(1:6, 3), max_iter = 5L), ref)
  lg <- matrix(c(TRUE, FALSE, TRUE, FALSE, TRUE, TRUE), 3)
  expect_identical(call_lloyd(data = lg, max_iter = 5L), call_lloyd(data = lg + 0, max_iter = 5L))
})

test_that("the result list has its names, types and optional cluster", {
  fit <- call_lloyd()
  expect_named(fit, c("centroids", "iterations", "distance_calculations"))
  expect_type(fit$iterations, "integer")
  expect_type(fit$distance_calculations, "double")
  expect_identical(fit$centroids, x6[1:2, ])
  fit <- call_lloyd(return_cluster = TRUE)
  expect_named(fit, c("centroids", "iterations", "distance_calculations", "cluster"))
  expect_identical(fit$cluster, c(1L, 2L, 2L))
  # int_option is read by nothing.
  expect_identical(call_lloyd(int_option = -99L, max_iter = 3L), call_lloyd(max_iter = 3L))
})

test_that("the cluster vector is recomputed in double with ties to the lower index", {
  seeds <- centroid_file(c("100,100", "-1,0", "50,50", "60,60", "1,0"))
  pts <- rbind(c(0, 0), c(1.2, 0), c(70, 70))
  fit <- call_lloyd(data = pts, k = 5L, init = seeds, return_cluster = TRUE)
  expect_identical(fit$cluster, c(2L, 5L, 4L))
  # No columns: every distance is 0 and every point goes to cluster 1.
  fit <- call_lloyd(data = matrix(numeric(0), 3, 0), k = 2L, max_iter = 3L,
                    return_cluster = TRUE)
  expect_identical(fit$cluster, rep(1L, 3))
  expect_identical(dim(fit$centroids), c(2L, 0L))
})

test_that("run shapes the seeding cannot serve are R errors", {
  expect_error(call_lloyd(k = 0L), "`k` is 0")
  expect_error(call_lloyd(k = -1L), "cannot create std::vector larger than max_size()", fixed = TRUE)
  expect_error(call_lloyd(k = 4L), "larger than the number of points")
  expect_error(call_lloyd(k = 4L, init = "random"), "larger than the 3 points")
  expect_error(call_lloyd(data = matrix(numeric(0), 0, 2), k = 1L), "`data` has no rows")
  expect_error(call_lloyd(k = NA_integer_), "`k` is NA|at least one cluster|max_size")
})

test_that("distance counts beyond 2^31 are reported exactly", {
  skip_on_cran()
  n <- 50000L
  fit <- call_lloyd(data = matrix(numeric(0), n, 0), k = n)
  expect_identical(fit$distance_calculations, as.double(n) * n)
})

test_that("a SIGINT stops every cpp_* routine within a second and the session carries on", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # A child R runs each routine for ever (tol < 0 never converges) and reports how it ended;
  # the interrupt is sent once the run is under way.
  script <- withr::local_tempfile(fileext = ".R")
  writeLines(c(
    "library(quarvel)",
    "set.seed(1)",
    "x <- matrix(rnorm(20000), ncol = 2)",
    "for (alg in kmeans_algorithms()) {",
    "  f <- get(paste0('cpp_', alg, '_kmeans'))",
    "  cat('running', alg, '\\n')",
    "  got <- tryCatch({ f(x, 20L, -1, .Machine$integer.max, 'sequential', 0L, FALSE); 'finished' },",
    "                  interrupt = function(e) 'interrupted')",
    "  cat(got, alg, '\\n')",
    "}"), script)
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), script, stdout = "|",
                                 stderr = "|",
                                 env = c("current", R_LIBS = paste(.libPaths(), collapse = ":")))
  withr::defer(child$kill())
  pending <- character(0)
  next_line <- function(pattern, seconds) {
    end <- Sys.time() + seconds
    repeat {
      if (any(hit <- grepl(pattern, pending))) {
        line <- pending[which(hit)[1]]
        pending <<- pending[-seq_len(which(hit)[1])]
        return(line)
      }
      if (Sys.time() > end) return(NA_character_)
      child$poll_io(50)
      pending <<- c(pending, child$read_output_lines())
    }
  }
  for (alg in kmeans_algorithms()) {
    expect_false(is.na(next_line(paste("running", alg), 30)), label = alg)
    Sys.sleep(0.3)
    sent <- Sys.time()
    child$interrupt()
    got <- next_line(alg, 1)
    expect_identical(trimws(got), paste("interrupted", alg))
    expect_lt(as.double(Sys.time() - sent, units = "secs"), 1)
  }
})
