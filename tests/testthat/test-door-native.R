# The front door's native passes against the R formulas they reproduce, and the run's observer:
# stop, interrupt and the progress bar.

# predict() written in R: squared distances summed over the coordinates in double, only
# a strictly smaller one wins (ties to the lower centre), NA for a row with a non-finite value;
# a finite row whose every distance overflows goes to the smallest |c|^2 - 2 x.c, with x and
# c scaled by the power of two 2^-e above all their magnitudes.
predict_in_r <- function(fit, newdata) {
  centers <- fit$centers
  if (is.null(dim(newdata)) && ncol(centers) > 1L)
    newdata <- matrix(newdata, nrow = 1L, dimnames = list(NULL, names(newdata)))
  newdata <- as.matrix(newdata)
  if (!is.null(colnames(centers)) && !is.null(colnames(newdata)))
    newdata <- newdata[, colnames(centers), drop = FALSE]
  storage.mode(newdata) <- "double"
  n <- nrow(newdata)
  best <- rep(Inf, n)
  cluster <- rep(1L, n)
  for (j in seq_len(nrow(centers))) {
    dist <- numeric(n)
    for (t in seq_len(ncol(newdata))) dist <- dist + (newdata[, t] - centers[j, t])^2
    closer <- which(dist < best)
    cluster[closer] <- j
    best[closer] <- dist[closer]
  }
  finite <- rowSums(!is.finite(newdata)) == 0
  for (i in which(is.infinite(best) & finite)) {
    s <- 2^-(floor(log2(max(abs(c(newdata[i, ], centers))))) + 1)
    f <- vapply(seq_len(nrow(centers)), function(j) {
      dot <- 0
      norm <- 0
      for (t in seq_len(ncol(newdata))) {
        dot <- dot + (newdata[i, t] * s) * centers[j, t]
        norm <- norm + (centers[j, t] * s) * centers[j, t]
      }
      norm - (dot + dot)
    }, numeric(1))
    cluster[i] <- which.min(f)
  }
  cluster[!finite] <- NA_integer_
  names(cluster) <- rownames(newdata)
  cluster
}

# A fit with the given centres, as predict() reads it.
fit_with <- function(centers) structure(list(centers = centers), class = c("qkmeans", "kmeans"))

test_that("predict gives the R model's results: ties, names, data frames, single rows, blocks", {
  set.seed(11)
  grid <- fit_with(rbind(c(0, 0), c(2, 0), c(0, 2), c(2, 2)))
  named <- fit_with(matrix(c(0, 5, -3, 1, 2, 4, 7, 7, 0), 3, dimnames = list(1:3, c("a", "b", "c"))))
  one_d <- fit_with(cbind(c(-1, 1, 1)))  # two equal centres: the lower one always wins
  wide <- fit_with(matrix(round(rnorm(9 * 5), 1), 9, 5))
  big <- matrix(round(rnorm(1000 * 5), 1), ncol = 5)
  big[c(3, 700, 999), 2] <- c(NA, Inf, NaN)
  big[17, ] <- 1e200  # finite, but every squared distance overflows: still placed, not NA
  big[18, ] <- -1e200 * c(1, 2, 0.5, 1, 3)
  cases <- list(
    ties = list(grid, cbind(c(1, 1, 0, 1, 3), c(1, 0, 1, 2, 1))),
    tie_row_vector = list(grid, c(1, 1)),
    named_matrix = list(named, cbind(z = 9, c = c(1, 7), a = c(0, 5), b = c(2, 7))),
    data_frame = list(named, data.frame(c = 0L, b = c(4.5, -1), a = 1:2, row.names = c("r", "s"))),
    subset_rows = list(named, data.frame(a = 1:6, b = 6:1, c = 0)[c(2, 5), ]),
    single_named = list(named, c(c = 1, a = 4, b = 2)),
    unnamed_matrix = list(named, rbind(c(4, 2, 1), c(-3, 4, 0))),
    one_d = list(one_d, c(a = -5, b = 0, c = 1, d = NA, e = -Inf)),
    integer_matrix = list(grid, matrix(c(1L, 3L, 0L, 2L), 2)),
    non_finite = list(grid, rbind(c(NA, 1), c(1, Inf), c(-Inf, NaN))),
    empty = list(grid, matrix(0, 0, 2)),
    blocks_15 = list(wide, big[1:15, ]),
    blocks_16 = list(wide, big[1:16, ]),
    blocks_257 = list(wide, big[1:257, ]),
    blocks_1000 = list(wide, big)
  )
  for (name in names(cases)) {
    fit <- cases[[name]][[1]]
    newdata <- cases[[name]][[2]]
    expect_identical(predict(fit, newdata), predict_in_r(fit, newdata), info = name)
  }
  # Near-ties one unit in the last place apart in double.
  centres <- rbind(c(0, 0), c(1, 0))
  x <- cbind(0.5 + c(-1, 0, 1) * .Machine$double.eps / 2, 0)
  expect_identical(predict(fit_with(centres), x), c(1L, 1L, 2L))
  # The same on one thread as on several.
  withr::with_options(list(quarvel.threads = 1L), one <- predict(wide, big))
  withr::with_options(list(quarvel.threads = 3L), three <- predict(wide, big))
  expect_identical(one, three)
})

test_that("predict keeps its argument errors", {
  named <- fit_with(matrix(1:6 + 0, 2, dimnames = list(1:2, c("a", "b", "c"))))
  expect_error(predict(named, data.frame(a = 1, b = "x", c = 2)), "non-numeric column 'b'")
  expect_error(predict(named, data.frame(a = 1, c = 2)), "lacks the column 'b'")
  expect_error(predict(named, matrix(1, 2, 2)), "has 2 columns but the clustering was fitted to 3")
  expect_error(predict(named, matrix("a", 1, 3)), "must be a numeric matrix")
  expect_error(predict(named, data.frame()), "must be a numeric matrix")
})

test_that("withinss, totss and size are those of the R formulas, bit for bit", {
  set.seed(12)
  x <- matrix(rnorm(30000 * 3, sd = c(1, 1e3, 1e-3)), ncol = 3, byrow = TRUE)
  k <- 9L
  centers <- x[1:k, ] + 0.25
  labels <- list(random = sample.int(k, nrow(x), TRUE), sorted = sort(sample.int(k, nrow(x), TRUE)),
                 one_empty = sample(c(1:4, 6:9), nrow(x), TRUE))
  for (name in names(labels)) {
    cl <- labels[[name]]
    ref_within <- within_ss(x, centers, cl, k)
    ref_tot <- sum(scale(x, scale = FALSE)^2)
    for (threads in c(1L, 2L, 4L)) {
      s <- quarvel:::fit_sums(x, centers, cl, threads)
      info <- paste(name, threads)
      expect_identical(s$withinss, ref_within, info = info)
      expect_identical(s$totss, ref_tot, info = info)
      expect_identical(s$size, tabulate(cl, k), info = info)
    }
  }
  # The total summed by one thread of the conversion's team, as the door takes it.
  ref_tot <- sum(scale(x, scale = FALSE)^2)
  for (threads in c(1L, 2L, 4L)) {
    beside <- attr(quarvel:::prepare_points(x, threads, totss = TRUE), "totss")
    expect_identical(beside, ref_tot, info = threads)
    expect_identical(suppressWarnings(qkmeans(x, centers, iter.max = 2, threads = threads))$totss, ref_tot,
                     info = threads)
  }
  expect_error(quarvel:::fit_sums(x, centers, c(0L, labels$random[-1])), "1..k")
  # Through the door, one point per cluster and a single point.
  five <- f32(x[1:5, ])
  dim(five) <- c(5L, 3L)
  fit <- qkmeans(five, five, algorithm = "lloyd", threads = 1)
  expect_identical(fit$withinss, rep(0, 5))
  expect_identical(fit$totss, sum(scale(five, scale = FALSE)^2))
})

test_that("the total is sum()'s own chain where its roundings part from the exact sum", {
  # After two terms of 2.25 * 2^80 the chain's unit is 2^19 (long double) and each small term
  # is rounded to it: 2^18 and 9 * 2^18 are ties (to even: the sum stalls or alternates),
  # 2^9 + 1 squared rounds up to a whole unit. Threads share the chain in blocks; a block's
  # terms must round as they would one by one.
  big <- 1.5 * 2^40
  # Squares near 2^69 are counts of units, odd and even, that tie one time in four: blocks
  # start on odd sums as well as even ones.
  set.seed(4)
  cases <- list(stall = 2^9, alternate = 3 * 2^9, up = 2^9 + 1, odd = 5 * 2^9 + 3, exact = 2^20,
                parity = round(runif(3000, 2^34, 2^35)))
  for (name in names(cases)) {
    a <- rep(cases[[name]], length.out = 3000)
    a <- as.vector(rbind(a, -a))
    x <- cbind(c(big, -big, a), c(a, big, -big))
    ref <- sum(scale(x, scale = FALSE)^2)
    for (threads in c(1L, 2L, 4L))
      expect_identical(attr(quarvel:::prepare_points(x, threads, totss = TRUE), "totss"), ref,
                       info = paste(name, threads))
  }
  # Magnitudes over twelve decades, where many terms fall near half a unit of the sum.
  set.seed(3)
  x <- matrix(rexp(60000) * 10^runif(60000, -6, 6), ncol = 3)
  ref <- sum(scale(x, scale = FALSE)^2)
  for (threads in c(2L, 4L))
    expect_identical(attr(quarvel:::prepare_points(x, threads, totss = TRUE), "totss"), ref, info = threads)
  # The final rounding to double hides a few units of the long double sum: the chains
  # themselves (double, and long double as hi + lo), shared, against the chain on one thread.
  chained <- function(x, threads) .Call(quarvel:::quarvel_test_chained_sum, x, threads)
  v <- as.vector(rbind(cases$parity, -cases$parity))
  for (x in list(cbind(c(big, -big, v)), cbind(c(big, -big, v * 2^5)), x)) {
    one <- chained(x, 1L)
    for (threads in c(2L, 4L)) expect_identical(chained(x, threads), one, info = threads)
  }
})

test_that("a double matrix passes the door's checks without a copy, other input converted", {
  x <- matrix(c(1, 2, 3, 4, 5, 6), 3, dimnames = list(NULL, c("a", "b")))
  expect_identical(quarvel:::as_point_matrix(x), x)
  expect_identical(quarvel:::as_point_matrix(data.frame(a = 1:3, b = c(4, 5, 6))), x)
  bad <- list(na = c(NA, "missing \\(NA\\) or NaN values in row 2"),
              inf = c(Inf, "infinite values in row 2"))
  for (case in names(bad)) {
    y <- x
    y[2, 2] <- as.numeric(bad[[case]][1])
    expect_error(quarvel:::as_point_matrix(y), bad[[case]][2], info = case)
  }
})

test_that("the door's one pass over x refuses a value that is not finite in any thread's share", {
  set.seed(14)
  x <- matrix(rnorm(3000 * 3), ncol = 3)
  cases <- list(list(row = 3000, col = 3, value = NaN, msg = "missing \\(NA\\) or NaN values in row 3000;"),
                list(row = 1, col = 1, value = -Inf, msg = "infinite values in row 1;"),
                list(row = 1537, col = 2, value = Inf, msg = "infinite values in row 1537;"),
                list(row = c(700, 2900), col = 3:2, value = c(Inf, NA), msg = "NaN values in row 2900;"))
  for (case in cases) {
    y <- x
    y[cbind(case$row, case$col)] <- case$value
    for (threads in c(1L, 3L))
      expect_error(qkmeans(y, 4, threads = threads), case$msg, info = paste(case$row, threads))
  }
})

test_that("an observer can stop a run, and an interrupted run leaves R working", {
  set.seed(13)
  x <- matrix(rnorm(3000), ncol = 3)
  seeds <- x[1:6, ]
  for (alg in kmeans_algorithms()) {
    seen <- integer(0)
    stopper <- function(iteration, shift, distances) {
      seen <<- c(seen, iteration)
      iteration < 2L
    }
    run <- quarvel:::run_algorithm(alg, x, seeds, 0, 100L, observer = stopper)
    if (length(seen)) {
      expect_true(run$stopped, info = alg)
      expect_false(run$converged, info = alg)
      expect_identical(seen, 1:2, info = alg)
      expect_identical(run$iterations, 2L, info = alg)
    }
    # The interrupt reaches R once the run has stopped and released everything. Not under
    # valgrind: a SIGINT that lands inside Sys.sleep's select() makes R jump out of the
    # signal handler, which valgrind's stack tracking cannot follow (it then stops R); the
    # plain and sanitizer suites run it.
    if (nzchar(Sys.getenv("QUARVEL_UNDER_VALGRIND"))) next
    interrupter <- function(iteration, shift, distances) {
      tools::pskill(Sys.getpid(), tools::SIGINT)
      Sys.sleep(0.01)
      TRUE
    }
    got <- tryCatch(quarvel:::run_algorithm(alg, x, seeds, 0, 100L, observer = interrupter),
                    interrupt = function(e) "interrupted")
    if (length(seen)) expect_identical(got, "interrupted", info = alg)
    again <- quarvel:::run_algorithm(alg, x, seeds, 0, 100L)
    expect_true(again$converged, info = alg)
  }
  # At least Lloyd's run asks its observer between iterations.
  expect_true("lloyd" %in% kmeans_algorithms())
})

test_that("the progress bar follows the run and is silent by default in tests", {
  set.seed(14)
  x <- matrix(rnorm(2000), ncol = 2)
  set.seed(15)
  quiet <- capture.output(fit <- qkmeans(x, 4, algorithm = "lloyd", threads = 1), type = "message")
  expect_identical(quiet, character(0))
  withr::local_options(cli.progress_show_after = 0, cli.dynamic = FALSE, cli.ansi = FALSE)
  # cli redraws at most a few times a second; its own tests make every update due this way.
  every_update <- get0("cli_with_ticks", asNamespace("cli"), inherits = FALSE,
                       ifnotfound = function(expr) expr)
  set.seed(15)
  shown <- capture.output(every_update(with_bar <- qkmeans(x, 4, algorithm = "lloyd", threads = 1,
                                                           progress = TRUE)), type = "message")
  expect_match(shown, "^lloyd k-means \\| iteration [0-9]+/100 \\| shift [0-9.e-]+ \\| [0-9,]+ distances", all = FALSE)
  expect_identical(with_bar[c("cluster", "centers", "iter", "withinss")],
                   fit[c("cluster", "centers", "iter", "withinss")])
  withr::local_options(quarvel.progress = TRUE)
  shown <- capture.output(every_update(invisible(compare_kmeans(x, 4, algorithms = "hamerly",
                                                                threads = 1))), type = "message")
  expect_match(shown, "^hamerly k-means \\| iteration", all = FALSE)
  # A run stopped at max_iter leaves no bar behind for the next one.
  shown <- capture.output(every_update(invisible(suppressWarnings(qkmeans(x, 4, iter.max = 2, threads = 1)))),
                          type = "message")
  expect_match(shown, "iteration 1/2", all = FALSE)
  expect_error(qkmeans(x, 4, progress = NA), "`progress` must be TRUE or FALSE")
})

test_that("an interrupt clears the progress bar before R reports it", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # A child R shows the bar of a long run and is interrupted once the bar is on screen. R
  # writes a new line as it reports an interrupt; the bar must be gone from its line by then,
  # so nothing but the clearing follows the last bar before the next output.
  out <- interrupted_child(c("set.seed(1)", "x <- matrix(rnorm(8e5), ncol = 2)"),
                           "qkmeans(x, x[1:200, ], algorithm = 'lloyd', threads = 1, iter.max = 1e6, progress = TRUE)",
                           "lloyd k-means | iteration")
  expect_match(out, "lloyd k-means | iteration", fixed = TRUE)
  expect_match(out, "AFTER interrupted", fixed = TRUE)
  tail <- sub(".*distances[^\r\n]*", "", out)
  expect_false(grepl("\n.*AFTER", sub("AFTER.*", "AFTER", tail)), label = encodeString(tail))
})
