# The door's member sums are exact: a mean is the float nearest to (exact sum) / count, the
# same whatever the order of the points, the partial sums they were split into, and the
# points that joined and left again.
exact_means <- function(x, labels, k, drop = integer(0), parts = 1L, doubles = FALSE) {
  test_hook("quarvel_test_exact_means", as.matrix(x), as.integer(labels), as.integer(k),
            as.integer(drop), as.integer(parts), doubles)
}
as_float <- f32

test_that("means are the correctly rounded quotient of the exact sum, on adversarial values", {
  # Each case: values of one column (floats already), and the exact mean rounded to float.
  cases <- list(
    cancellation = list(c(2^100, 1, -2^100), as_float(1 / 3)),
    far_apart = list(c(2^120, -2^120, 2^-140, 2^-140), as_float(2^-141)),
    subnormals = list(rep(2^-149, 3), 2^-149),
    below_subnormal = list(c(2^-149, -2^-149, 2^-149), 0),  # 2^-149 / 3 rounds to 0
    half_subnormal = list(c(2^-148, 0, 0, 2^-149), 2^-149), # 3/4 of 2^-149 rounds up
    negative_zero = list(c(-0, -0), 0),
    ties_to_even = list(c(1, 2^-24), 0.5),                  # (1 + 2^-24) / 2: halfway, even
    above_tie = list(c(1, 2^-24 + 2^-47, 0), as_float((1 + 2^-24 + 2^-47) / 3)),
    mixed_signs = list(c(3e38, -3e38, 1e-38, -1e-45, 7), as_float((as_float(1e-38) + as_float(-1e-45) + 7) / 5))
  )
  for (name in names(cases)) {
    v <- as_float(cases[[name]][[1]])
    got <- exact_means(matrix(v), rep(1L, length(v)), 1)$means[1, 1]
    expect_identical(got, cases[[name]][[2]], label = name)
    expect_false(1 / got < 0 && got == 0, label = paste(name, "no -0"))
  }
})

test_that("order, partial sums and points that join and leave change no bit", {
  set.seed(3)
  n <- 3000
  # Mantissas at exponents from -140 to 100, with large values that cancel in pairs.
  x <- matrix(as_float(runif(n * 3, -1, 1) * 2^sample(-140:100, n * 3, TRUE)), n, 3)
  big <- as_float(runif(200) * 2^120)
  x[1:200, 2] <- big
  x[201:400, 2] <- -big
  labels <- sample(1:5, n, TRUE)
  labels[201:400] <- labels[1:200]
  ref <- exact_means(x, labels, 5)
  expect_identical(ref$counts, tabulate(labels, 5))
  perm <- sample(n)
  expect_identical(exact_means(x[perm, ], labels[perm], 5), ref)
  expect_identical(exact_means(x, labels, 5, parts = 7L), ref)
  # Extra rows that join a cluster and leave it again, added and removed in other parts.
  extra <- x[sample(n, 500), ]
  both <- exact_means(rbind(x, extra), c(labels, sample(1:5, 500, TRUE)), 5,
                      drop = n + seq_len(500), parts = 3L)
  expect_identical(both, ref)
})

test_that("double sums give the correctly rounded double mean at any magnitude", {
  cases <- list(
    cancellation = list(c(2^1000, 1, -2^1000), 1 / 3),
    overflowing_sum = list(rep(1.7e308, 3), 1.7e308),
    far_apart = list(c(2^1023, -2^1023, 2^-1074, 2^-1074, 2^-1074), 2^-1074 * 3 / 5),
    half_subnormal = list(c(2^-1073, 0, 0, 2^-1074), 2^-1074),       # 3/4 of 2^-1074 rounds up
    below_subnormal = list(c(2^-1074, -2^-1074, 2^-1074), 0),       # 2^-1074 / 3 rounds to 0
    ties_to_even = list(c(1, 2^-53), 0.5),                          # halfway: even
    above_tie = list(c(1, 2^-53 + 2^-100), 0.5 + 2^-53),            # a bit far below breaks it
    offset = list(1e15 + c(0.125, 0.25, 0.5), 1e15 + 0.25)          # 0.875 / 3 -> nearest eighth
  )
  for (name in names(cases)) {
    v <- cases[[name]][[1]]
    got <- exact_means(matrix(v), rep(1L, length(v)), 1, doubles = TRUE)$means[1, 1]
    expect_identical(got, cases[[name]][[2]], label = name)
  }
})

test_that("double sums change no bit with the order, the parts and points that join and leave", {
  set.seed(4)
  n <- 2000
  x <- matrix(runif(n * 2, -1, 1) * 2^sample(-1000:1000, n * 2, TRUE), n, 2)
  x[1:100, 1] <- 1e300
  x[101:200, 1] <- -1e300
  labels <- sample(1:4, n, TRUE)
  labels[101:200] <- labels[1:100]
  ref <- exact_means(x, labels, 4, doubles = TRUE)
  perm <- sample(n)
  expect_identical(exact_means(x[perm, ], labels[perm], 4, doubles = TRUE), ref)
  expect_identical(exact_means(x, labels, 4, parts = 5L, doubles = TRUE), ref)
  extra <- x[sample(n, 300), ]
  both <- exact_means(rbind(x, extra), c(labels, sample(1:4, 300, TRUE)), 4,
                      drop = n + seq_len(300), parts = 3L, doubles = TRUE)
  expect_identical(both, ref)
})
