# Ball's first assignment builds its n x k table of expanded squared distances a block of rows
# at a time. Every entry must keep the bits of the whole product: the matrix library picks
# its depth split, register blocks and even its product routine from the shape, and a block
# that took another path would round a dot product differently.

blocked_distances <- function(x, centroids, block_rows)
  test_hook("quarvel_test_ball_blocked_distances", x, centroids, as.integer(block_rows))

test_that("the row blocks were checked against the Eigen this build uses", {
  # checked_block_rows reads Eigen's internal blocking. With another Eigen a run takes the
  # whole product (n x k floats of memory), whose bits are that Eigen's own: Eigen 3.3.9 rounds
  # the product otherwise. DESCRIPTION asks for the RcppEigen of the checked Eigen, and
  # `make deps` installs it into .rlib/ when an older one is found. For a new Eigen: run this
  # file's bit tests with blocks_checked_eigen (src/ball/ball_routines.h) and the minimum in
  # DESCRIPTION set to it, and keep both if they pass.
  r <- blocked_distances(matrix(0, 2, 1), matrix(0, 1, 1), 48)
  expect_identical(r$eigen, r$checked_eigen,
                   label = "the Eigen version this build uses (the blocking was checked against another; run make deps)")
  # RcppEigen 0.3.X.Y.Z carries Eigen 3.X.Y.
  linking <- utils::packageDescription("quarvel")$LinkingTo
  wanted <- regmatches(linking, regexec("RcppEigen \\(>= ([0-9.]+)\\)", linking))[[1L]][2L]
  expect_identical(unclass(package_version(wanted))[[1L]][2:4], r$checked_eigen,
                   label = "the Eigen of the RcppEigen that DESCRIPTION asks for")
})

test_that("the table built in row blocks has the whole product's bits", {
  # n not a multiple of any register block; d from a single product up to depths the library
  # splits (1000); k = 1 takes a matrix-vector product.
  cases <- expand.grid(d = c(1, 2, 5, 9, 64, 300, 1000), k = c(1, 3, 257))
  cases <- rbind(data.frame(n = 1013, block = 96, cases[cases$d < 300 | cases$k < 257, ]),
                 data.frame(n = 1013, block = 144, d = c(300, 1000), k = 50))
  set.seed(11)
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    x <- matrix(rnorm(cs$n * cs$d, sd = 4), cs$n)
    x[5, 1] <- NaN
    cen <- x[sample.int(cs$n, cs$k), , drop = FALSE] + rnorm(cs$k * cs$d)
    r <- blocked_distances(x, cen, cs$block)
    label <- sprintf("n = %d, d = %d, k = %d, blocks of %d", cs$n, cs$d, cs$k, cs$block)
    expect_gt(length(r$pieces), 5, label = label)
    expect_identical(sum(r$pieces), as.integer(cs$n), label = label)
    expect_identical(r$differing, 0, label = label)
  }
})

test_that("no block is short enough to take another of the library's paths", {
  # A last block of 1 row would go through a matrix-vector product, one of fewer than 20 rows,
  # columns and depth through a coefficient-wise product, and a block not a multiple of the
  # register blocks would move rows to the tail kernels: each rounds otherwise.
  cases <- list(list(n = 150, block = 48, pieces = c(48L, 48L, 54L)),
                list(n = 97, block = 96, pieces = 97L),
                list(n = 98, block = 96, pieces = 98L),
                list(n = 160, block = 48, pieces = c(48L, 48L, 64L)),
                list(n = 300, block = 50, pieces = 300L),
                list(n = 300, block = 12, pieces = 300L))
  set.seed(12)
  for (cs in cases) for (d in c(5, 8)) {
    x <- matrix(rnorm(cs$n * d, sd = 3), cs$n)
    cen <- matrix(rnorm(5 * d, sd = 3), 5)
    r <- blocked_distances(x, cen, cs$block)
    label <- sprintf("n = %d, d = %d, blocks of %d", cs$n, d, cs$block)
    expect_identical(r$pieces, cs$pieces, label = label)
    expect_identical(r$differing, 0, label = label)
  }
})

test_that("the first assignment in blocks labels every point as the whole table does", {
  # k = 1000 gives blocks of 1008 rows, so 2,600 points make three; near-ties between
  # centroids come from points duplicated among them.
  set.seed(13)
  x <- matrix(round(rnorm(2600 * 2, sd = 30)), 2600)
  cen <- x[sample.int(2600, 1000), ] + 0.5
  r <- blocked_distances(x, cen, 1008)
  expect_identical(r$pieces, c(1008L, 1008L, 584L))
  expect_identical(r$differing, 0)
  expect_identical(r$labels, r$whole_labels)
})
