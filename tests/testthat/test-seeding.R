# Seeding: "sequential", "random" through R's generator, and anything else as a file path.

# The native shuffle, written again in R from its definition.
shuffle_r <- function(m) {
  v <- seq_len(m) - 1L
  if (m > 1) for (i in 0:(m - 2)) {
    j <- i + trunc((m - i) * runif(1))
    if (j >= m) j <- m - 1
    tmp <- v[i + 1]; v[i + 1] <- v[j + 1]; v[j + 1] <- tmp
  }
  v
}

seeds_of <- function(x, k, init) cpp_lloyd_kmeans(x, k, 0, 0L, init, 0L, FALSE)$centroids

test_that("\"sequential\" takes the first k rows, converted to float, whatever the seed", {
  x <- matrix(c(1, 2, 3, 4, 5, 6), nrow = 3)
  expect_identical(seeds_of(x, 3L, "sequential"), x)
  y <- matrix(c(0.1, 0.2, 0.3), ncol = 1)
  set.seed(1); before <- .Random.seed
  expect_identical(as.vector(seeds_of(y, 2L, "sequential")), f32(c(0.1, 0.2)))
  expect_identical(.Random.seed, before)
})

test_that("\"random\" picks the rows of a Fisher-Yates shuffle drawn from R's generator", {
  x <- matrix(as.double(0:49), ncol = 1)
  set.seed(42); got <- seeds_of(x, 3L, "random"); after <- .Random.seed
  set.seed(42); idx <- shuffle_r(50)
  expect_identical(as.vector(got), as.double(idx[1:3]))
  expect_identical(after, .Random.seed)  # exactly 49 draws
  set.seed(42); expect_identical(seeds_of(x, 3L, "random"), got)
  set.seed(7); before <- .Random.seed
  expect_identical(as.vector(seeds_of(matrix(5, 1, 1), 1L, "random")), 5)
  expect_identical(.Random.seed, before)  # one point: no draw
})

test_that("with a million points or more \"random\" picks among the first 10,000", {
  skip_on_cran()
  big <- matrix(as.double(seq_len(1e6) - 1), ncol = 1)
  set.seed(3); got <- seeds_of(big, 20L, "random"); after <- .Random.seed
  set.seed(3); runif(9999)
  expect_identical(after, .Random.seed)
  expect_true(all(got < 10000))
  less <- big[-1, , drop = FALSE]
  set.seed(3); seeds_of(less, 1L, "random"); after <- .Random.seed
  set.seed(3); runif(nrow(less) - 1)
  expect_identical(after, .Random.seed)
})

test_that("keywords are exact; anything else is a file path", {
  x <- matrix(c(1, 2, 3, 4), ncol = 1)
  for (init in c("Random", " sequential", "sequential ", "RANDOM")) {
    expect_error(seeds_of(x, 2L, init), "names no readable centroid file")
  }
})
