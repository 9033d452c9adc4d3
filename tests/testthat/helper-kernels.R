# Fixtures of the blocked kernel tests.

# n points and k centroids in d dimensions, with starting bests and choices for the nearest
# search.
kernel_case <- function(n, d, k, seed) {
  golden_with_seed(seed, {
    # Small integers make many distances exactly equal; a few NaN and Inf coordinates make
    # NaN and infinite distances.
    pts <- matrix(sample(-3:3, n * d, replace = TRUE) + sample(c(0, 0, 0.5), n * d, replace = TRUE), n, d)
    cen <- matrix(sample(-3:3, k * d, replace = TRUE), k, d)
    if (n > 2 && d > 0) pts[sample.int(n * d, 2)] <- c(NaN, Inf)
    if (k > 3 && d > 0) {
      cen[2, 1] <- NaN
      cen[k, ] <- cen[1, ]  # an exact tie with centroid 1
    }
    starts <- c(3.4028234663852886e38, 0, NaN, Inf, 1.5, 2.25)
    list(pts = pts, cen = cen,
         best = f32(sample(starts, n, replace = TRUE, prob = c(10, 1, 1, 1, 2, 2))),
         chosen = sample(c(-1L, 0L, 5L), n, replace = TRUE))
  })
}
