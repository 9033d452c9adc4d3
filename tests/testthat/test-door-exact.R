# The front door on data that single precision alone would spoil: offsets, scales and a
# million rows, held against stats::kmeans from the same start; and one result rule for every
# algorithm at every stop.

test_that("a million rows give the means, and stats::kmeans' fit from the same start", {
  set.seed(1)
  x <- 1000 + rnorm(1e6)
  fit <- qkmeans(x, 1)
  expect_equal(unname(fit$centers[1, 1]), mean(x), tolerance = 1e-12)
  two <- c(1000 + rnorm(5e5), 1010 + rnorm(5e5))
  start <- matrix(c(999, 1011))
  ref <- stats::kmeans(two, start, iter.max = 100, algorithm = "Lloyd")
  for (alg in c("lloyd", "hamerly")) {
    got <- qkmeans(two, start, algorithm = alg)
    expect_equal(got$tot.withinss, ref$tot.withinss, tolerance = 1e-9, info = alg)
    expect_equal(unname(got$centers), unname(ref$centers), tolerance = 1e-9, info = alg)
    expect_identical(got$size, ref$size, info = alg)
  }
})

test_that("offsets and scales leave the partition of the data itself", {
  x <- as.matrix(iris[, 1:4])
  start <- x[c(1, 51, 101), ]
  ref <- stats::kmeans(x, start, algorithm = "Lloyd")
  for (shift in c(0, 1e8, 1.7e9)) for (scale in c(1, 1e-25, 1e30)) {
    if (shift != 0 && scale != 1) next  # an offset of 1e8 leaves no digits for 1e-25
    fit <- qkmeans(shift + x * scale, shift + start * scale)
    info <- sprintf("shift %g scale %g", shift, scale)
    expect_identical(unname(fit$cluster), unname(ref$cluster), info = info)
    expect_identical(fit$size, ref$size, info = info)
  }
  tiny <- qkmeans(c(1, 2, 3, 10, 11, 12) * 1e-25, cbind(c(1, 10) * 1e-25))
  expect_identical(tiny$size, c(3L, 3L))
  set.seed(2)
  epoch <- 1.7e9 + cbind(runif(500) * 86400, runif(500))
  start <- epoch[1:4, ]
  expect_equal(qkmeans(epoch, start)$tot.withinss,
               stats::kmeans(epoch, start, algorithm = "Lloyd", iter.max = 100)$tot.withinss,
               tolerance = 1e-9)
})

test_that("every algorithm returns Lloyd's centres with labels that are their assignment", {
  x <- scale(quakes[, c("lat", "long", "depth")])
  set.seed(1)
  m <- x[sample(1000, 10), ]
  cases <- list(list(max_iter = 3, tol = 0), list(max_iter = 100, tol = 0.05),
                list(max_iter = 100, tol = 0))
  for (cs in cases) {
    ref <- suppressWarnings(qkmeans(x, m, algorithm = "lloyd", max_iter = cs$max_iter, tol = cs$tol))
    for (alg in kmeans_algorithms()) {
      info <- sprintf("%s max_iter %d tol %g", alg, cs$max_iter, cs$tol)
      fit <- suppressWarnings(qkmeans(x, m, algorithm = alg, max_iter = cs$max_iter, tol = cs$tol))
      expect_identical(fit$cluster, ref$cluster, info = info)
      expect_identical(fit$centers, ref$centers, info = info)
      expect_identical(fit$iter, ref$iter, info = info)
      if (cs$max_iter == 3) {
        # At the limit, as in stats: the last assignment and the means of its clusters.
        expect_equal(unname(fit$centers), unname(rowsum(x, fit$cluster) / fit$size),
                     tolerance = 1e-14, info = info)
      } else {
        # Otherwise the labels are the assignment to the centres returned.
        nearest <- apply(x, 1, function(p) which.min(colSums((t(fit$centers) - p)^2)))
        expect_identical(unname(fit$cluster), unname(nearest), info = info)
      }
    }
  }
  # -0 in a start is 0.
  z <- matrix(c(-0, 1, 2))
  lloyd <- qkmeans(z, z, algorithm = "lloyd")$centers
  for (alg in kmeans_algorithms())
    expect_identical(1 / qkmeans(z, z, algorithm = alg)$centers[1, 1], 1 / lloyd[1, 1], info = alg)
})

test_that("the nearest-centre test is exact where double arithmetic cannot tell", {
  compare <- function(x, a, b) test_hook("quarvel_test_compare_squared", x, a, b)
  cases <- list(
    # (x, a, b, sign of |x - a|^2 - |x - b|^2)
    list(0, 3, -3, 0L),
    list(0, 1, -1 - 2^-52, -1L),                      # the squares differ by 2^-51 + 2^-104
    list(c(1e308, 1e308), c(-1e308, 1e308), c(1e308, -1e308), 0L),  # squares overflow
    list(c(1e308, 1e308), c(-1e308, 1e308), c(1e308, -1e308 + 2^971), 1L),
    list(c(2^-1074, 0), c(0, 2^-1074), c(2^-1073, 0), 1L),  # squares underflow: 2 vs 1
    list(c(2^-1074, 0), c(0, 2^-1074), c(2^-1074, 2^-1074 * 2), -1L),  # 2 vs 4 (units 2^-2148)
    list(c(0, 0), c(3, 4), c(5, 2^-30), -1L),         # 25 against 25 + 2^-60
    list(0.1 * 1:4, 0.1 * 1:4 + 2^-40, 0.1 * 1:4 - 2^-40, 0L)
  )
  for (cs in cases) {
    info <- paste(format(unlist(cs[1:3]), digits = 17), collapse = " ")
    got <- compare(cs[[1]], cs[[2]], cs[[3]])
    expect_identical(got, rep(cs[[4]], 2), info = info)
  }
})

test_that("points within rounding of a bisector go where exact arithmetic puts them", {
  # 0.5 -+ 1e-12 round to 0.5 in single precision, a tie there; exactly, each is on its side.
  x <- matrix(c(0, 0.5 - 1e-12, 0.5 + 1e-12, 1, 0.25, 0.75))
  start <- matrix(c(0, 1))
  ref <- stats::kmeans(x, start, algorithm = "Lloyd")
  for (alg in kmeans_algorithms()) for (t in c(1L, 2L)) {
    fit <- qkmeans(x, start, algorithm = alg, threads = t)
    info <- paste(alg, t)
    expect_identical(unname(fit$cluster), c(1L, 1L, 2L, 2L, 1L, 2L), info = info)
    expect_identical(c(fit$iter, unname(fit$cluster)), c(ref$iter, ref$cluster), info = info)
    expect_gt(fit$refined, 0)
  }
  # The same by 1 in the last place of doubles, with an exact tie (to the lower number).
  y <- matrix(c(0, 0.25, 0.5 - 2^-53, 0.5, 0.5 + 2^-53, 0.75, 1))
  ref <- stats::kmeans(y, start, algorithm = "Lloyd")
  for (alg in kmeans_algorithms()) {
    fit <- qkmeans(y, start, algorithm = alg)
    expect_identical(c(fit$iter, unname(fit$cluster)), c(ref$iter, ref$cluster), info = alg)
  }
})

test_that("a point that leaves its centre for a near tie of two others is decided exactly", {
  # The first point leaves centre 1, whose half-gap to the others (50) dwarfs its distances to
  # centres 2 and 3, equal in single precision (1 and 1) but not exactly (centre 3 is nearer).
  x <- matrix(c(101 + 1e-9, 0, 1, 100.5, 102.5, 99.5, 103))
  start <- matrix(c(0, 100, 102))
  for (iter in c(1L, 10L)) {
    ref <- suppressWarnings(stats::kmeans(x, start, iter.max = iter, algorithm = "Lloyd"))
    for (alg in kmeans_algorithms()) for (t in c(1L, 2L)) {
      fit <- suppressWarnings(qkmeans(x, start, iter.max = iter, algorithm = alg, threads = t))
      expect_identical(unname(fit$cluster), ref$cluster, info = paste(alg, iter, t))
    }
  }
})

test_that("stats' pass count, the means of huge and offset data, and the limit", {
  # stats' first pass always counts as a change.
  four <- qkmeans(matrix(c(0, 1, 5, 6)), matrix(c(0.5, 5.5)), algorithm = "Lloyd")
  expect_identical(four$iter, 2L)
  # Multiples of 1/8 offset by 1e15: the exact means, rounded once (to an eighth).
  set.seed(1)
  x <- matrix(round(rnorm(600) * 8) / 8, 200) + 1e15
  start <- x[c(1, 2, 3), ]
  for (alg in kmeans_algorithms()) {
    fit <- qkmeans(x, start, algorithm = alg)
    exact <- 1e15 + rowsum(x - 1e15, fit$cluster) / fit$size
    expect_lte(max(abs(fit$centers - exact)), 0.125)
    expect_identical(fit$centers, round(fit$centers * 8) / 8, info = alg)
  }
  # Finite data near the largest double: finite centres, the exact means.
  set.seed(2)
  big <- matrix(runif(300, 0.5, 1) * 1e308, 100)
  fit <- qkmeans(big, 3)
  expect_true(all(is.finite(fit$centers)))
  expect_equal(unname(fit$centers), unname(rowsum(big / 64, fit$cluster) / fit$size * 64),
               tolerance = 1e-15)
})
