# Lloyd on four points of a line, seeded with the first two: every count below follows by
# hand. Pass 1 means (0, 22/3); pass 2 means (0.5, 10.5); pass 3 repeats them and converges.
line4 <- matrix(c(0, 1, 10, 11), ncol = 1)

test_that("Lloyd converges in the pass that repeats the means and returns the centroids in force", {
  expect_output(fit <- cpp_lloyd_kmeans(line4, 2L, 0, 100L, "sequential", 0L, TRUE),
                "^Convergence at iteration: 3$")
  expect_identical(fit$iterations, 3L)
  expect_identical(fit$distance_calculations, 4 * 2 * 3)
  expect_identical(fit$centroids, matrix(c(0.5, 10.5), ncol = 1))
  expect_identical(fit$cluster, c(1L, 1L, 2L, 2L))
})

test_that("max_iter bounds the passes and fixes which centroids are returned", {
  cases <- list(
    list(max_iter = 0L, iter = 0L, dist = 8, centroids = c(0, 1)),
    list(max_iter = -5L, iter = 0L, dist = 8, centroids = c(0, 1)),
    list(max_iter = 1L, iter = 1L, dist = 16, centroids = f32(c(0, 22 / 3))),
    list(max_iter = 2L, iter = 2L, dist = 24, centroids = c(0.5, 10.5))
  )
  for (cs in cases) {
    expect_silent(fit <- cpp_lloyd_kmeans(line4, 2L, 0, cs$max_iter, "sequential", 0L, FALSE))
    expect_identical(fit$iterations, cs$iter)
    expect_identical(fit$distance_calculations, cs$dist)
    expect_identical(as.vector(fit$centroids), cs$centroids)
  }
})

test_that("seeds that already are the means converge in pass 1 and are returned", {
  x <- matrix(c(0, 2, 10, 12), ncol = 1)
  seeds <- centroid_file(c("1", "11"))
  expect_output(fit <- cpp_lloyd_kmeans(x, 2L, 0, 10L, seeds, 0L, FALSE), "Convergence at iteration: 1")
  expect_identical(fit$iterations, 1L)
  expect_identical(fit$distance_calculations, 8)
  expect_identical(as.vector(fit$centroids), c(1, 11))
})

test_that("a negative tol never converges and a tol equal to the shift does", {
  fit <- cpp_lloyd_kmeans(line4, 2L, -1, 7L, "sequential", 0L, FALSE)
  expect_identical(fit$iterations, 7L)
  expect_identical(fit$distance_calculations, 4 * 2 * 8)
  # Seeds (0, 2) on points (0, 2, 10, 12): pass 1 moves the second centroid from 2 to 8,
  # a root mean square shift of sqrt(36 / 2) = sqrt(18) in float.
  x <- matrix(c(0, 2, 10, 12), ncol = 1)
  tol <- f32(sqrt(f32(18)))
  expect_output(fit <- cpp_lloyd_kmeans(x, 2L, tol, 10L, "sequential", 0L, FALSE), "iteration: 1")
  expect_identical(as.vector(fit$centroids), c(0, 2))
})

test_that("a cluster that loses every member moves to the origin", {
  x <- matrix(c(5, 6), ncol = 1)
  fit <- cpp_lloyd_kmeans(x, 2L, 0, 1L, centroid_file(c("5.5", "100")), 0L, FALSE)
  expect_identical(as.vector(fit$centroids), c(5.5, 0))
})

test_that("Lloyd reaches the partition of stats::kmeans on iris", {
  x <- as.matrix(iris[, 1:4])
  for (k in 2:5) {
    fit <- run_quiet(cpp_lloyd_kmeans, x, k, 0, 100L, "sequential", 0L, TRUE)
    ref <- stats::kmeans(x, x[seq_len(k), , drop = FALSE], iter.max = 100, algorithm = "Lloyd")
    expect_identical(fit$cluster, ref$cluster)
    expect_equal(fit$centroids, unname(ref$centers), tolerance = 1e-5)
    expect_identical(fit$distance_calculations, as.double(nrow(x) * k * fit$iterations))
  }
})
