# Centroid files: the line parser on its own, then seeding from a file end to end
# (max_iter = 0 returns the seeds unchanged).

seeds_from <- function(x, k, path) cpp_lloyd_kmeans(x, k, 0, 0L, path, 0L, FALSE)$centroids

test_that("each line parses by its own rules: quotes go, bad values are left out", {
  cases <- list(
    list(line = '"1.5","2"', row = c(1.5, 2), failures = 0),
    list(line = " 1e3, -2", row = c(1000, -2), failures = 0),
    list(line = "1,abc,3", row = c(1, 3), failures = 1),
    list(line = "1,,3", row = c(1, 3), failures = 1),
    list(line = "1,2,", row = c(1, 2), failures = 0),
    list(line = "", row = numeric(0), failures = 0),
    list(line = "1e39,2", row = 2, failures = 1),
    list(line = ",1", row = 1, failures = 1),
    list(line = '"",1', row = 1, failures = 1),
    list(line = "2x,0x1p3,-inf", row = c(2, 8, -Inf), failures = 0),
    list(line = "0.1,7\r", row = c(f32(0.1), 7), failures = 0)
  )
  for (cs in cases) {
    got <- parse_centroid_text(paste0(cs$line, "\n"))
    expect_identical(got$rows, list(cs$row), info = cs$line)
    expect_identical(got$failures, cs$failures, info = cs$line)
  }
})

test_that("every line counts, only the first k are parsed, a final newline adds none", {
  expect_identical(parse_centroid_text("1\n\n3\n")$rows, list(1, numeric(0), 3))
  got <- parse_centroid_text("1\n2\n3\njunk\n,,", k = 3L)
  expect_identical(got$rows, list(1, 2, 3))
  expect_identical(got$failures, 0)
  expect_identical(parse_centroid_text("1\n2", k = 0L)$rows, list())
})

test_that("a file seeds the first k rows and leaves the rest of the table at zero", {
  x <- matrix(c(1, 2, 3, 4, 5, 6), nrow = 3)
  five <- centroid_file(c("1,2", "3,4", "5,6", "junk", "7,abc"))
  expect_identical(error_console(got <- seeds_from(x, 3L, five)), character(0))
  expect_identical(got, rbind(c(1, 2), c(3, 4), c(5, 6)))
  one <- centroid_file("-1.5,2.25")
  expect_identical(seeds_from(x, 3L, one), rbind(c(-1.5, 2.25), c(0, 0), c(0, 0)))
})

test_that("quoted, blank-led and unparsable values behave the same end to end", {
  x <- matrix(c(1, 2, 3, 4, 5, 6), nrow = 3)
  path <- centroid_file(c('"1.5","2"', " 1e3, -2", "1,abc,3"))
  expect_silent(msgs <- error_console(got <- seeds_from(x, 3L, path)))
  expect_identical(msgs, "Exception in centroid reading")
  expect_identical(got, rbind(c(1.5, 2), c(1000, -2), c(1, 3)))
})

test_that("a path that names no readable file is an R error naming it, for every routine", {
  x <- matrix(c(0, 2, 10, 12), ncol = 1)
  missing <- file.path(withr::local_tempdir(), "none.csv")
  routines <- registered_routines()
  for (routine in names(routines)) {
    fun <- routines[[routine]]
    out <- capture.output(err <- tryCatch(fun(x, 2L, 0, 5L, missing, 0L, FALSE), error = identity))
    expect_s3_class(err, "error")
    expect_match(conditionMessage(err), missing, fixed = TRUE, label = routine)
    expect_identical(out, character(0), label = routine)
  }
})

test_that("a subnormal float in a centroid file is a value; underflow to 0 and overflow are not", {
  x <- matrix(c(0, 2, 10, 12), ncol = 1)
  path <- withr::local_tempfile(fileext = ".csv")
  writeLines(c("1e-42", "10"), path)
  fit <- cpp_lloyd_kmeans(x, 2L, 0, 0L, path, 0L, FALSE)
  expect_identical(fit$centroids[1, 1], readBin(writeBin(1e-42, raw(), size = 4L), "double", size = 4L))
  for (bad in c("1e-50", "1e39")) {
    writeLines(c(bad, "10"), path)
    msgs <- error_console(expect_error(cpp_lloyd_kmeans(x, 2L, 0, 0L, path, 0L, FALSE), "line 1 holds 0 values"))
    expect_identical(msgs, "Exception in centroid reading")
  }
})

test_that("a line read with other than d values is an R error naming file, line and lengths", {
  x <- matrix(c(1, 2, 3, 4, 5, 6), nrow = 3)
  cases <- list(
    list(lines = c("1,2", "5"), msg = "line 2 holds 1 value but the data has 2 columns", stderr = 0),
    list(lines = c("1,2,3"), msg = "line 1 holds 3 values but the data has 2 columns", stderr = 0),
    list(lines = c("1,2", ""), msg = "line 2 holds 0 values", stderr = 0),
    list(lines = c("1e39,2", "1,2"), msg = "line 1 holds 1 value", stderr = 1),
    list(lines = c("1,,x"), msg = "line 1 holds 1 value", stderr = 2)
  )
  for (cs in cases) {
    path <- centroid_file(cs$lines)
    msgs <- error_console(err <- tryCatch(seeds_from(x, 2L, path), error = identity))
    expect_s3_class(err, "error")
    expect_match(conditionMessage(err), cs$msg, fixed = TRUE)
    expect_match(conditionMessage(err), basename(path), fixed = TRUE)
    expect_identical(msgs, rep("Exception in centroid reading", cs$stderr))
  }
  # Lines past k are never checked.
  expect_identical(seeds_from(x, 1L, centroid_file(c("1,2", "5"))), matrix(c(1, 2), 1))
})
