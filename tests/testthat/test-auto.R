# algorithm = "auto": the rule's picks, its fallbacks, and what a fit and a comparison say.

auto <- quarvel:::auto_algorithm
all_algorithms <- quarvel:::engine_algorithms()
# The routines whose passes run on several threads: all but tolva and Ball.
threaded <- setdiff(all_algorithms, c("tolva", "ball"))

test_that("the rule picks the documented routine for each (n, d, k)", {
  cases <- read.table(header = TRUE, stringsAsFactors = FALSE, text = "
        n   d     k pick
     1000   2     3 lloyd
   100000   2     2 lloyd
   100000   2     3 lloyd
      150   4     3 lloyd
     5000  16    10 lloyd
     5000  16    50 annulus
     6435  36    20 lloyd
   200000  64    20 lloyd
   200000  64    21 annulus
   100000   2    20 annulus
   100000   2   399 annulus
   100000   2   400 exponion
   100000   4  1000 exponion
   100000   5  1000 annulus
   100000   8  1000 annulus
   100000  31   400 annulus
  1000000   8    50 annulus
    20000  16   260 annulus")
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    expect_identical(auto(cs$n, cs$d, cs$k),
                     cs$pick, info = paste(names(cs), cs, collapse = " "))
  }
})

test_that("auto picks only routines that run on several threads, whatever the thread count", {
  for (d in c(1, 2, 8, 16, 64)) for (k in c(2, 3, 10, 500, 5000))
    expect_true(auto(1e5, d, k) %in% threaded)
  # The same pick, and so the same distance count, on one thread and on two.
  set.seed(3)
  x <- matrix(runif(2 * 3000), ncol = 2)
  start <- x[sample(nrow(x), 400), ]
  one <- suppressWarnings(qkmeans(x, start, threads = 1, iter.max = 3))
  two <- suppressWarnings(qkmeans(x, start, threads = 2, iter.max = 3))
  expect_identical(one, two)
})

test_that("qkmeans() runs auto by default and says what ran: pass by pass when certified, the pick otherwise", {
  set.seed(5)
  x <- rbind(matrix(rnorm(400), ncol = 2), matrix(rnorm(400, 5), ncol = 2))
  start <- x[c(1, 2, 300), ]
  pick <- auto(nrow(x), ncol(x), 3)
  named <- qkmeans(x, start, algorithm = pick)
  expect_null(attr(named, "algorithm_requested"))
  expect_output(print(named), sprintf("Algorithm %s: converged", pick), fixed = TRUE)
  # Certified (the default): a problem this small runs Lloyd's passes alone.
  ran <- sprintf("auto: lloyd %d", named$iter)
  for (fit in list(qkmeans(x, start), qkmeans(x, start, algorithm = "auto"),
                   qkmeans(x, start, algorithm = "AUTO"))) {
    expect_identical(fit$algorithm, ran)
    expect_identical(attr(fit, "algorithm_requested"), "auto")
    expect_output(print(fit), sprintf("Algorithm auto (lloyd %d): converged", named$iter), fixed = TRUE)
    attr(fit, "algorithm_requested") <- NULL
    fit$algorithm <- pick
    expect_identical(fit, named)
  }
  # Not certified, the algorithms' passes may part near ties: the rule's pick runs alone.
  fit <- qkmeans(x, start, certified = FALSE)
  expect_identical(fit$algorithm, pick)
  expect_output(print(fit), sprintf("Algorithm %s (picked by algorithm = \"auto\"): converged", pick),
                fixed = TRUE)
  big <- matrix(runif(2 * 3000), ncol = 2)
  set.seed(1)
  fit <- suppressWarnings(qkmeans(big, 500, threads = 1, iter.max = 3, certified = FALSE))
  expect_identical(fit$algorithm, auto(3000, 2, 500))
  expect_identical(fit$algorithm, "exponion")
})

# The measured auto: Lloyd's result whatever ran, and what ran decided from counted work.
test_that("auto ends on Lloyd's clusters, centres and iterations, with the same count on any thread count", {
  set.seed(11)
  blobs <- function(n, d, k) {
    centres <- matrix(runif(k * d, -20, 20), k, d)
    centres[sample.int(k, n, replace = TRUE), , drop = FALSE] + matrix(rnorm(n * d), n, d)
  }
  shapes <- list(
    list(x = blobs(20000, 2, 300), k = 300, iters = 40L),         # low d, many clusters
    list(x = matrix(runif(20000 * 3), ncol = 3), k = 150, iters = 25L),
    list(x = blobs(17000, 10, 60), k = 60, iters = 30L),
    list(x = matrix(runif(17000 * 200), ncol = 200), k = 30, iters = 10L),  # back to Lloyd
    list(x = matrix(runif(1e5 * 2), ncol = 2), k = 300, iters = 30L))       # Exponion's small balls
  ran <- character(0)
  for (sh in shapes) {
    set.seed(3)
    start <- sh$x[sample(nrow(sh$x), sh$k), ]
    lloyd <- suppressWarnings(qkmeans(sh$x, start, algorithm = "lloyd", iter.max = sh$iters, threads = 1))
    one <- NULL
    for (threads in c(1L, 3L)) {
      fit <- suppressWarnings(qkmeans(sh$x, start, iter.max = sh$iters, threads = threads))
      info <- sprintf("n = %d, d = %d, k = %d, %d threads: %s", nrow(sh$x), ncol(sh$x), sh$k, threads, fit$algorithm)
      expect_identical(fit$cluster, lloyd$cluster, info = info)
      expect_identical(fit$centers, lloyd$centers, info = info)
      expect_identical(fit$iter, lloyd$iter, info = info)
      expect_identical(fit$converged, lloyd$converged, info = info)
      if (is.null(one)) one <- fit
      expect_identical(fit$distance_calculations, one$distance_calculations, info = info)
      expect_identical(fit$algorithm, one$algorithm, info = info)
    }
    # Every pass is named (a run cut short by iter.max reports iter.max + 1, as stats does).
    passes <- as.integer(regmatches(one$algorithm, gregexpr("[0-9]+", one$algorithm))[[1]])
    expect_identical(sum(passes), lloyd$iter - if (lloyd$converged) 0L else 1L, info = one$algorithm)
    ran <- c(ran, one$algorithm)
  }
  # Lloyd's passes first, whose two nearest distances a point are the bounds of Hamerly,
  # Annulus and Exponion made exact; the bound algorithm whose pass those bounds foretell
  # cheapest once one is foretold cheaper than Lloyd's, and from there the bounds handed
  # from one algorithm to another between passes. At low d and many clusters the run leaves
  # Lloyd within its first passes.
  step <- "(lloyd|hamerly|annulus|exponion) [0-9]+"
  for (r in ran[c(1:3, 5)]) expect_match(r, sprintf("^auto: lloyd [0-9]+(, %s)+$", step))
  expect_match(ran[1], "^auto: lloyd [1-4], ")
  expect_match(ran[3], "^auto: lloyd [0-9]+, hamerly [0-9]+$")
  # Uniform data at d = 200: no bound prunes, and the bounds say so before any bound pass.
  expect_match(ran[4], "^auto: lloyd [0-9]+$")
  # 100,000 points in the plane, k = 300: the failing points (and the few centroids within
  # Exponion's ball of each) are foretold from Lloyd's bounds, and a bound algorithm takes
  # over from Lloyd directly, within its first passes.
  expect_match(ran[5], "^auto: lloyd [1-3], (hamerly|exponion) [0-9]+")
})

test_that("a prefix still names a routine, and a wrong name lists auto among the choices", {
  x <- matrix(c(0, 1, 10, 11), ncol = 1)
  expect_identical(qkmeans(x, 2, algorithm = "a", init = "sequential")$algorithm, "annulus")
  expect_error(qkmeans(x, 2, algorithm = "fastest"),
               "`algorithm` = \"fastest\" is not a known algorithm; use one of \"auto\", \"lloyd\"",
               fixed = TRUE)
  expect_error(compare_kmeans(x, 2, algorithms = "auto"), "is not a known algorithm")
})

test_that("compare_kmeans() reports the routine auto would pick, and how it fared", {
  set.seed(2)
  x <- matrix(rnorm(600), ncol = 3)
  for (threads in c(1L, 2L)) for (certified in c(TRUE, FALSE)) {
    cmp <- compare_kmeans(x, 4, algorithms = c("lloyd", "annulus"), threads = threads,
                          certified = certified)
    pick <- auto(200, 3, 4)
    expect_identical(attr(cmp, "auto"), pick)
    expect_output(print(cmp), sprintf("algorithm = \"auto\" would run %s here", pick),
                  fixed = TRUE)
  }
  # The timing note: the pick's time over the fastest's, or that it was the fastest.
  note <- quarvel:::auto_timing_note
  cmp <- data.frame(algorithm = c("lloyd", "annulus", "tolva"), elapsed = c(2, 1, 4))
  expect_identical(note(cmp, "annulus"), " (the fastest in this comparison)")
  expect_identical(note(cmp, "tolva"), " (4.00 times the time of the fastest here, annulus)")
  expect_identical(note(cmp, "ball"), "")
  cmp$elapsed[2] <- 0
  expect_identical(note(cmp, "lloyd"), "")
})
