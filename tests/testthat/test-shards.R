# Runs on shards held by local PSOCK workers against qkmeans() on the stacked rows. One
# cluster serves the file (starting workers costs seconds); the fault tests that lose a
# worker start a small cluster of their own.

cl <- parallel::makePSOCKcluster(3L)
withr::defer(parallel::stopCluster(cl), teardown_env())

# 500 x 3: two groups, one far from the origin; five uneven shards, one of a single row,
# saved as RDS files (shard i on worker (i - 1) %% 3 + 1: several shards per worker).
set.seed(3)
x <- rbind(matrix(rnorm(600, sd = 0.5), ncol = 3) + 1e6, matrix(rnorm(900), ncol = 3) + 4)
colnames(x) <- c("a", "b", "c")
sizes <- c(100, 1, 170, 29, 200)
rows_of <- split(seq_len(nrow(x)), rep(seq_along(sizes), sizes))
files <- vapply(rows_of, function(r) {
  f <- tempfile(fileext = ".rds")
  saveRDS(x[r, , drop = FALSE], f)
  f
}, "")
shards <- kmeans_shards(cl, files, threads = 1L)

same_fit <- function(sharded, stacked) {
  expect_identical(sharded$cluster, stacked$cluster)
  expect_identical(sharded$centers, stacked$centers)
  expect_identical(sharded$iter, stacked$iter)
  expect_identical(sharded$distance_calculations, stacked$distance_calculations)
  expect_identical(sharded$refined, stacked$refined)
  expect_identical(sharded$withinss, stacked$withinss)
  expect_identical(sharded$totss, stacked$totss)
  expect_identical(attr(sharded, "float_centers"), attr(stacked, "float_centers"))
}

test_that("the object reports its rows, columns and workers", {
  expect_output(print(shards), "500 rows x 3 columns in 5 shards on 3 workers")
  expect_identical(dim(shards), c(500L, 3L))
})

test_that("every algorithm gives the stacked rows' result from a matrix start and from k-means++", {
  start <- x[c(1, 150, 300, 450), ]
  for (algorithm in kmeans_algorithms()) {
    for (certified in c(TRUE, FALSE))
      same_fit(qkmeans(shards, start, algorithm = algorithm, certified = certified),
               qkmeans(x, start, algorithm = algorithm, certified = certified))
    set.seed(7)
    sharded <- qkmeans(shards, 5, algorithm = algorithm, nstart = 2)
    set.seed(7)
    same_fit(sharded, qkmeans(x, 5, algorithm = algorithm, nstart = 2))
  }
})

test_that("init = \"random\", \"auto\", iter.max and tol follow the stacked rows", {
  set.seed(8)
  sharded <- qkmeans(shards, 6, init = "random")
  set.seed(8)
  same_fit(sharded, qkmeans(x, 6, init = "random"))
  expect_identical(sharded$algorithm, "lloyd")
  start <- x[c(1, 2, 300, 450), ]
  stacked <- suppressWarnings(qkmeans(x, start, iter.max = 2, algorithm = "hamerly"))
  sharded <- suppressWarnings(qkmeans(shards, start, iter.max = 2, algorithm = "hamerly"))
  same_fit(sharded, stacked)
  expect_false(sharded$converged)
  same_fit(qkmeans(shards, start, tol = 1e-3, algorithm = "elkan"),
           qkmeans(x, start, tol = 1e-3, algorithm = "elkan"))
})

test_that("predict() and labels left on the workers give the stacked rows' clusters", {
  fit <- qkmeans(x, x[c(1, 300), ])
  expect_identical(predict(fit, shards), predict(fit, x))
  apart <- kmeans_shards(cl, lapply(rows_of, function(r) x[r, , drop = FALSE]), gather = FALSE)
  sharded <- qkmeans(apart, x[c(1, 300), ])
  expect_null(sharded$cluster)
  expect_identical(shard_clusters(sharded, apart, 3), fit$cluster[rows_of[[3]]])
})

test_that("bad shards are errors naming the worker and the shard, before any run", {
  other <- tempfile(fileext = ".rds")
  saveRDS(cbind(x[1:10, ], d = 1), other)
  expect_error(kmeans_shards(cl, c(files[1:3], other)),
               "shard 4 has 4 columns \\(a, b, c, d\\) but shard 1 has 3 columns \\(a, b, c\\)")
  renamed <- tempfile(fileext = ".rds")
  saveRDS(unname(x[1:10, ]), renamed)
  expect_error(kmeans_shards(cl, c(files[1], renamed)), "shard 2 has 3 unnamed columns")
  expect_error(kmeans_shards(cl, c(files[1], "no/such/file.rds")),
               "worker 2, shard 2: the file \"no/such/file.rds\" does not exist")
  holes <- x[1:10, ]
  holes[4, 2] <- NA
  expect_error(kmeans_shards(cl, list(x[1:10, ], x[1:10, ], holes)),
               "worker 3, shard 3: `shard 3` has missing \\(NA\\) or NaN values in row 4")
  holes[4, 2] <- Inf
  expect_error(kmeans_shards(cl, list(holes)), "worker 1, shard 1: `shard 1` has infinite values")
  expect_error(kmeans_shards(cl, files[1:2], reader = function(p) stop("unreadable")),
               "worker 1, shard 1: unreadable")
  expect_error(kmeans_shards(list(), files), "`cl` must be a cluster")
  expect_error(qkmeans(shards, x[1:2, 1:2]), "`centers` has 2 columns but the shards have 3")
  # The cluster is left as it was.
  expect_identical(qkmeans(shards, x[c(1, 300), ])$cluster, qkmeans(x, x[c(1, 300), ])$cluster)
})

test_that("a worker that dies is an error naming it within seconds; the caller carries on", {
  small <- parallel::makePSOCKcluster(2L)
  # Stopping a cluster writes to every worker: the dead one's connection refuses it.
  on.exit(try(parallel::stopCluster(small), silent = TRUE))
  held <- kmeans_shards(small, list(x[1:250, ], x[251:500, ]), threads = 1L)
  pid <- parallel::clusterCall(small[2], Sys.getpid)[[1L]]
  tools::pskill(pid)
  Sys.sleep(0.2)
  took <- system.time(expect_error(qkmeans(held, x[c(1, 300), ]), "worker 2 \\(shard 2\\) stopped answering"))
  expect_lt(took[["elapsed"]], 30)
  # A worker that dies while it reads a shard.
  expect_error(kmeans_shards(small[1], files[1], reader = function(p) quit(save = "no")),
               "worker 1 \\(shard 1\\) stopped answering")
  expect_identical(qkmeans(x, x[c(1, 300), ])$cluster, qkmeans(shards, x[c(1, 300), ])$cluster)
})

test_that("compare_kmeans() on shards tabulates what it does on the stacked rows", {
  start <- x[c(1, 150, 300, 450), ]
  sharded <- compare_kmeans(shards, start, progress = FALSE)
  stacked <- compare_kmeans(x, start, progress = FALSE)
  columns <- c("algorithm", "iterations", "distance_calculations", "tot.withinss", "refined",
               "same_as_lloyd")
  expect_identical(sharded[columns], stacked[columns])
  expect_identical(attributes(sharded)[c("n", "d", "k", "centre_distances")],
                   attributes(stacked)[c("n", "d", "k", "centre_distances")])
})

test_that("row names of the stacked rows name the clusters, as on the stacked matrix", {
  named <- x[c(1:30, 201:230), ]
  rownames(named) <- paste0("p", 1:60)
  frame <- as.data.frame(x[231:250, ])
  row.names(frame) <- paste0("q", 1:20)
  stacked <- rbind(named, x[31:50, ], as.matrix(frame))
  held <- kmeans_shards(cl, list(named, x[31:50, ], frame))
  fit <- qkmeans(held, stacked[c(1, 40), ])
  expect_identical(fit$cluster, qkmeans(stacked, stacked[c(1, 40), ])$cluster)
  expect_identical(names(fit$cluster)[c(1, 61, 81)], c("p1", "", "q1"))
  expect_identical(predict(fit, held), predict(fit, stacked))
})

test_that("a worker with another version of quarvel is refused, naming it", {
  expect_error(quarvel:::shard_connect(cl, 2:3, here = "0.0.1"),
               sprintf("worker 2 \\(.+\\) runs quarvel %s but this session runs 0.0.1",
                       gsub(".", "\\.", as.character(packageVersion("quarvel")), fixed = TRUE)))
})

test_that("Ctrl-C stops a sharded run and leaves the caller and the cluster usable", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # A child R starts a long run on shards and is interrupted once its progress bar shows
  # (the workers, started in the background, do not see the signal); it then runs again.
  out <- interrupted_child(
    c("cl <- parallel::makePSOCKcluster(2L)", "set.seed(1)", "x <- matrix(runif(4e5), ncol = 2)",
      "shards <- kmeans_shards(cl, list(x[1:1e5, ], x[-(1:1e5), ]), threads = 1L)"),
    "qkmeans(shards, x[1:300, ], algorithm = 'lloyd', iter.max = 1e6, progress = TRUE)", "| iteration",
    after = c("again <- identical(qkmeans(shards, x[1:3, ])$cluster, qkmeans(x, x[1:3, ])$cluster)",
              "cat('AGAIN', again, '\\n', file = stderr())", "parallel::stopCluster(cl)"))
  expect_match(out, "AFTER interrupted", fixed = TRUE)
  expect_match(out, "AGAIN TRUE", fixed = TRUE)
})
