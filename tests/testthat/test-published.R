# The door's bound rules (published = TRUE, with certified): one first assignment, lower bounds
# re-tightened by every search, Annulus cut at both ends, each distance evaluated once. They
# must prune more than the defined rules and still end on Lloyd's result.
run <- run_engine
bound_four <- c("elkan", "hamerly", "annulus", "exponion")

test_that("line4 counts under the published rules, derived by hand", {
  # From centroids 0 and 1, no first assignment: iteration 1 is it. Per iteration 1 pair and
  # 2 movements. Iteration 1: the 4 own distances (Elkan: 0's is its first candidate's test,
  # the rest as Hamerly), then 1, 10 and 11 measure c1 and join it (4 + 3); 0 stays, its
  # half-gap 0.5 covering u = 0. Iteration 2 (0, 22/3): 1 tightens to 6.33 and measures c0
  # (2); 10 and 11 tighten to 2.67 and 3.67 and their lower bounds 10 and 11, set by the
  # search of iteration 1 although they stayed, keep them (1 + 1). Iteration 3 (0.5, 10.5):
  # every bound holds. A run stopped by max_iter assigns once more against the centroids it
  # returns: 1 pair and 4 own distances after iteration 1 (15), 1 pair after iteration 2
  # (18). The defined rules spend 17, 24 and 27-29.
  x <- matrix(c(0, 1, 10, 11), ncol = 1)
  seeds <- matrix(c(0, 1), ncol = 1)
  cases <- list(list(max_iter = 1L, dist = 15, centroids = c(0, 22 / 3)),
                list(max_iter = 2L, dist = 18, centroids = c(0.5, 10.5)),
                list(max_iter = 100L, dist = 20, centroids = c(0.5, 10.5)))
  for (cs in cases) for (a in bound_four) {
    fit <- run(a, x, seeds, 0, cs$max_iter, certified = TRUE, published = TRUE)
    info <- paste(a, "max_iter", cs$max_iter)
    expect_identical(fit$distance_calculations, cs$dist, info = info)
    expect_equal(as.vector(fit$centroids), cs$centroids, tolerance = 1e-7, info = info)
  }
})

test_that("the published rules prune well below the defined ones and keep Lloyd's result", {
  set.seed(3)
  x <- matrix(runif(4000), ncol = 2)
  seeds <- x[1:20, ]
  ref <- run("lloyd", x, seeds, 0, 1000L, certified = TRUE)
  # Measured ratios on this fixture: 0.55, 0.49, 0.63, 0.56, 0.87 (Annulus' defined one-sided
  # cut already does well about the centred data's origin).
  ceiling <- c(elkan = 0.65, hamerly = 0.6, annulus = 0.7, exponion = 0.65, ball = 0.95)
  for (a in names(ceiling)) {
    pub <- run(a, x, seeds, 0, 1000L, certified = TRUE, published = TRUE)
    def <- run(a, x, seeds, 0, 1000L, certified = TRUE, published = FALSE)
    expect_identical(pub$cluster, ref$cluster, info = a)
    expect_identical(pub$iterations, ref$iterations, info = a)
    expect_identical(pub$centroids, ref$centroids, info = a)
    expect_lt(pub$distance_calculations, ceiling[[a]] * def$distance_calculations, label = a)
  }
})

test_that("one assignment against the starting centroids, and none lost without iterations", {
  # The first assignment costs at most Lloyd's n * k plus the centroid pairs; the defined
  # rules assign every point twice in their first iteration. With no iteration the labels
  # are still Lloyd's.
  set.seed(5)
  x <- matrix(runif(3000), ncol = 3)
  seeds <- x[1:25, ]
  n <- nrow(x); k <- nrow(seeds)
  lloyd0 <- run("lloyd", x, seeds, 0, 0L, certified = TRUE)
  for (a in bound_four) {
    first <- run(a, x, seeds, 0, 0L, certified = TRUE, published = TRUE)
    expect_lte(first$distance_calculations, n * k + k * (k - 1) / 2, label = a)
    expect_gt(run(a, x, seeds, 0, 1L, certified = TRUE, published = FALSE)$distance_calculations, n * k,
              label = a)
    expect_identical(run(a, x, seeds, 0, 0L, certified = TRUE, published = TRUE)$cluster, lloyd0$cluster,
                     info = a)
  }
})

test_that("Ball measures a ring point's own distance once", {
  # Three clusters in 1,000 dimensions: nearly every point is in a ring, and each used to pay
  # for its own centroid twice (about 1.17 x Lloyd's count here).
  set.seed(4)
  x <- matrix(runif(300 * 1000), ncol = 1000)
  seeds <- x[1:3, ]
  ref <- run("lloyd", x, seeds, 0, 1000L, certified = TRUE)
  pub <- run("ball", x, seeds, 0, 1000L, certified = TRUE, published = TRUE)
  expect_identical(pub$cluster, ref$cluster)
  expect_identical(pub$centroids, ref$centroids)
  expect_lte(pub$distance_calculations, 1.01 * ref$distance_calculations)
})

test_that("published counts and results do not depend on the thread count", {
  set.seed(6)
  x <- matrix(runif(40000), ncol = 4)
  seeds <- x[1:30, ]
  for (a in c(bound_four, "ball")) {
    runs <- lapply(c(1L, 3L), function(t) {
      r <- run(a, x, seeds, 0, 300L, threads = t, certified = TRUE, published = TRUE)
      r[c("cluster", "centroids", "iterations", "distance_calculations")]
    })
    expect_identical(runs[[2]], runs[[1]], info = a)
  }
})

test_that("Elkan's searches side by side give the bits and counts of the one-by-one search", {
  # Wide rows go through the paired kernel, narrow ones through distance(); zero columns
  # change no sum, so the widened data must give the same run (slack-free, whose pruning
  # does not depend on the width), on any thread count, and certified still Lloyd's.
  set.seed(8)
  x <- matrix(runif(3000 * 10), ncol = 10)
  seeds <- x[1:40, ]
  wide <- cbind(x, matrix(0, nrow(x), 31))
  wide_seeds <- cbind(seeds, matrix(0, 40, 31))
  narrow <- run("elkan", x, seeds, 0, 1000L, certified = FALSE, published = TRUE)
  for (t in c(1L, 3L)) {
    fit <- run("elkan", wide, wide_seeds, 0, 1000L, threads = t, certified = FALSE, published = TRUE)
    expect_identical(fit$distance_calculations, narrow$distance_calculations, info = t)
    expect_identical(fit$cluster, narrow$cluster, info = t)
    expect_identical(fit$centroids[, 1:10], narrow$centroids, info = t)
  }
  ref <- run("lloyd", wide, wide_seeds, 0, 1000L, certified = TRUE)
  fit <- run("elkan", wide, wide_seeds, 0, 1000L, certified = TRUE, published = TRUE)
  expect_identical(fit[c("cluster", "centroids", "iterations")], ref[c("cluster", "centroids", "iterations")])
})

test_that("compare_kmeans gives the centroid-to-centroid part of every count", {
  # line4 again: 3 iterations of 1 pair and 2 movements each leave the 11 point distances
  # derived above; Lloyd counts none.
  x <- matrix(c(0, 1, 10, 11), ncol = 1)
  cmp <- compare_kmeans(x, algorithms = bound_four, init = matrix(c(0, 1), ncol = 1), progress = FALSE)
  centre <- attr(cmp, "centre_distances")
  expect_identical(names(centre), cmp$algorithm)
  expect_identical(centre[["lloyd"]], 0)
  expect_identical(unname(cmp$distance_calculations - centre)[-1], rep(11, 4))
})
