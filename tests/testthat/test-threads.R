# Threads split the passes, never the results: centroids, labels, iterations and distance
# counts are the same bits for every thread count.
test_that("every algorithm gives the same bits on 1, 2, 3 and 4 threads", {
  set.seed(7)
  blobs <- function(n, d, k) {
    centres <- matrix(rnorm(k * d, sd = 6), k)
    centres[sample(k, n, TRUE), , drop = FALSE] + matrix(rnorm(n * d), n)
  }
  # Small real data, a case where every thread gets many blocks of 256 points, a tie-heavy
  # integer grid, many clusters, and enough clusters (over 512) for the centroid-pair pass
  # to be shared among threads too.
  cases <- list(
    list(x = as.matrix(iris[, 1:4]), k = 3),
    list(x = blobs(6000, 5, 12), k = 12),
    list(x = matrix(sample(0:6, 8000, TRUE), ncol = 2), k = 9),
    list(x = blobs(3000, 3, 60), k = 60),
    list(x = blobs(4000, 2, 600), k = 600)
  )
  for (cs in cases) {
    seeds <- cs$x[sample(nrow(cs$x), cs$k), , drop = FALSE]
    for (alg in kmeans_algorithms()) {
      runs <- lapply(1:4, function(t) {
        r <- quarvel:::run_algorithm(alg, cs$x, seeds, 0, 300L, threads = t)
        r$elapsed <- NULL
        r
      })
      for (t in 2:4) expect_identical(runs[[t]], runs[[1]], info = sprintf("%s, %d threads", alg, t))
    }
  }
})

test_that("the threads argument is checked and reaches the run", {
  expect_error(qkmeans(iris[, 1:4], 3, threads = 0), "`threads` must be a single whole number >= 1")
  expect_error(qkmeans(iris[, 1:4], 3, threads = 1.5), "`threads`")
  expect_true(quarvel_threads() >= 1L)
  withr::local_options(quarvel.threads = 2)
  expect_identical(quarvel_threads(), 2L)
  set.seed(1); a <- qkmeans(iris[, 1:4], 3, algorithm = "lloyd")
  set.seed(1); b <- qkmeans(iris[, 1:4], 3, algorithm = "lloyd", threads = 1)
  expect_identical(a, b)
})

test_that("forked children run and return the same results", {
  skip_on_os("windows")
  set.seed(3)
  x <- matrix(rnorm(20000), ncol = 4)
  seeds <- x[1:8, ]
  ref <- quarvel:::run_algorithm("hamerly", x, seeds, 0, 100L, threads = 2)
  ref$elapsed <- NULL
  # The parent has used its thread pool; the children must neither hang nor crash.
  out <- parallel::mclapply(1:2, function(i) {
    r <- quarvel:::run_algorithm("hamerly", x, seeds, 0, 100L, threads = 2)
    r$elapsed <- NULL
    list(r, .Call(quarvel:::quarvel_threads_available))
  }, mc.cores = 2)
  for (o in out) {
    expect_identical(o[[1]], ref)
    expect_identical(o[[2]], 1L)
  }
})
