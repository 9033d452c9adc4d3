# The blocked nearest-centroid kernels against the scalar loop of nearest_centroid: same
# index, same best distance, bit for bit, on every kernel this processor can run.

test_that("the squared-distance screen never rejects a closer centroid", {
  tiny <- 2^-149
  best <- c(0, -1, NaN, NA, Inf, f32(3.4028234663852886e38), tiny, 2^-126, 1e-30, 1, 2, 3, f32(sqrt(2)),
            golden_with_seed(5, f32(10^stats::runif(200, -45, 38))))
  expect_identical(test_hook("quarvel_test_squared_bound", best), integer(length(best)))
})

test_that("every blocked kernel gives the index and distance of the scalar loop", {
  shapes <- rbind(c(1, 1, 1), c(5, 0, 3), c(7, 3, 8), c(9, 2, 9), c(13, 17, 33), c(30, 8, 16),
                  c(3, 5, 64), c(21, 1, 7), c(11, 4, 100), c(6, 2, 49), c(9, 3, 300),
                  # Tiles of eight points and their leftovers for the 512-bit set, on both sides
                  # of its block-by-block limit (48) and its widest interleaved tile (128).
                  c(40, 5, 100), c(17, 3, 48), c(17, 3, 49), c(16, 16, 260), c(19, 130, 20))
  has_avx2 <- file.exists("/proc/cpuinfo") && any(grepl("\\bavx2\\b", readLines("/proc/cpuinfo")))
  # valgrind's processor offers no AVX-512, whatever the machine has.
  has_avx512 <- !nzchar(Sys.getenv("QUARVEL_UNDER_VALGRIND")) && file.exists("/proc/cpuinfo") &&
    all(vapply(c("avx512f", "avx512dq"), function(f) any(grepl(paste0("\\b", f, "\\b"), readLines("/proc/cpuinfo"))), TRUE))
  for (i in seq_len(nrow(shapes))) {
    cs <- kernel_case(shapes[i, 1], shapes[i, 2], shapes[i, 3], seed = i)
    res <- test_hook("quarvel_test_nearest_kernels", cs$pts, cs$cen, cs$best, cs$chosen)
    kernels <- setdiff(names(res), c("reference", "in_use"))
    expect_true(all(c("portable", "dispatched", res$in_use) %in% kernels))
    if (has_avx2) expect_true("avx2" %in% kernels)
    if (has_avx512) expect_true("avx512" %in% kernels)
    for (kern in kernels) expect_identical(res[[kern]], res$reference, info = paste(shapes[i, ], kern))
  }
})

test_that("equal roots of different squared distances go to the lower index", {
  # From the origin, `far` has the larger squared distance and `near` the smaller, yet both
  # round to the same root 249.991409: the scalar loop keeps whichever comes first, which a
  # search on squared distances alone would get wrong whenever `far` comes first.
  far <- f32(c(120.754509, 218.892792))
  near <- f32(c(118.194969, 220.285385))
  placements <- list(c(k = 16, far = 3, near = 12), c(k = 16, far = 9, near = 10),
                     c(k = 16, far = 10, near = 9), c(k = 300, far = 5, near = 100),
                     c(k = 300, far = 200, near = 270), c(k = 300, far = 299, near = 0))
  for (pl in placements) {
    cen <- cbind(1000 + seq_len(pl[["k"]]), 1000)
    cen[pl[["far"]] + 1, ] <- far
    cen[pl[["near"]] + 1, ] <- near
    # Nine points: a whole tile of the 512-bit set and one left over.
    pts <- matrix(0, 9, 2)
    res <- test_hook("quarvel_test_nearest_kernels", pts, cen, rep(f32(3.4028234663852886e38), 9), rep(-1L, 9))
    first <- min(pl[["far"]], pl[["near"]])
    expect_identical(res$reference$chosen, rep(as.integer(first), 9))
    expect_identical(res$reference$best, rep(f32(249.991409), 9))
    for (kern in setdiff(names(res), c("reference", "in_use")))
      expect_identical(res[[kern]], res$reference, info = paste(c(pl, kern), collapse = " "))
  }
})

test_that("centroid pair distances and half-gaps keep the bits of the scalar distance", {
  for (shape in list(c(1, 3), c(2, 0), c(9, 5), c(17, 2), c(40, 11), c(300, 3))) {
    cs <- kernel_case(1, shape[2], shape[1], seed = shape[1])
    res <- test_hook("quarvel_test_pair_distances", cs$cen)
    expect_identical(res$blocked, res$reference, info = paste(shape, collapse = " x "))
    for (kern in grep("^distances_", names(res), value = TRUE))
      expect_identical(res[[kern]], res$distances, info = paste(c(shape, kern), collapse = " "))
  }
})

test_that("every kernel's two nearest are those of the scalar loop", {
  # Exact ties (the second equals the least), NaN and infinite distances, one centroid (no
  # second), no coordinates, runs of more than 32 blocks, the 512-bit set's tiles and leftovers
  # and its widest interleaved tile.
  shapes <- rbind(c(1, 1, 1), c(5, 0, 3), c(7, 3, 8), c(9, 2, 1), c(13, 17, 33), c(40, 5, 100),
                  c(17, 3, 48), c(17, 3, 49), c(9, 3, 300), c(16, 16, 260), c(19, 130, 20))
  for (i in seq_len(nrow(shapes))) {
    cs <- kernel_case(shapes[i, 1], shapes[i, 2], shapes[i, 3], seed = 40 + i)
    res <- test_hook("quarvel_test_nearest_two", cs$pts, cs$cen)
    expect_true(all(c("portable", "dispatched", "gathered") %in% names(res)))
    for (kern in setdiff(names(res), "reference"))
      expect_identical(res[[kern]], res$reference, info = paste(c(shapes[i, ], kern), collapse = " "))
  }
})
