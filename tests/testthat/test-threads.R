# Threads split the passes, never the results: centroids, labels, iterations and distance
# counts are the same bits for every thread count.
test_that("every algorithm gives the same bits on 1, 2, 3 and 4 threads", {
  set.seed(7)
  blobs <- function(n, d, k) {
    centres <- matrix(rnorm(k * d, sd = 6), k)
    centres[sample(k, n, TRUE), , drop = FALSE] + matrix(rnorm(n * d), n)
  }
  # Small real data, a case where every thread gets many blocks of 256 points, a tie-heavy
  # integer grid, many clusters, and enough clusters (over 512) for the centroid-pair pass
  # to be shared among threads too.
  cases <- list(
    list(x = as.matrix(iris[, 1:4]), k = 3),
    list(x = blobs(6000, 5, 12), k = 12),
    list(x = matrix(sample(0:6, 8000, TRUE), ncol = 2), k = 9),
    list(x = blobs(3000, 3, 60), k = 60),
    list(x = blobs(4000, 2, 600), k = 600)
  )
  for (cs in cases) {
    seeds <- cs$x[sample(nrow(cs$x), cs$k), , drop = FALSE]
    for (alg in kmeans_algorithms()) {
      runs <- lapply(1:4, function(t) {
        r <- quarvel:::run_algorithm(alg, cs$x, seeds, 0, 300L, threads = t)
        r$elapsed <- NULL
        r
      })
      for (t in 2:4) expect_identical(runs[[t]], runs[[1]], info = sprintf("%s, %d threads", alg, t))
    }
  }
})

test_that("Ball shares its clusters among threads and keeps every bit on 1, 3 and 8", {
  # Ball's passes run one cluster per thread and apply the moves afterwards in cluster order;
  # the defined update sums each member list in its order, so a move applied out of turn
  # changes its centroids. Many clusters with moves in every pass, a tie-heavy grid (radii 0,
  # ties between centroids), fewer clusters than threads, and a seed that loses all its points.
  set.seed(11)
  blobs <- matrix(rnorm(40 * 4, sd = 5), 40)[sample(40, 6000, TRUE), ] + matrix(rnorm(24000), ncol = 4)
  grid <- matrix(sample(0:5, 6000, TRUE), ncol = 2)
  cases <- list(
    list(x = blobs, seeds = blobs[sample(6000, 40), ]),
    list(x = grid, seeds = grid[sample(3000, 12), ]),
    list(x = blobs[1:900, ], seeds = blobs[1:2, ]),
    list(x = blobs[1:900, ], seeds = rbind(blobs[3:7, ], 1e3))
  )
  modes <- list(door_certified = c(TRUE, FALSE), door = c(FALSE, FALSE),
                defined = c(FALSE, TRUE), defined_certified = c(TRUE, TRUE))
  withr::local_options(quarvel.threads = NULL)
  usable <- .Call(quarvel:::quarvel_threads_available)[[1]]
  for (i in seq_along(cases)) for (m in names(modes)) {
    .Call(quarvel:::quarvel_peak_team, TRUE)
    runs <- lapply(c(1L, 3L, 8L), function(t) {
      run_engine("ball", cases[[i]]$x, cases[[i]]$seeds, 0, 60L, threads = t,
                 certified = modes[[m]][1], defined = modes[[m]][2])
    })
    info <- sprintf("case %d, %s", i, m)
    if (usable > 1) expect_gt(.Call(quarvel:::quarvel_peak_team, FALSE), 1L, label = info)
    expect_gt(runs[[1]]$iterations, 1L, label = info)
    expect_identical(runs[[2]], runs[[1]], info = paste(info, "3 threads"))
    expect_identical(runs[[3]], runs[[1]], info = paste(info, "8 threads"))
  }
  # The front door as a user calls it, and the registered routine, whose run is the defined one.
  door <- lapply(c(1L, 3L, 8L), function(t) {
    fit <- qkmeans(blobs, blobs[1:40, ], algorithm = "ball", threads = t)
    fit[c("cluster", "centers", "iter", "distance_calculations")]
  })
  expect_identical(door[[2]], door[[1]])
  expect_identical(door[[3]], door[[1]])
  defined <- run_engine("ball", blobs, blobs[1:40, ], 0, 100L, threads = 8L, defined = TRUE)
  routine <- cpp_ball_kmeans(blobs, 40L, 0, 100L, "sequential", 0L, FALSE)
  expect_identical(routine$centroids, defined$centroids)
  expect_identical(c(routine$iterations, routine$distance_calculations),
                   c(defined$iterations, defined$distance_calculations))
})

test_that("the threads argument is checked, capped at the processors and reaches the run", {
  expect_error(qkmeans(iris[, 1:4], 3, threads = 0), "`threads` must be a single whole number >= 1")
  expect_error(qkmeans(iris[, 1:4], 3, threads = 1.5), "`threads`")
  withr::with_options(list(quarvel.threads = "2"),
                      expect_error(qkmeans(iris[, 1:4], 3), "option quarvel.threads must be"))
  usable <- .Call(quarvel:::quarvel_threads_available)[[1]]
  expect_message(fit <- qkmeans(iris[, 1:4], 3, threads = usable + 5, algorithm = "lloyd"),
                 sprintf("`threads` = %d is more than the %d processor", usable + 5, usable))
  expect_identical(quarvel:::resolve_threads(usable + 5), usable) |> suppressMessages()
  withr::local_options(quarvel.threads = 2)
  expect_identical(quarvel_threads(), min(2L, usable))
  set.seed(1); a <- qkmeans(iris[, 1:4], 3, algorithm = "lloyd")
  set.seed(1); b <- qkmeans(iris[, 1:4], 3, algorithm = "lloyd", threads = 1)
  expect_identical(a, b)
})

test_that("the owner sizes every team by the processors, the work and the state of the pool", {
  usable <- .Call(quarvel:::quarvel_threads_available)[[1]]
  skip_if(usable < 4, "needs 4 processors")
  team <- function(requested, work) .Call(quarvel:::quarvel_threads_for_work, as.integer(requested), work)
  old <- .Call(quarvel:::quarvel_work_thresholds, 1000, 1e6)
  withr::defer(.Call(quarvel:::quarvel_work_thresholds, old[1], old[2]))
  Sys.sleep(0.05)  # the pool has gone to sleep
  expect_identical(team(4, 999999), 1L)     # too little to wake a sleeping pool
  expect_identical(team(4, 1e6), 4L)        # enough: and now the pool is awake
  # A region gets threads once two would each have 1000 units, and then the whole count (a
  # smaller team would make libgomp end pool threads and start them again).
  cases <- list(c(4, 999, 1), c(4, 1999, 1), c(4, 2000, 4), c(4, 1e9, 4), c(3, 1e9, 3),
                c(usable + 3, 1e9, usable), c(1, 1e9, 1))
  # Each right after a region that woke the pool.
  for (cs in cases)
    expect_identical({team(4, 1e6); team(cs[1], cs[2])}, as.integer(cs[3]), info = paste(cs, collapse = " "))
  # The automatic count: never more than the default, however much work.
  expect_lte(team(0, 1e12), .Call(quarvel:::quarvel_threads_available)[[2]])
  # Real thresholds: a small problem stays on one thread however many are asked for.
  .Call(quarvel:::quarvel_work_thresholds, 50000, 16e6)
  Sys.sleep(0.05)
  expect_identical(team(8, nrow(iris) * 3), 1L)
})

test_that("OMP_NUM_THREADS and OMP_THREAD_LIMIT cap the default", {
  skip_on_os("windows")
  usable <- .Call(quarvel:::quarvel_threads_available)[[1]]
  skip_if(usable < 3, "needs 3 processors")
  ask <- function(env) {
    out <- system2(file.path(R.home("bin"), "Rscript"),
                   c("-e", shQuote("cat(quarvel::quarvel_threads(), .Call(quarvel:::quarvel_threads_for_work, 0L, 1e12))")),
                   env = c(env, paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep))),
                   stdout = TRUE)
    as.integer(strsplit(out[length(out)], " ")[[1]])
  }
  # The automatic team may be smaller still when other programs keep processors busy.
  omp <- ask("OMP_NUM_THREADS=2")
  expect_identical(omp[1], 2L)
  expect_true(omp[2] %in% 1:2)
  expect_identical(ask("OMP_THREAD_LIMIT=2")[1], 2L)
})

test_that("k-means++ picks the same rows on any thread count, by the running sum in point order", {
  # Single-precision squared distances, widened; the total and the walk one chain in point
  # order (Reduce, since cumsum() may sum in long double).
  reference <- function(x, k) {
    xf <- matrix(f32(x), nrow(x))
    d2_to <- function(i) {
      s <- numeric(nrow(x))
      for (j in seq_len(ncol(x))) s <- f32(s + f32(f32(xf[, j] - xf[i, j])^2))
      s
    }
    rows <- min(floor(nrow(x) * stats::runif(1)) + 1, nrow(x))
    d2 <- d2_to(rows)
    while (length(rows) < k) {
      running <- Reduce(`+`, d2, accumulate = TRUE)
      target <- running[length(running)] * stats::runif(1)
      nxt <- which(running > target & d2 > 0)[1]
      rows <- c(rows, nxt)
      d2 <- pmin(d2, d2_to(nxt))
    }
    rows
  }
  set.seed(21)
  # Over two chunks of the update (16,384 points each), with repeated points of weight 0.
  x <- matrix(rnorm(40000 * 3, sd = c(1, 1e-3, 30)), ncol = 3, byrow = TRUE)
  x[1:5000, ] <- x[rep(1:50, 100), ]
  set.seed(4)
  expected <- reference(x, 7)
  picks <- lapply(c(1L, 2L, 4L), function(t) {
    set.seed(4)
    quarvel:::kmeans_pp_rows(x, 7, threads = t)
  })
  for (p in picks) expect_identical(p, as.integer(expected))
  # With a progress bar the rows are the same, and the bar counts the centres.
  withr::local_options(cli.progress_show_after = 0, cli.dynamic = FALSE, cli.ansi = FALSE)
  every_update <- get0("cli_with_ticks", asNamespace("cli"), inherits = FALSE,
                       ifnotfound = function(expr) expr)
  set.seed(4)
  shown <- capture.output(every_update(shown_rows <- quarvel:::kmeans_pp_rows(x, 7, threads = 2L,
                                                                          progress = TRUE)),
                          type = "message")
  expect_identical(shown_rows, picks[[1]])
  expect_match(shown, "k-means\\+\\+ seeding \\| centre [0-9]+/7", all = FALSE)
})

test_that("a child forked after the parent used its threads runs every path and never hangs", {
  skip_on_os("windows")
  set.seed(3)
  x <- matrix(rnorm(40000), ncol = 4)
  fits <- function() lapply(c("lloyd", "hamerly", "ball"), function(a) {
    set.seed(1)
    fit <- qkmeans(x, 8, algorithm = a, threads = 2)
    list(fit, predict(fit, x))
  })
  ref <- fits()  # the parent's pool has run every kind of region
  # The children's runs happen in a child of this process, so that a hang there fails the
  # test after a minute instead of blocking the suite.
  job <- parallel::mcparallel(list(
    parallel::mclapply(1:2, function(i) fits(), mc.cores = 2),
    c(.Call(quarvel:::quarvel_threads_for_work, 2L, 1e12), quarvel_threads())))
  out <- parallel::mccollect(job, wait = FALSE, timeout = 60)
  if (is.null(out)) {
    tools::pskill(job$pid)
    parallel::mccollect(job, wait = FALSE)
    fail("a child forked after threaded runs hung")
  } else {
    out <- out[[1]]
    expect_identical(out[[2]], c(1L, 1L))
    for (o in out[[1]]) expect_identical(o, ref)
  }
})
