# Certified runs: from the same start every algorithm ends on Lloyd's labels, iteration count,
# centroid bits and per-iteration shifts, on data made to produce exact and near float ties.
certified_exact <- setdiff(kmeans_algorithms(), "lloyd")

run_traced <- function(algorithm, x, seeds, certified) {
  shifts <- numeric(0)
  # Uncertified runs follow the routines' defined rules, so that they show where those part
  # ways with Lloyd.
  fit <- run_engine(algorithm, x, seeds, 0, 1000L, certified = certified, defined = !certified,
                    observer = function(it, shift, dist) {
                      shifts <<- c(shifts, shift)
                      TRUE
                    })
  fit$shifts <- shifts
  fit
}

expect_lloyd_path <- function(fit, ref, label) {
  expect_identical(fit$cluster, ref$cluster, label = paste(label, "labels"))
  expect_identical(fit$iterations, ref$iterations, label = paste(label, "iterations"))
  expect_identical(fit$centroids, ref$centroids, label = paste(label, "centroids"))
  expect_identical(fit$shifts, ref$shifts, label = paste(label, "shifts"))
}

# Half-integer grids put many points exactly on bisectors of grid centroids: the defined
# routines leave Lloyd's path here (Exponion and Ball on the first, Annulus on the second).
bisector_grid <- function(seed, n = 400L) {
  set.seed(seed)
  d <- sample(2:3, 1)
  k <- sample(c(5, 10, 20), 1)
  x <- matrix(sample(0:4, n * d, TRUE), ncol = d)
  x[seq(1, n, 2), 1] <- x[seq(1, n, 2), 1] + 0.5
  list(x = x, seeds = x[sample(n, k), , drop = FALSE])
}

test_that("certified runs keep Lloyd's path where the defined routines leave it", {
  cases <- list(list(seed = 51, leaves = "exponion"), list(seed = 73, leaves = "annulus"))
  for (case in cases) {
    data <- bisector_grid(case$seed)
    ref <- run_traced("lloyd", data$x, data$seeds, TRUE)
    for (a in case$leaves) {
      defined <- run_traced(a, data$x, data$seeds, FALSE)
      expect_false(identical(defined$centroids, ref$centroids), label = paste(a, "defined"))
      expect_lloyd_path(run_traced(a, data$x, data$seeds, TRUE), ref, paste(a, "certified"))
    }
  }
})

test_that("an exact tie goes to the lower index, as in Lloyd's scan", {
  # From centres 0 and 1.5, point 1 joins cluster 2; the means 0 and 2 then put it at exactly
  # the same distance from both. Lloyd moves it to cluster 1; the defined Ball keeps it where
  # it is (its ring search gives a tie to the own column).
  x <- matrix(c(0, 1, 3), ncol = 1)
  seeds <- matrix(c(0, 1.5), ncol = 1)
  ref <- run_traced("lloyd", x, seeds, TRUE)
  expect_identical(ref$cluster, c(1L, 1L, 2L))
  expect_identical(run_traced("ball", x, seeds, FALSE)$cluster, c(1L, 2L, 2L))
  for (a in certified_exact) expect_lloyd_path(run_traced(a, x, seeds, TRUE), ref, paste("tie", a))
})

test_that("every algorithm follows Lloyd's path on tie-heavy data", {
  set.seed(7)
  shapes <- list(
    grid = matrix(sample(0:4, 3000 * 3, TRUE), ncol = 3),
    bisector = {
      x <- matrix(sample(0:6, 2000 * 4, TRUE), ncol = 4)
      x[seq(1, 2000, 2), 1] <- x[seq(1, 2000, 2), 1] + 0.5
      x
    },
    far_from_origin = matrix(1000 + round(runif(2000 * 2) * 64) / 64, ncol = 2),
    blobs = matrix(rnorm(3000 * 8), ncol = 8) + 6 * matrix(sample(0:3, 3000 * 8, TRUE), ncol = 8))
  ks <- c(grid = 20L, bisector = 50L, far_from_origin = 10L, blobs = 30L)
  for (shape in names(shapes)) {
    x <- shapes[[shape]]
    seeds <- x[sample(nrow(x), ks[[shape]]), , drop = FALSE]
    ref <- run_traced("lloyd", x, seeds, TRUE)
    for (a in certified_exact)
      expect_lloyd_path(run_traced(a, x, seeds, TRUE), ref, paste(shape, a))
  }
})

test_that("certified is the front door's default and is checked", {
  data <- bisector_grid(51)
  # The door refuses repeated starting centres.
  data$seeds <- unique(data$seeds)
  cmp <- compare_kmeans(data$x, init = data$seeds, algorithms = certified_exact)
  expect_true(all(cmp$same_as_lloyd))
  suppressWarnings(expect_identical(
    qkmeans(data$x, init = data$seeds, algorithm = "exponion")$centers,
    qkmeans(data$x, init = data$seeds, algorithm = "lloyd")$centers))
  expect_error(qkmeans(data$x, 3, certified = NA), "`certified` must be TRUE or FALSE")
  expect_error(compare_kmeans(data$x, 3, certified = "yes"), "`certified` must be TRUE or FALSE")
})
