# qkmeans(): the everyday front door, its checks, its seeds and its methods.

# Two groups of three, seeded at a and d: pass 1 moves the centroids to the group means
# (4/3, 2/3) and (32/3, 32/3), pass 2 repeats them, so every algorithm converges in 2.
six <- rbind(a = c(0, 0), b = c(0, 2), c = c(4, 0), d = c(10, 10), e = c(10, 12), f = c(12, 10))
colnames(six) <- c("u", "v")
six_seeds <- six[c("a", "d"), ]

test_that("the kmeans-style fields match sums of squares worked out in R, for every algorithm", {
  for (alg in kmeans_algorithms()) {
    fit <- qkmeans(six, algorithm = alg, init = six_seeds)
    expect_s3_class(fit, "qkmeans")
    expect_identical(fit$algorithm, alg)
    expect_identical(fit$cluster, c(a = 1L, b = 1L, c = 1L, d = 2L, e = 2L, f = 2L))
    # The centres are the double means of the clusters; the run's own float centroids (on
    # centred, scaled data, mapped back) are close to them.
    means <- matrix(c(4 / 3, 32 / 3, 2 / 3, 32 / 3), 2, dimnames = list(c("1", "2"), c("u", "v")))
    expect_identical(fit$centers, means)
    expect_equal(attr(fit, "float_centers"), means, tolerance = 1e-7)
    expect_identical(fit$size, c(3L, 3L))
    expect_identical(fit$iter, 2L)
    expect_true(fit$converged)
    # By hand: 32/3 + 8/3 for the first group, 8/3 + 8/3 for the second; the total about
    # the grand mean (6, 17/3) is 144 + 466/3.
    expect_equal(fit$withinss, c(40 / 3, 16 / 3), tolerance = 1e-15)
    expect_equal(fit$tot.withinss, 56 / 3, tolerance = 1e-15)
    expect_equal(fit$totss, 144 + 466 / 3, tolerance = 1e-12)
    expect_equal(fit$betweenss, fit$totss - fit$tot.withinss, tolerance = 1e-12)
    expect_type(fit$distance_calculations, "double")
  }
  # Lloyd evaluates all n k distances in each of its 2 passes.
  expect_identical(qkmeans(six, algorithm = "lloyd", init = six_seeds)$distance_calculations, 24)
})

test_that("a data frame keeps its column names and gives the result of its matrix", {
  df <- as.data.frame(six)
  fit <- qkmeans(df, 2, algorithm = "lloyd", init = "sequential")
  ref <- qkmeans(unname(six), 2, algorithm = "lloyd", init = "sequential")
  expect_identical(colnames(fit$centers), c("u", "v"))
  expect_null(colnames(ref$centers))
  expect_identical(unname(fit$centers), unname(ref$centers))
  expect_identical(unname(fit$cluster), ref$cluster)
  expect_identical(qkmeans(c(0, 1, 10, 11), 2, algorithm = "lloyd", init = "sequential")$size, c(2L, 2L))
})

test_that("bad arguments are stopped at the door with a message naming the fix", {
  ok <- list(x = six, k = 2, algorithm = "lloyd", init = "sequential")
  one_line <- centroid_file("0,0")
  three_values <- centroid_file(c("0,0", "1,2,3"))
  not_number <- centroid_file(c("0,abc", "1,2"))
  huge_number <- centroid_file(c(paste0(strrep("1", 1e7), ",1"), "1,2"))
  binary <- withr::local_tempfile(fileext = ".csv")
  writeBin(as.raw(c(0x89, 0x50, 0xff, 0xfe, 0x00, 0x01, 0x0a, 0x02, 0x0a)), binary)
  with_na <- six; with_na[2, 1] <- NA
  with_nan <- six; with_nan[5, 2] <- NaN
  with_inf <- six; with_inf[3, 2] <- -Inf
  cases <- list(
    list(list(x = iris), "non-numeric column 'Species'"),
    list(list(x = matrix(letters[1:6], 3)), "must be numeric, not a character matrix"),
    list(list(x = list(1, 2)), "must be a numeric matrix or a data frame"),
    list(list(x = with_na), "`x` has missing (NA) or NaN values in row 2; remove"),
    list(list(x = with_nan), "NaN values in row 5"),
    list(list(x = with_inf), "`x` has infinite values in row 3"),
    list(list(x = six[0, ]), "`x` has no rows"),
    list(list(x = six[, 0]), "`x` has no columns"),
    list(list(k = 0), "`k` = 0 is outside 1..6"),
    list(list(k = 7), "`k` = 7 is outside 1..6"),
    list(list(k = 2.5), "`k` must be a single whole number"),
    list(list(k = c(2, 3)), "`k` must be a single whole number"),
    list(list(k = NA), "`k` must be a single whole number"),
    list(list(k = NULL), "`centers` is missing: give the number of clusters."),
    list(list(centers = 2), "give the number of clusters as `centers` or as `k`, not both"),
    list(list(k = NULL, centers = six_seeds), "`centers` is a matrix of starting centres, so `init` must be left out"),
    list(list(k = NULL, centers = 7), "`centers` = 7 is outside 1..6"),
    list(list(k = NULL, centers = six[1:3, 1, drop = FALSE], init = NULL), "`centers` has 1 column but `x` has 2"),
    list(list(init = rbind(c(0, 0), c(0, 0))), "initial centers are not distinct: in `init`, row 2 is the same point"),
    # 1 + 1e-12 is 1 in single precision, which is all the routines see.
    list(list(init = rbind(c(1, 0), c(1 + 1e-12, 0))), "initial centers are not distinct"),
    list(list(k = NULL, init = NULL, centers = rbind(c(0, 0), c(5, 5), c(0, 0))),
         "initial centers are not distinct: in `centers`, row 3 is the same point"),
    list(list(x = rbind(six[1, ], six), k = 2, init = "sequential"), "in the first k rows of `x`, row 2 is the same point"),
    list(list(x = rbind(six[1:2, ], six[1:2, ]), k = 3, init = "kmeans++"),
         "more cluster centers than distinct data points: `k` = 3 but `x` holds 2 distinct points"),
    list(list(x = rbind(six[1:2, ], six[1:2, ]), k = 3, init = "random"),
         "more cluster centers than distinct data points: `k` = 3 but `x` holds 2 distinct points"),
    list(list(nstart = 0), "`nstart` must be a single whole number of starts, at least 1 (got 0)"),
    list(list(nstart = 1.5), "`nstart` must be a single whole number"),
    list(list(nstart = NA), "`nstart` must be a single whole number"),
    list(list(nstart = 3), "`nstart` = 3 asks for several random starts, but the starting centres are fixed"),
    list(list(nstart = 2, init = six_seeds), "`nstart` = 2 asks for several random starts"),
    list(list(max_iter = 0), "`max_iter` must be a single whole number of iterations, at least 1 (got 0)"),
    list(list(max_iter = 2.5), "`max_iter` must be a single whole number"),
    list(list(max_iter = "10"), "`max_iter` must be a single whole number"),
    list(list(tol = -1), "`tol` must be a single finite number >= 0 (got -1)"),
    list(list(tol = Inf), "`tol` must be a single finite number"),
    list(list(tol = NA_real_), "`tol` must be a single finite number"),
    list(list(init = "no-such-file.csv"), "names no existing centroid file"),
    list(list(init = "Random"), "`init` = \"Random\" is not \"kmeans++\", \"random\" or \"sequential\""),
    list(list(init = tempdir()), "names no existing centroid file"),
    list(list(init = c("random", "sequential")), "`init` must be \"kmeans++\", \"random\", \"sequential\""),
    list(list(init = 5), "`init` must be \"kmeans++\", \"random\", \"sequential\""),
    list(list(init = six_seeds[, 1, drop = FALSE]), "`init` has 1 column but `x` has 2"),
    list(list(init = six[1:3, ]), "`init` has 3 rows but `k` = 2"),
    list(list(init = rbind(c(0, 0), c(NA, 1))), "`init` has missing, NaN or infinite values in row 2"),
    list(list(init = one_line), "has 1 line but k = 2 starting centroids are needed"),
    list(list(init = three_values), "line 2 holds 3 values but `x` has 2 columns"),
    list(list(init = not_number), "line 1, value 2 (\"abc\") is not a finite number"),
    list(list(init = huge_number),
         "line 1, value 1 (\"11111111111111111111... (10,000,000 characters)\") is not a finite number"),
    list(list(init = binary), "is not a text file: line 1 holds bytes that are not text"),
    list(list(algorithm = "kmedoids"), "`algorithm` = \"kmedoids\" is not a known algorithm"),
    list(list(algorithm = c("lloyd", "elkan")), "`algorithm` must be one algorithm name"),
    list(list(verbose = NA), "`verbose` must be TRUE or FALSE")
  )
  # A device never ends and a pipe blocks the reader: neither is read.
  if (file.exists("/dev/zero"))
    cases <- c(cases, list(list(list(init = "/dev/zero"), "`init` = \"/dev/zero\" is not a regular file")))
  if (nzchar(Sys.which("mkfifo"))) {
    fifo <- file.path(withr::local_tempdir(), "pipe")
    if (system2("mkfifo", fifo) == 0L)
      cases <- c(cases, list(list(list(init = fifo), "is not a regular file (a pipe, a device or a socket)")))
  }
  expect_error(qkmeans(NULL, 3), "`x` is NULL; give a numeric matrix")
  for (cs in cases) {
    args <- utils::modifyList(ok, cs[[1]])  # a NULL entry drops the argument
    expect_error(do.call(qkmeans, args), cs[[2]], fixed = TRUE, info = cs[[2]])
  }
})

test_that("the door's precision follows the data's spread, not its offset or scale", {
  # One cluster per point, on awkward values that stay apart relative to the data's spread:
  # every algorithm keeps every point on its own, whatever the offset or the scale.
  set.seed(11)
  base <- rbind(c(0.1, 1 / 3), c(-2.5e-7, 12.3456789), c(-0, 2^-20 + 2^-50),
                matrix(rnorm(28), ncol = 2))
  for (shape in list(c(0, 1), c(1e8, 1), c(1e12, 1), c(0, 1e-25), c(-3e18, 1e290))) {
    x <- shape[1] + base * shape[2]
    for (alg in kmeans_algorithms()) {
      fit <- qkmeans(x, algorithm = alg, init = x)
      expect_identical(fit$cluster, seq_len(nrow(x)), info = paste(alg, shape[1], shape[2]))
      # Each centre is the mean of its one point: the point itself.
      expect_identical(unname(fit$centers), x, info = paste(alg, shape[1], shape[2]))
    }
  }
})

test_that("a centroid file is read as the native reader reads it and gives the same run", {
  x <- as.matrix(iris[, 1:4])
  path <- centroid_file(c("\"5.1\",3.5,1.4,0.2,", " 6.0 ,2.9,4.5,1.5", "6.9,3.1,5.4,2.1", "ignored"))
  fit <- qkmeans(x, 3, algorithm = "lloyd", init = path)
  ref <- run_quiet(cpp_lloyd_kmeans, x, 3L, 0, 100L, path, 0L, TRUE)
  # The same start and path; the door's centred data and exact sums round otherwise.
  expect_equal(unname(attr(fit, "float_centers")), ref$centroids, tolerance = 1e-6)
  expect_identical(fit$cluster, ref$cluster)
  expect_identical(fit$distance_calculations, ref$distance_calculations)
})

test_that("\"random\" draws k distinct points uniformly from all rows", {
  x <- as.matrix(iris[, 1:4])
  for (s in 1:3) {
    set.seed(s)
    rows <- sample.int(nrow(x), 4)
    after <- .Random.seed
    set.seed(s)
    fit <- qkmeans(x, 4, algorithm = "lloyd", init = "random")
    expect_identical(.Random.seed, after)
    expect_identical(fit, qkmeans(x, x[rows, ], algorithm = "lloyd"))
  }
  # The native "random" draws from the first 10,000 rows of a million; the door from all.
  big <- matrix(as.double(seq_len(1e6)), ncol = 1)
  set.seed(8)
  rows <- quarvel:::random_rows(big, 30)
  set.seed(8)
  expect_identical(rows, sample.int(1e6, 30))
  expect_true(any(rows > 1e4))
  # A draw that repeats a point falls back to a draw among the distinct points; 1 + 1e-12
  # repeats 1 in single precision.
  dup <- cbind(c(rep(0, 40), 1, 1 + 1e-12, 2, 3))
  for (s in 1:20) {
    set.seed(s)
    seeds <- dup[quarvel:::random_rows(dup, 4), ]
    expect_setequal(quarvel:::to_float(seeds), c(0, 1, 2, 3))
  }
})

test_that("the routine's console chatter is hidden unless verbose", {
  expect_silent(qkmeans(six, algorithm = "lloyd", init = six_seeds))
  expect_output(qkmeans(six, algorithm = "lloyd", init = six_seeds, verbose = TRUE),
                "^Convergence at iteration: 2$")
})

test_that("a run that stops at max_iter or leaves a cluster empty warns", {
  expect_warning(fit <- qkmeans(six, algorithm = "lloyd", init = six_seeds, max_iter = 1),
                 "did not converge in 1 iteration;")
  expect_false(fit$converged)
  # The second seed is nobody's nearest, so its cluster is empty from the first pass. It keeps
  # its place (every algorithm alike) instead of moving to the origin, and the warning names
  # it; no returned centre is made up.
  x <- c(0, 1, 10, 11)
  for (alg in kmeans_algorithms()) {
    expect_warning(fit <- qkmeans(x, algorithm = alg, init = cbind(c(0, 5.6, 11))),
                   "cluster 2 ended with no points", info = alg)
    expect_identical(fit$size, c(2L, 0L, 2L), info = alg)
    expect_equal(unname(fit$centers[, 1]), c(0.5, 5.6, 10.5), tolerance = 1e-7, info = alg)
    expect_identical(fit$withinss[2], 0, info = alg)
  }
})

test_that("predict reproduces the fit's clusters and assigns new points to the nearest centre", {
  set.seed(4)
  x <- matrix(round(rnorm(400), 1), ncol = 2, dimnames = list(NULL, c("p", "q")))
  for (alg in kmeans_algorithms()) {
    fit <- qkmeans(x, 6, algorithm = alg)
    expect_identical(predict(fit, x), fit$cluster, info = alg)
    expect_identical(predict(fit), fit$cluster)
  }
  line <- qkmeans(c(0, 2, 10, 12), algorithm = "lloyd", init = cbind(c(0, 10)))
  # 6 is exactly halfway between the centres 1 and 11: the lower cluster wins.
  expect_identical(predict(line, c(-5, 6, 6.0001, NA, Inf)), c(1L, 1L, 2L, NA, NA))
  fit <- qkmeans(six, algorithm = "lloyd", init = six_seeds)
  swapped <- data.frame(v = c(0, 11), u = c(1, 11), row.names = c("near a", "near d"))
  expect_identical(predict(fit, swapped), c("near a" = 1L, "near d" = 2L))
  expect_identical(predict(fit, c(u = 11, v = 11)), 2L)
  expect_error(predict(fit, data.frame(u = 1, w = 2)), "`newdata` lacks the column 'v'")
  expect_error(predict(fit, matrix(1, 1, 3)), "`newdata` has 3 columns but the clustering was fitted to 2")
  expect_error(predict(fit, NULL), "`newdata` is NULL")
})

test_that("predict never matches columns by a name that is repeated or blank", {
  x <- as.matrix(iris[, 1:4])
  twice <- `colnames<-`(x, c("a", "a", "b", "b"))
  fit <- qkmeans(twice, as.matrix(iris[c(1, 51, 101), 1:4]), algorithm = "lloyd")
  # The fit's own names in the fit's order leave no doubt: the columns are taken as they are.
  expect_identical(predict(fit, twice), fit$cluster)
  expect_identical(predict(fit, as.data.frame(twice, optional = TRUE)), fit$cluster)
  expect_identical(predict(fit, unname(x)), fit$cluster)
  expect_error(predict(fit, twice[, c(3, 4, 1, 2)]),
               "`newdata`'s columns cannot be matched to the fit's by name: 'a', 'b' are repeated or blank among the column names of the data the clustering was fitted to")
  plain <- qkmeans(x, as.matrix(iris[c(1, 51, 101), 1:4]), algorithm = "lloyd")
  doubled <- cbind(x, Sepal.Length = 0)
  expect_error(predict(plain, doubled), "'Sepal.Length' is repeated or blank among the column names of `newdata`")
  expect_identical(predict(plain, x[, 4:1]), plain$cluster)
})

test_that("predict finds the nearest centre of rows whose squared distances overflow", {
  # Centres at -1, 1 and 10: every squared distance of a row beyond 1e154 or so overflows a
  # double, and each row must still go to its nearest centre, however far.
  fit <- qkmeans(c(-1.1, -0.9, 0.9, 1.1, 9.9, 10.1), algorithm = "lloyd", init = cbind(c(-1, 1, 10)))
  far <- c(-3e300, -1e200, 2e200, 4e200, 1e308, -1e308, .Machine$double.xmax)
  expect_identical(predict(fit, far), c(1L, 1L, 3L, 3L, 3L, 1L, 3L))
  # Scaled with the centres, rows keep the clusters they had: two columns, huge values.
  two <- cbind(a = c(0, 0, 1, 1, 0.1), b = c(0, 1, 0, 1, 0.9))
  fit2 <- qkmeans(two, init = two[1:4, ], algorithm = "lloyd")
  big <- fit2
  big$centers <- fit2$centers * 1e200
  rows <- rbind(c(0.2, 0.1), c(0.9, 0.2), c(0.1, 0.8), c(0.6, 0.7), c(0.5, 0.5)) * 1e200
  expect_identical(predict(big, rows), predict(fit2, rows / 1e200))
})

test_that("fitted, print and summary report the fit", {
  fit <- qkmeans(six, algorithm = "lloyd", init = six_seeds)
  expect_identical(fitted(fit), fit$centers[c(1, 1, 1, 2, 2, 2), ])
  expect_identical(fitted(fit, "classes"), fit$cluster)
  expect_output(print(fit), "K-means clustering with 2 clusters of sizes 3, 3\nAlgorithm lloyd: converged after 2 iterations, 24 distance calculations\n",
                fixed = TRUE)
  expect_output(print(fit), "between_SS / total_SS =  93.8 %", fixed = TRUE)
  s <- summary(fit)
  expect_identical(s$brute_force, 24)
  expect_identical(s$clusters$size, c(3L, 3L))
  expect_output(print(s), "Distance calculations: 24, 100.0 % of brute force (n k = 12 per iteration)", fixed = TRUE)
})
