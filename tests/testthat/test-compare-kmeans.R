# compare_kmeans(): every algorithm from the same seeds, set against Lloyd.

blobs <- local({
  set.seed(21)
  centres <- rbind(c(0, 0), c(6, 0), c(0, 6), c(6, 6))
  centres[rep(1:4, each = 40), ] + matrix(rnorm(320), ncol = 2)
})

test_that("all registered algorithms reach Lloyd's partition from the same seeds", {
  set.seed(3)
  cmp <- compare_kmeans(blobs, 6)
  expect_s3_class(cmp, c("kmeans_comparison", "data.frame"))
  expect_identical(cmp$algorithm, kmeans_algorithms())
  expect_identical(names(cmp), c("algorithm", "iterations", "distance_calculations",
                                 "fraction_of_lloyd", "elapsed", "tot.withinss", "refined",
                                 "same_as_lloyd", "converged"))
  expect_true(all(cmp$same_as_lloyd))
  expect_true(all(cmp$converged))
  expect_identical(cmp$fraction_of_lloyd[1], 1)
  expect_identical(cmp$fraction_of_lloyd, cmp$distance_calculations / cmp$distance_calculations[1])
  expect_identical(cmp$distance_calculations[1], 160 * 6 * cmp$iterations[1])
  expect_equal(cmp$tot.withinss, rep(cmp$tot.withinss[1], nrow(cmp)), tolerance = 1e-6)
  expect_true(all(cmp$elapsed >= 0))
  # Each row is the run qkmeans makes from the same seed: one set of seeds for all.
  for (i in seq_len(nrow(cmp))) {
    set.seed(3)
    fit <- qkmeans(blobs, 6, algorithm = cmp$algorithm[i], iter.max = 1000)
    expect_identical(c(fit$iter, fit$distance_calculations),
                     c(cmp$iterations[i], cmp$distance_calculations[i]), info = cmp$algorithm[i])
    expect_identical(fit$tot.withinss, cmp$tot.withinss[i], info = cmp$algorithm[i])
  }
})

test_that("Lloyd is always the first row, and the setting is kept", {
  cmp <- compare_kmeans(blobs, 4, algorithms = rev(kmeans_algorithms()), init = "sequential",
                        times = 2)
  expect_identical(cmp$algorithm[1], "lloyd")
  expect_setequal(cmp$algorithm, kmeans_algorithms())
  expect_identical(attributes(cmp)[c("n", "d", "k", "init", "tol", "iter.max", "times")],
                   list(n = 160L, d = 2L, k = 4L, init = "sequential", tol = 0, iter.max = 1000L,
                        times = 2L))
  expect_error(compare_kmeans(blobs, 4, algorithms = character(0)), "`algorithms` must be a character vector")
  expect_error(compare_kmeans(blobs, 4, algorithms = "median"), "`algorithms` = \"median\" is not a known")
  expect_error(compare_kmeans(blobs, 4, times = 0), "`times` must be a single whole number >= 1")
  expect_error(compare_kmeans(blobs, 4, times = 1e12), "`times` = 1,000,000,000,000 repetitions of every run would not finish")
  expect_error(compare_kmeans(blobs, 200), "`centers` = 200 is outside 1..160")
})

test_that("repetitions are timed after a warm-up, in rotating order, without changing counts", {
  rec <- new.env()
  rec$calls <- character(0)
  suppressMessages(trace("run_algorithm", where = asNamespace("quarvel"), print = FALSE,
                         tracer = bquote(assign("calls", c(get("calls", envir = .(rec)),
                                                           paste(algorithm, iter.max)),
                                                envir = .(rec)))))
  withr::defer(suppressMessages(untrace("run_algorithm", where = asNamespace("quarvel"))))
  algs <- c("lloyd", "hamerly", "tolva")
  once <- compare_kmeans(blobs, 5, algorithms = algs, init = "sequential", iter.max = 50)
  expect_identical(rec$calls, c("lloyd 1", paste(algs, 50)))
  rec$calls <- character(0)
  thrice <- compare_kmeans(blobs, 5, algorithms = algs, init = "sequential", iter.max = 50,
                           times = 3)
  expect_identical(rec$calls, c("lloyd 1", paste(algs[c(1, 2, 3, 2, 3, 1, 3, 1, 2)], 50)))
  # Rows stay in the table's order, Lloyd first, with the same counts and partitions.
  cols <- setdiff(names(once), "elapsed")
  expect_identical(as.data.frame(thrice)[cols], as.data.frame(once)[cols])
  expect_identical(attr(thrice, "times"), 3L)
  expect_identical(quarvel:::timing_order(2, 3), matrix(c(1L, 2L, 2L, 1L, 1L, 2L), 2L, 3L))
  expect_identical(quarvel:::timing_order(1, 2), matrix(1L, 1L, 2L))
})

test_that("partitions are compared as partitions, whatever the cluster numbers", {
  same <- quarvel:::same_partition
  expect_true(same(c(1, 1, 2, 3), c(3, 3, 1, 2)))
  expect_false(same(c(1, 1, 2, 3), c(1, 2, 2, 3)))
  expect_false(same(c(1, 1, 2, 2), c(1, 1, 1, 1)))
  expect_false(same(c(1, 1, 1, 1), c(1, 1, 2, 2)))
})

test_that("a run cut short by iter.max is flagged; max_iter is its other name", {
  expect_warning(cmp <- compare_kmeans(blobs, 6, init = "sequential", iter.max = 1),
                 "did not converge within iter.max = 1")
  expect_false(any(cmp$converged[cmp$algorithm == "lloyd"]))
  expect_output(print(cmp), "Not converged within iter.max: lloyd")
  alias <- suppressWarnings(compare_kmeans(blobs, 6, init = "sequential", max_iter = 1))
  expect_identical(alias[c("iterations", "distance_calculations")], cmp[c("iterations", "distance_calculations")])
  expect_error(compare_kmeans(blobs, 6, iter.max = 5, max_iter = 5), "not both")
  expect_error(compare_kmeans(blobs, 6, max_iter = 0), "`max_iter` must be a single whole number")
})

test_that("print reads as a table and plot draws on any device", {
  cmp <- compare_kmeans(blobs, 4, init = "sequential")
  expect_output(print(cmp), "Exact k-means on 160 points in 2 dimensions, k = 4")
  expect_output(print(cmp), "Same starting centroids for all (sequential)", fixed = TRUE)
  expect_output(print(cmp), "lloyd +[0-9]+ +[0-9,]+ +100.0 %")
  # A row with another partition and a time too short to measure still draws.
  odd <- cmp
  odd$same_as_lloyd[1] <- FALSE
  odd$elapsed[1] <- 0
  expect_output(print(odd), "Partition differs from Lloyd's: lloyd")
  # A subset of the columns prints as a plain data frame.
  expect_output(print(cmp[, c("algorithm", "iterations")]), "^ *algorithm iterations")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(cmp), cmp)
  expect_silent(plot(odd, main = "odd"))
  expect_error(plot(cmp, log = "x"), "`log` must be TRUE or FALSE")
})

test_that("the plot draws into png at both shapes, with or without title, log or linear", {
  skip_if_not(capabilities("png"))
  set.seed(5)
  cmps <- list(compare_kmeans(blobs, 4), compare_kmeans(blobs, 4, times = 2))
  late <- suppressWarnings(compare_kmeans(blobs, 6, init = "sequential", iter.max = 1))
  late$same_as_lloyd[2] <- FALSE
  late$elapsed[3] <- 0
  cases <- expand.grid(cmp = 1:3, width = c(480, 960), log = c(FALSE, TRUE),
                       main = c("default", "none"), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    cmp <- c(cmps, list(late))[[cs$cmp]]
    path <- withr::local_tempfile(fileext = ".png")
    grDevices::png(path, width = cs$width, height = 480)
    out <- if (cs$main == "none") plot(cmp, log = cs$log, main = NULL) else plot(cmp, log = cs$log)
    grDevices::dev.off()
    expect_identical(out, cmp, info = paste(cs, collapse = " "))
    expect_gt(file.size(path), 1000)
  }
  # The default title names the setting; the labels carry iterations and the stop mark.
  expect_identical(quarvel:::comparison_title(late), "k-means on 160 points, 2 dimensions, k = 6")
  labels <- quarvel:::comparison_distance_labels(late)
  # At the limit the count is stats': iter.max + 1.
  expect_identical(labels[1], "100%, 2 it.*")
  expect_match(quarvel:::comparison_distance_labels(cmps[[1]]), "^[0-9.]+%, [0-9]+ it\\.$")
})

test_that("autoplot draws the comparison with ggplot2, log or linear", {
  skip_if_not_installed("ggplot2")
  set.seed(5)
  cmp <- compare_kmeans(blobs, 4, times = 2)
  cmp$same_as_lloyd[3] <- FALSE
  cmp$converged[2] <- FALSE
  cmp$elapsed[4] <- 0
  for (log in c(FALSE, TRUE)) {
    p <- ggplot2::autoplot(cmp, log = log)
    expect_s3_class(p, "ggplot")
    built <- ggplot2::ggplot_build(p)
    bars <- built$plot$data
    expect_identical(levels(bars$panel)[1], "Distance calculations")
    expect_identical(bars$to[bars$row == nrow(cmp)][1], cmp$distance_calculations[1])
    expect_identical(as.character(bars$status[c(1, 3)]), c("Lloyd (reference)", "other partition"))
    # On a log axis every bar of a panel starts at one power of ten at or below its values.
    base <- tapply(bars$from, bars$panel, unique)
    if (log) {
      expect_identical(unname(base[[1]]), 10^floor(log10(min(cmp$distance_calculations))))
      expect_true(all(log10(unlist(base)) %% 1 == 0))
    } else {
      expect_true(all(unlist(base) == 0))
    }
  }
  expect_null(ggplot2::autoplot(cmp, main = NULL)$labels$title)
  expect_error(ggplot2::autoplot(cmp, log = NA), "`log` must be TRUE or FALSE")
  path <- withr::local_tempfile(fileext = ".png")
  grDevices::png(path)
  print(p)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
})
