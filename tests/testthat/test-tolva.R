# tolva k-means: find_neighbors and the reassignment pass on hand-drawn centroids, then the
# driver end to end on fixtures whose counts follow by hand, and agreement with Lloyd.
float_max <- (2 - 2^-23) * 2^127

find_neighbors <- function(centroids, stats) {
  test_hook("quarvel_test_find_neighbors", as.matrix(centroids), stats)
}
tolva_pass <- function(points, centroids, labels, stats) {
  test_hook("quarvel_test_tolva_pass", points, centroids, as.integer(labels), stats)
}
stats3 <- function(count, radius, neighbors = 99) cbind(count, radius, neighbors, deparse.level = 0)

test_that("find_neighbors takes l when radius plus half-gap reaches half_dist[j][l]", {
  # Centroids 0, 2, 10, 16 on a line: half distances 1, 5, 8 / 4, 7 / 3, half-gaps 1, 1, 3, 3.
  # Radii 4, 0, 2, 0 give thresholds 5, 1, 5, 3; equality counts, and cluster 0 reaches
  # cluster 2 only through its half-gap (its radius alone is 4 < 5).
  cen <- matrix(c(0, 2, 10, 16), ncol = 1)
  out <- find_neighbors(cen, stats3(5:8, c(4, 0, 2, 0)))
  expect_identical(out$neighbors, list(c(1L, 2L), 0L, c(0L, 1L, 3L), 2L))
  expect_identical(out$half_dist, matrix(c(float_max, 1, 5, 8, 1, float_max, 4, 7,
                                           5, 4, float_max, 3, 8, 7, 3, float_max), 4))
  expect_identical(out$nearest_half_dist, c(1, 1, 3, 3))
  # Counts and radii are left alone; entry 2 becomes the number of neighbours.
  expect_identical(out$stats, stats3(5:8, c(4, 0, 2, 0), c(2, 1, 3, 1)))
  expect_identical(out$distance_calculations, 6)
  # Midpoints and directions towards l are written for neighbour pairs only (the rest keep
  # the NaN the entry point filled them with).
  mid <- dir <- matrix(NA_real_, 4, 4)
  pairs <- rbind(c(1, 2), c(1, 3), c(2, 1), c(3, 1), c(3, 2), c(3, 4), c(4, 3))
  mid[pairs] <- (cen[pairs[, 1]] + cen[pairs[, 2]]) / 2
  dir[pairs] <- cen[pairs[, 2]] - mid[pairs]
  expect_identical(out$midpoints[, , 1], mid)
  expect_identical(out$bisector_dirs[, , 1], dir)
})

test_that("find_neighbors lays the pair tables out as [j][l][m]", {
  out <- find_neighbors(rbind(c(0, 0), c(6, 8)), stats3(1, c(0, 0)))
  expect_identical(out$neighbors, list(1L, 0L))
  expect_identical(out$midpoints[1, 2, ], c(3, 4))
  expect_identical(out$midpoints[2, 1, ], c(3, 4))
  expect_identical(out$bisector_dirs[1, 2, ], c(3, 4))
  expect_identical(out$bisector_dirs[2, 1, ], c(-3, -4))
  expect_true(all(is.na(c(out$midpoints[1, 1, ], out$midpoints[2, 2, ]))))
})

test_that("a cluster without neighbours gets the -100 marker and a count of 0", {
  # k = 1: no pair, no distance, half-gap and diagonal stay the largest float.
  out <- find_neighbors(matrix(c(1, 2, 3), 1), stats3(4, 7))
  expect_identical(out$neighbors, list(-100L))
  expect_identical(out$stats, stats3(4, 7, 0))
  expect_identical(out$nearest_half_dist, float_max)
  expect_identical(out$half_dist, matrix(float_max))
  expect_identical(out$distance_calculations, 0)
  # A NaN centroid: no half distance is comparable, so neither cluster has a neighbour.
  out <- find_neighbors(matrix(c(NaN, 0), ncol = 1), stats3(1, c(0, 0)))
  expect_identical(out$neighbors, list(-100L, -100L))
  expect_identical(out$stats[, 3], c(0, 0))
  expect_identical(out$distance_calculations, 1)
})

test_that("the pass keeps boundary points and skips a zero dot product", {
  # Centroids (0, 0) and (2, 0): half-gap 1, bisector x = 1. Points (labels 0, 0, 0, 1):
  # (1, 0) sits exactly at the half-gap and stays; (1, 1) is beyond the half-gap but exactly
  # on the bisector (dot product 0) and is not measured against centroid 1; (1.5, 0) moves
  # to 1 and (0.5, 0) moves to 0, each after one more distance. 1 + 4 + 2 distances.
  pts <- rbind(c(1, 0), c(1, 1), c(1.5, 0), c(0.5, 0))
  out <- tolva_pass(pts, rbind(c(0, 0), c(2, 0)), c(0, 0, 0, 1), stats3(c(3, 1), c(9, 9)))
  expect_identical(out$labels, c(0L, 0L, 1L, 0L))
  expect_identical(out$distance_calculations, 7)
  # Radii restart at 0 and end as the largest distance measured to each centroid: 1.5 for
  # cluster 0 (the own distance of (1.5, 0) before it moved) and 1.5 for cluster 1 (that of
  # (0.5, 0)); the counts go 3, 1 -> 2, 2 -> 3, 1.
  expect_identical(out$stats, stats3(c(3, 1), c(1.5, 1.5), c(1, 1)))
})

test_that("a point walks every neighbour and ends at the first strictly closest", {
  # Point (10, 0) in cluster 0 at (10, -20), 20 away; it lies beyond both bisectors with
  # the centroids (8, 0) and c3 of clusters 1 and 2. It is measured against both (1 + 2
  # distances on top of the 3 half distances), and every measured centroid's radius grows to
  # its distance whether the point stays there or not. Input radii 1, 50, 50 are replaced.
  cases <- list(
    list(c3 = c(12, 0), label = 1L, counts = c(4, 6, 5), radii = c(20, 2, 2)),   # tie stays
    list(c3 = c(11.5, 0), label = 2L, counts = c(4, 5, 6), radii = c(20, 2, 1.5)),  # moves twice
    list(c3 = c(11.5, 0), first = TRUE, label = 1L, counts = c(4, 6, 5), radii = c(20, 1.5, 2))
  )
  for (cs in cases) {
    cen <- rbind(c(10, -20), c(8, 0), cs$c3)
    # The last case swaps clusters 1 and 2: the closer one comes first and keeps the point.
    if (isTRUE(cs$first)) cen <- cen[c(1, 3, 2), ]
    out <- tolva_pass(matrix(c(10, 0), 1), cen, 0L, stats3(5, c(1, 50, 50)))
    expect_identical(out$labels, cs$label)
    expect_identical(out$stats[, 1], cs$counts)
    expect_identical(out$stats[, 2], cs$radii)
    expect_identical(out$distance_calculations, 6)
  }
})

test_that("the driver's counts, stopping rule and returned means", {
  # Points 0, 1, 10, 11 seeded with 0 and 1. Iteration 1: means 0 and 22/3, 1 half distance,
  # 4 own distances and point 1 measured against centroid 0 (and moved there). Iteration 2:
  # means 0.5, 10.5, everything within its half-gap (1 + 4). Iteration 3 repeats the means
  # and converges, counting nothing.
  line4 <- matrix(c(0, 1, 10, 11), ncol = 1)
  cases <- list(
    list(max_iter = -2L, iter = 0L, dist = 8, centroids = c(0, 0)),
    list(max_iter = 0L, iter = 0L, dist = 8, centroids = c(0, 0)),
    list(max_iter = 1L, iter = 1L, dist = 14, centroids = f32(c(0, 22 / 3))),
    list(max_iter = 2L, iter = 2L, dist = 19, centroids = c(0.5, 10.5))
  )
  for (cs in cases) {
    expect_silent(fit <- cpp_tolva_kmeans(line4, 2L, 0, cs$max_iter, "sequential", 0L, FALSE))
    expect_identical(fit$iterations, cs$iter)
    expect_identical(fit$distance_calculations, cs$dist)
    expect_identical(fit$centroids, matrix(cs$centroids, ncol = 1))
  }
  expect_output(fit <- cpp_tolva_kmeans(line4, 2L, 0, 100L, "sequential", 0L, TRUE),
                "^Convergence at iteration: 3$")
  expect_identical(fit[c("iterations", "distance_calculations")], list(iterations = 3L, distance_calculations = 19))
  expect_identical(fit$cluster, c(1L, 1L, 2L, 2L))

  # Seeds that already are the means converge in iteration 1 after the n * k first distances.
  expect_output(fit <- cpp_tolva_kmeans(matrix(c(0, 2, 10, 12)), 2L, 0, 10L,
                                        centroid_file(c("1", "11")), 0L, FALSE),
                "Convergence at iteration: 1")
  expect_identical(fit$distance_calculations, 8)
  expect_identical(as.vector(fit$centroids), c(1, 11))
  # A cluster with no member moves to the origin.
  fit <- cpp_tolva_kmeans(matrix(c(5, 6)), 2L, 0, 1L, centroid_file(c("5.5", "100")), 0L, FALSE)
  expect_identical(as.vector(fit$centroids), c(5.5, 0))
  expect_identical(fit$distance_calculations, 4 + 1 + 2)
  # No columns: every distance is 0 and iteration 1 converges.
  expect_output(fit <- cpp_tolva_kmeans(matrix(numeric(0), 3, 0), 2L, 0, 5L, "sequential", 0L, FALSE),
                "iteration: 1")
  expect_identical(dim(fit$centroids), c(2L, 0L))
  expect_identical(fit$distance_calculations, 6)
})

test_that("the driver measures a point against neighbours it crossed into, and k = 1 against none", {
  # Seeds (10, 0), (8, 0), (12, 0). Iteration 1 means (10, -20), (8, 0), (12, 0): point
  # (10, 0) is measured against clusters 1 and 2 (a tie, it goes to 1), (10, -40) against
  # neither. 12 + 3 + 4 + 2 = 21. Iteration 2: means (10, -40), (9, 0), (12, 0), every point
  # within its half-gap: 3 + 4 more.
  pts <- rbind(c(10, 0), c(10, -40), c(8, 0), c(12, 0))
  seeds <- centroid_file(c("10,0", "8,0", "12,0"))
  fit <- cpp_tolva_kmeans(pts, 3L, -1, 1L, seeds, 0L, FALSE)
  expect_identical(fit$distance_calculations, 21)
  fit <- cpp_tolva_kmeans(pts, 3L, -1, 2L, seeds, 0L, TRUE)
  expect_identical(fit$distance_calculations, 28)
  expect_identical(fit$centroids, rbind(c(10, -40), c(9, 0), c(12, 0)))
  expect_identical(fit$cluster, c(2L, 1L, 2L, 3L))

  # k = 1: the marker list, so each iteration costs exactly the n own distances.
  x <- as.matrix(iris[, 1:4])
  fit <- cpp_tolva_kmeans(x, 1L, -1, 4L, "sequential", 0L, FALSE)
  expect_identical(fit$distance_calculations, 150 * 5)
  expect_equal(fit$centroids, matrix(colMeans(x), 1), tolerance = 1e-6)
})

test_that("tolva ends in Lloyd's clustering from the same seeds with fewer distances", {
  blobs <- withr::with_seed(7, {
    centers <- matrix(runif(5 * 3, -10, 10), 5)
    centers[rep(1:5, each = 80), ] + matrix(rnorm(400 * 3, sd = 1.5), 400)
  })
  # 12,000 rows of 3 columns: the pass takes them in three stretches.
  many <- withr::with_seed(8, {
    centers <- matrix(runif(6 * 3, -10, 10), 6)
    centers[sample.int(6, 12000, replace = TRUE), ] + matrix(rnorm(12000 * 3, sd = 2), 12000)
  })
  sets <- list(blobs = blobs, iris = as.matrix(iris[, 1:4]), faithful = as.matrix(faithful),
               quakes = as.matrix(quakes[, 1:4]), many = many)
  for (name in names(sets)) {
    for (k in c(2L, 5L, 8L)) {
      for (seed in 1:2) {
        set.seed(seed)
        fit <- run_quiet(cpp_tolva_kmeans, sets[[name]], k, 0, 300L, "random", 0L, TRUE)
        set.seed(seed)
        ref <- run_quiet(cpp_lloyd_kmeans, sets[[name]], k, 0, 300L, "random", 0L, TRUE)
        info <- paste(name, "k =", k, "seed", seed)
        expect_identical(fit$cluster, ref$cluster, info = info)
        expect_identical(fit$centroids, ref$centroids, info = info)
        expect_identical(fit$iterations, ref$iterations, info = info)
        expect_lt(fit$distance_calculations, ref$distance_calculations)
      }
    }
  }
})

test_that("neighbour tables beyond the machine's memory are a clear R error and R goes on", {
  # Both are refused before any table is sized, so the one-line seed file is never read.
  seeds <- centroid_file("0")
  # 10^12 pairs of two 100-float rows: 8 * 10^14 bytes for those tables alone.
  err <- tryCatch(cpp_tolva_kmeans(matrix(0, 2, 100), 1000000L, 0, 5L, seeds, 0L, FALSE),
                  error = identity)
  expect_s3_class(err, "quarvel::memory_request_error")
  expect_match(conditionMessage(err),
               "^tolva k-means with k = 1000000 clusters, n = 2 points and d = 100 columns needs 8[0-9]{14} bytes")
  expect_error(cpp_tolva_kmeans(matrix(0, 2, 1), -1L, 0, 5L, "sequential", 0L, FALSE),
               "cannot create std::vector larger than max_size()", fixed = TRUE)
  fit <- run_quiet(cpp_tolva_kmeans, as.matrix(iris[, 1:4]), 3L, 0, 100L, "sequential", 0L, TRUE)
  expect_length(fit$cluster, 150)
})

test_that("the pass keeps index order where a count is beyond float's whole numbers", {
  # Point 0 (label 1) moves to cluster 0 and point 1 (label 0) moves to cluster 1. Above
  # 2^24 a float count steps by 2: in index order 2^24 + 2 goes +1 -> 2^24 + 4 (ties to even)
  # and -1 stays there, where the opposite order would end at 2^24. Small counts come out
  # the same either way.
  pts <- rbind(c(0.5, 0), c(1.5, 0))
  for (cs in list(list(start = c(2^24 + 2, 5), end = c(2^24 + 4, 5)),
                  list(start = c(3, 1), end = c(3, 1)))) {
    out <- tolva_pass(pts, rbind(c(0, 0), c(2, 0)), c(1, 0), stats3(cs$start, c(9, 9)))
    expect_identical(out$labels, c(0L, 1L))
    expect_identical(out$stats[, 1], cs$end)
    expect_identical(out$distance_calculations, 5)
  }
})

test_that("tolva gives the same bits on 1, 3 and 8 threads, at the front door and as defined", {
  # 20,000 rows of 2 columns: two stretches of the pass on one thread and more, shorter ones
  # on threads; overlapping clusters, so that points move all along the run, and an
  # integer grid full of ties. Every region is shared however small (helper-quarvel.R): the
  # first assignment, the centroid pairs and neighbour tables' rows, the pass, and at the door
  # the exact update, fed by the pass's threads while many points move and by its own scan
  # after.
  sets <- withr::with_seed(31, list(
    overlap = matrix(runif(40, -6, 6), 20)[sample.int(20, 20000, TRUE), ] +
      matrix(rnorm(40000, sd = 1.5), 20000),
    grid = matrix(sample(0:30, 40000, TRUE), 20000)))
  threads <- unique(pmin(c(1L, 3L, 8L), .Call(quarvel:::quarvel_threads_available)[[1]]))
  modes <- list(
    door = function(x, seeds, t) qkmeans(x, seeds, algorithm = "tolva", iter.max = 30, threads = t),
    door_uncertified = function(x, seeds, t)
      qkmeans(x, seeds, algorithm = "tolva", iter.max = 30, threads = t, certified = FALSE),
    defined = function(x, seeds, t) {
      r <- run_engine("tolva", x, seeds, 0, 30L, threads = t, defined = TRUE)
      r[c("cluster", "centroids", "iterations", "distance_calculations")]
    })
  for (name in names(sets)) {
    x <- sets[[name]]
    seeds <- x[seq(7, by = 999, length.out = 20), ]
    for (mode in names(modes)) {
      .Call(quarvel:::quarvel_peak_team, TRUE)
      runs <- lapply(threads, function(t) suppressWarnings(modes[[mode]](x, seeds, t)))
      if (length(threads) > 1) expect_gt(.Call(quarvel:::quarvel_peak_team, FALSE), 1L)
      for (i in seq_along(threads)[-1])
        expect_identical(runs[[i]], runs[[1]], info = paste(name, mode, threads[i], "threads"))
    }
  }
})
