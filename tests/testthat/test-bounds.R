# The bound-based drivers: Elkan, Hamerly, Annulus and Exponion. Every count below is derived
# by hand from the drivers' steps; "first" is the n * k of the first assignment, and every
# iteration adds k(k-1)/2 centroid pairs and k movements besides the point distances.

line4 <- matrix(c(0, 1, 10, 11), ncol = 1)

test_that("line4 counts, iteration by iteration, and the means of the last iteration", {
  # first 8; per iteration 1 pair + 2 movements. Iteration 1: all four points tighten (4);
  # 10 and 11 then measure one more centroid each (c0, or for Annulus its second-closest c1
  # with nothing left to visit): 8 + 3 + 6 = 17. Iteration 2 (centroids 0, 22/3): 1 tightens
  # and moves to c0 after measuring it (Annulus first re-measures c1, its own centroid, as
  # its second-closest); 10 and 11 tighten and stay. Iteration 3 (0.5, 10.5): the lower
  # bounds of 10 and 11 that Elkan and Annulus measured keep them out; Hamerly and Exponion
  # tighten both. The movements are then 0.
  cases <- list(
    list(max_iter = 1L, iter = 1L, centroids = f32(c(0, 22 / 3)), printed = "",
         dist = c(elkan = 17, hamerly = 17, annulus = 17, exponion = 17)),
    list(max_iter = 2L, iter = 2L, centroids = c(0.5, 10.5), printed = "",
         dist = c(elkan = 24, hamerly = 24, annulus = 25, exponion = 24)),
    list(max_iter = 100L, iter = 3L, centroids = c(0.5, 10.5),
         printed = "Convergence at iteration: 3",
         dist = c(elkan = 27, hamerly = 29, annulus = 28, exponion = 29))
  )
  for (cs in cases) for (name in bound_names) {
    fit <- fit_bound(name, line4, 2L, max_iter = cs$max_iter)
    info <- paste(name, "max_iter", cs$max_iter)
    expect_identical(fit$iterations, cs$iter, info = info)
    expect_identical(fit$distance_calculations, cs$dist[[name]], info = info)
    expect_identical(as.vector(fit$centroids), cs$centroids, info = info)
    expect_identical(fit$printed, cs$printed, info = info)
  }
})

test_that("a negative tol runs max_iter silently; settled bounds cost only pairs and movements", {
  # After iteration 3 on line4 nothing moves and every bound holds: iterations 4 and 5 add
  # 1 pair + 2 movements each.
  dist3 <- c(elkan = 27, hamerly = 29, annulus = 28, exponion = 29)
  for (name in bound_names) {
    fit <- fit_bound(name, line4, 2L, tol = -1, max_iter = 5L)
    expect_identical(fit$iterations, 5L, info = name)
    expect_identical(fit$printed, "", info = name)
    expect_identical(fit$distance_calculations, dist3[[name]] + 6, info = name)
    expect_identical(as.vector(fit$centroids), c(0.5, 10.5), info = name)
  }
})

test_that("max_iter <= 0 runs nothing and returns the all-zero table", {
  for (name in bound_names) for (max_iter in c(0L, -3L)) {
    fit <- fit_bound(name, line4, 2L, max_iter = max_iter)
    expect_identical(fit$iterations, 0L, info = name)
    expect_identical(fit$distance_calculations, 8, info = name)
    expect_identical(fit$centroids, matrix(0, 2, 1), info = name)
    expect_identical(fit$printed, "", info = name)
  }
})

test_that("k = 1 examines no point: each iteration adds the one movement", {
  for (name in bound_names) {
    fit <- fit_bound(name, line4, 1L, tol = -1, max_iter = 3L)
    expect_identical(fit$distance_calculations, 4 + 3, info = name)
    expect_identical(as.vector(fit$centroids), 5.5, info = name)
    # Iteration 1 moves the seed 0 to 5.5, iteration 2 does not move it.
    fit <- fit_bound(name, line4, 1L)
    expect_identical(fit$printed, "Convergence at iteration: 2", info = name)
    expect_identical(fit$distance_calculations, 4 + 2, info = name)
  }
})

test_that("convergence in iteration t returns the means of iteration t", {
  # Seeds 0 and 2: iteration 1 moves c1 to 8, a root mean square movement of sqrt(18).
  # Lloyd would return the seeds (0, 2) here; these drivers return the means.
  x <- matrix(c(0, 2, 10, 12), ncol = 1)
  tol <- f32(sqrt(f32(18)))
  for (name in bound_names) {
    fit <- fit_bound(name, x, 2L, tol = tol, max_iter = 10L)
    expect_identical(fit$printed, "Convergence at iteration: 1", info = name)
    expect_identical(fit$iterations, 1L, info = name)
    # 8 + 1 pair + 4 tightenings + c0 for 10 and 12 + 2 movements.
    expect_identical(fit$distance_calculations, 17, info = name)
    expect_identical(as.vector(fit$centroids), c(0, 8), info = name)
  }
})

test_that("ties keep the earlier cluster and equal bounds skip", {
  # 1 lies halfway between centroids 0 and 2: the first assignment gives it cluster 1, and
  # in the pass its exact distance equals the half-gap, which keeps it there.
  x <- matrix(c(0, 1, 2), ncol = 1)
  seeds <- centroid_file(c("0", "2"))
  # (1, 1) is as far from (0, 0) as from (2, 0) but farther than the half-gap 1, so every
  # driver measures the other centroid too, which at an equal distance does not take it.
  # Annulus also measures its second-closest centroid (cluster 2).
  tri <- rbind(c(0, 0), c(2, 0), c(1, 1))
  for (name in bound_names) {
    fit <- fit_bound(name, x, 2L, max_iter = 1L, init = seeds)
    expect_identical(as.vector(fit$centroids), c(0.5, 2), info = name)
    expect_identical(fit$distance_calculations, 6 + 1 + 3 + 2, info = name)
    fit <- fit_bound(name, tri, 2L, max_iter = 1L)
    expect_identical(fit$centroids, rbind(c(0.5, 0.5), c(2, 0)), info = name)
    expect_identical(fit$distance_calculations, if (name == "annulus") 14 else 13, info = name)
  }
})

test_that("Elkan counts a point's own distance twice when its first candidate fails", {
  # Seeds 10, 0, 1; the point -0.6 is in cluster 2 (0-based 1). In iteration 1 its first
  # candidate, 10, passes the unknown bound; the own distance 0.6 is measured, and the half
  # distance 5 to 10 rules 10 out. Candidate 1 (half distance 0.5 < 0.6) measures the own
  # distance again, then itself: 3. Each seed point measures only its own distance (its
  # lower bounds, 0, equal it): 12 + 3 pairs + 3 + 3 + 3 movements.
  x <- matrix(c(10, 0, 1, -0.6), ncol = 1)
  fit <- fit_bound("elkan", x, 3L, max_iter = 1L)
  expect_identical(fit$distance_calculations, 24)
  expect_identical(as.vector(fit$centroids), c(10, f32(-0.3), 1))
})

test_that("Elkan prunes a moved point with the half distances of its new cluster", {
  # In iteration 2 (centroids (0, 8), (1, 11), (25/3, 28/3)) the point (2, 11) starts in
  # cluster 3 and moves to cluster 1 at distance 3.61. Cluster 2 lies at distance 1: its
  # half distance to cluster 3 (3.76) reaches 3.61, but that says nothing once the point
  # has left cluster 3; its half distance to cluster 1 (1.58) does not, so it is measured
  # and takes the point, as Hamerly's full scan does.
  x <- rbind(c(0, 8), c(1, 11), c(2, 11), c(11, 7), c(12, 10))
  elkan <- fit_bound("elkan", x, 3L, tol = -1, max_iter = 2L)
  hamerly <- fit_bound("hamerly", x, 3L, tol = -1, max_iter = 2L)
  expect_identical(hamerly$centroids, rbind(c(0, 8), c(1.5, 11), c(11.5, 8.5)))
  expect_identical(elkan$centroids, hamerly$centroids)
})

test_that("Annulus starts every second-closest index at cluster 2 and cuts at a strict norm", {
  # Seeds 100, 0, 97.5; the point 101.5 (norm 101.5) is in cluster 1 and tightens to 1.5,
  # above the half-gap 1.25. Its second-closest index starts at cluster 2 (0-based 1),
  # the centroid 0: l = r = 101.5, so the search starts after the norms not above
  # 101.5 - 101.5 = 0; centroid 0 itself is not visited, 97.5 is, 100 is its own.
  # 12 + 3 pairs + 3 seed points + (1 + 1 + 1) + 3 movements = 24. Starting at cluster 1 or
  # 3 would give 23, visiting the norm equal to 0 would give 25.
  x <- matrix(c(100, 0, 97.5, 101.5), ncol = 1)
  fit <- fit_bound("annulus", x, 3L, max_iter = 1L)
  expect_identical(fit$distance_calculations, 24)
  expect_identical(as.vector(fit$centroids), c(100.75, 0, 97.5))
})

test_that("Exponion visits the centroids at distance up to R from the point's centroid", {
  # Seeds 0, 1, c; the point -0.75 is in cluster 1, half-gap 0.5, tightened to 0.75:
  # R = (0.5 + 0.5) + (0.75 + 0.75) = 2.5. c = -2.5 lies at exactly R and is visited
  # (12 + 3 pairs + 3 + (1 + 2) + 3 = 24); c = -2.75 lies beyond and is not (23).
  for (cs in list(list(c = -2.5, dist = 24), list(c = -2.75, dist = 23))) {
    fit <- fit_bound("exponion", matrix(c(0, 1, cs$c, -0.75), ncol = 1), 3L, max_iter = 1L)
    expect_identical(fit$distance_calculations, cs$dist, info = cs$c)
  }
})

test_that("the bound-based drivers reach Lloyd's partition with fewer distances", {
  data_sets <- list(
    iris = as.matrix(iris[, 1:4]), quakes = as.matrix(quakes[, 1:4]),
    faithful = as.matrix(faithful), blobs5 = blob_data(5, seed = 1),
    blobs8 = blob_data(8, n_per = 25, d = 3, sep = 10, seed = 2)
  )
  ks <- list(iris = c(3L, 5L), quakes = c(3L, 5L), faithful = c(2L, 4L), blobs5 = 5L,
             blobs8 = 8L)
  for (set in names(data_sets)) for (k in ks[[set]]) for (init in c("sequential", "random")) {
    x <- data_sets[[set]]
    set.seed(20); lloyd <- run_quiet(cpp_lloyd_kmeans, x, k, 0, 200L, init, 0L, TRUE)
    for (name in bound_names) {
      info <- paste(name, set, k, init)
      set.seed(20); fit <- fit_bound(name, x, k, max_iter = 200L, init = init,
                                     return_cluster = TRUE)
      expect_lt(fit$distance_calculations, lloyd$distance_calculations)
      # Every run ends in a k-means fixed point: each centroid is the mean of the points
      # nearest to it.
      means <- rowsum(x, fit$cluster) / as.vector(table(fit$cluster))
      expect_equal(fit$centroids[sort(unique(fit$cluster)), , drop = FALSE], unname(means),
                   tolerance = 1e-5, info = info)
      expect_identical(fit$cluster, lloyd$cluster, info = info)
      expect_identical(fit$iterations, lloyd$iterations, info = info)
    }
  }
})

test_that("non-finite data neither crash nor read outside the tables", {
  # k = 1 with a NaN: the centroid and every upper bound become NaN after iteration 1, so
  # from iteration 2 every point tightens (3 each), and the search finds no other cluster.
  # Annulus has no second-closest centroid to measure. Elkan never tightens: its half-gap
  # test fails, and there is no candidate to walk.
  x <- matrix(c(1, NaN, 3), ncol = 1)
  for (name in bound_names) {
    fit <- fit_bound(name, x, 1L, max_iter = 3L, return_cluster = TRUE)
    expect_identical(fit$iterations, 3L, info = name)
    expect_identical(fit$distance_calculations, if (name == "elkan") 6 else 12, info = name)
    expect_identical(fit$cluster, rep(1L, 3), info = name)
  }
  y <- rbind(c(0, 0), c(Inf, 1), c(NaN, 2), c(5, 5), c(-Inf, NaN))
  for (name in bound_names) {
    fit <- fit_bound(name, y, 3L, tol = -1, max_iter = 4L, return_cluster = TRUE)
    expect_identical(fit$iterations, 4L, info = name)
  }
})

test_that("run shapes are checked before any work; Annulus and Exponion cap k at 65,536", {
  for (name in bound_names) {
    expect_error(fit_bound(name, line4, 0L), "`k` is 0", info = name)
    expect_error(fit_bound(name, line4, 5L), "larger than the number of points", info = name)
    expect_error(fit_bound(name, line4, -1L), "cannot create std::vector", fixed = TRUE)
  }
  # A missing centroid file allows any k; the cap is checked before the file is tried.
  missing <- file.path(tempdir(), "no-such-centroids.csv")
  for (name in c("annulus", "exponion")) {
    expect_error(fit_bound(name, matrix(1), 65537L, init = missing), "65536 clusters",
                 info = name)
  }
})

test_that("one routine per engine algorithm, registered in the engine's order", {
  # The engine's list is the one source: registration and kmeans_algorithms() follow it.
  engine <- quarvel:::engine_algorithms()
  expect_identical(engine[1:5], c("lloyd", bound_names))
  routines <- names(getDLLRegisteredRoutines("quarvel")$.Call)
  expect_identical(grep("^_quarvel_cpp_.*_kmeans$", routines, value = TRUE),
                   paste0("_quarvel_cpp_", engine, "_kmeans"))
  expect_identical(kmeans_algorithms(), engine)
})
