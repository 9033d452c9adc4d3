# The batched searches of Hamerly, Annulus and Exponion: the squared distances they measure a
# batch of points with, and runs whose every bit was recorded from the point-by-point
# searches they replace.

test_that("gathered squared distances agree with the scalar sum on every kernel set", {
  # kernel_case (helper-kernels.R) brings ties, NaN and Inf. Runs of blocks start at 0 and
  # past it, end at the last (padding) block or before; the index repeats and skips rows and
  # leaves tiles with one to three points over.
  shapes <- rbind(c(5, 1, 1), c(9, 0, 5), c(7, 3, 8), c(13, 2, 9), c(11, 17, 33), c(30, 8, 16), c(6, 9, 70))
  for (i in seq_len(nrow(shapes))) {
    cs <- kernel_case(shapes[i, 1], shapes[i, 2], shapes[i, 3], seed = 70 + i)
    nblocks <- ceiling(nrow(cs$cen) / 8)
    for (len in c(1, 2, 3, 4, 5, 2 * nrow(cs$pts) + 3)) {
      idx <- golden_with_seed(i + len, sample.int(nrow(cs$pts), len, replace = TRUE) - 1L)
      for (run in unique(list(c(0, nblocks), c(nblocks - 1, nblocks), c(0, max(nblocks - 1, 1)), c(1, nblocks)))) {
        if (run[1] > run[2] || run[2] > nblocks) next
        res <- test_hook("quarvel_test_gathered_squares", cs$pts, cs$cen, idx, as.integer(run[1]), as.integer(run[2]))
        info <- paste(c(shapes[i, ], len, run), collapse = " ")
        # Nothing is written past the run.
        expect_true(all(res$reference[, ncol(res$reference) - 0:2] == -1), info = info)
        for (kern in setdiff(names(res), "reference")) expect_identical(res[[kern]], res$reference, info = paste(info, kern))
      }
    }
  }
})

# Data where many distances tie (small integers, half steps), a spread with NaN coordinates,
# and k from below the batch width to well past the sweep and summary thresholds of Exponion.
search_cases <- function() {
  golden_with_seed(97, {
    ties <- matrix(sample(0:4, 3000 * 3, replace = TRUE), 3000, 3)
    grid <- matrix(sample(0:2, 2500 * 9, replace = TRUE) + sample(c(0, 0.5), 2500 * 9, replace = TRUE), 2500, 9)
    spread <- matrix(runif(4000 * 5), 4000, 5)
    spread[c(10, 2000), 2] <- NaN
    list(ties = list(x = ties, k = c(40, 150)), grid = list(x = grid, k = c(33, 120)),
         spread = list(x = spread, k = c(20, 300)))
  })
}

# Iterations, distance count and an md5 of the centroid and label bits of a run.
run_fingerprint <- function(fit) {
  path <- tempfile()
  on.exit(unlink(path))
  con <- file(path, "wb")
  writeBin(as.double(fit$centroids), con)
  writeBin(as.integer(fit$cluster), con)
  close(con)
  unname(tools::md5sum(path))
}

test_that("batched searches give the bits of the point-by-point searches, on any thread count", {
  expected <- utils::read.csv(test_path("fixtures", "search_batches.csv"), colClasses = c(distances = "character"))
  cases <- search_cases()
  for (r in seq_len(nrow(expected))) {
    e <- expected[r, ]
    cs <- cases[[e$data]]
    seeds <- cs$x[seq_len(e$k) * 7, , drop = FALSE]
    for (threads in c(1L, 3L)) {
      # Recorded under the defined bound rules (certified or not) on the data as rounded;
      # test-published.R has the published ones.
      fit <- run_engine(e$algorithm, cs$x, seeds, 0, 40L, threads = threads,
                        certified = e$certified, defined = TRUE)
      info <- paste(e$data, e$k, e$algorithm, e$certified, threads)
      expect_identical(fit$iterations, e$iterations, info = info)
      expect_identical(format(fit$distance_calculations, scientific = FALSE), e$distances, info = info)
      expect_identical(run_fingerprint(fit), e$bits, info = info)
    }
  }
})
