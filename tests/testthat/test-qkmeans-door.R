# qkmeans() as a stats::kmeans() user meets it: centers =, k-means++ starts, nstart, the
# kmeans-class object and its tidy summaries.

# Three overlapping groups of 40 points on a 0.1 grid, started from three points of the
# first group so that Lloyd needs 9 passes; single and double precision agree on every
# assignment of the way (checked against stats::kmeans below).
door_x <- local({
  set.seed(44)
  centres <- rbind(c(0, 0), c(3, 1), c(1.5, 3))
  pts <- centres[rep(1:3, each = 40), ] + matrix(round(rnorm(240), 1), ncol = 2)
  dimnames(pts) <- list(NULL, c("p", "q"))
  pts
})
door_start <- door_x[1:3, ]

test_that("from a starting matrix every door form matches stats::kmeans' Lloyd run", {
  ref <- stats::kmeans(door_x, door_start, iter.max = 100, algorithm = "Lloyd")
  one_d <- door_x[, 1]
  ref_1d <- stats::kmeans(one_d, c(-1, 0, 1), iter.max = 100, algorithm = "Lloyd")
  cases <- list(
    list("centers = matrix", function(a) qkmeans(door_x, door_start, algorithm = a), ref),
    list("centers = data frame", function(a) qkmeans(as.data.frame(door_x), as.data.frame(door_start), algorithm = a), ref),
    list("init = matrix", function(a) qkmeans(door_x, init = door_start, algorithm = a), ref),
    list("k and init", function(a) qkmeans(door_x, k = 3, init = door_start, algorithm = a), ref),
    list("vector centers, one column", function(a) qkmeans(one_d, c(-1, 0, 1), algorithm = a), ref_1d)
  )
  for (cs in cases) for (a in kmeans_algorithms()) {
    fit <- cs[[2]](a)
    r <- cs[[3]]
    info <- paste(cs[[1]], a)
    expect_identical(unname(fit$cluster), unname(r$cluster), info = info)
    # stats counts its passes as we do, the last one finding nothing to change.
    expect_identical(fit$iter, r$iter, info = info)
    expect_identical(fit$ifault, 0L, info = info)
    expect_identical(fit$size, r$size, info = info)
    # The centres are the clusters' exact means, rounded once; stats' row-order sums are
    # within a few units in the last place of them.
    expect_equal(unname(fit$centers), unname(r$centers), tolerance = 1e-15, info = info)
    expect_equal(fit$withinss, r$withinss, tolerance = 1e-13, info = info)
    expect_equal(fit$totss, r$totss, tolerance = 1e-12, info = info)
    expect_identical(names(fit)[1:9], names(r)[1:9], info = info)
  }
  expect_identical(c(ref$iter, ref_1d$iter), c(9L, 11L))
})

test_that("stopped at max_iter, quarvel counts and assigns as stats does", {
  # Both report iter.max + 1, the clusters of the last assignment and their means.
  ref <- suppressWarnings(stats::kmeans(door_x, door_start, iter.max = 1, algorithm = "Lloyd"))
  expect_warning(fit <- qkmeans(door_x, door_start, algorithm = "lloyd", max_iter = 1),
                 "did not converge in 1 iteration")
  expect_identical(c(fit$iter, fit$ifault), c(2L, 2L))
  expect_identical(c(ref$iter, ref$ifault), c(2L, 2L))
  expect_identical(unname(fit$cluster), unname(ref$cluster))
  expect_equal(unname(fit$centers), unname(ref$centers), tolerance = 1e-15)
  expect_equal(unname(fit$centers), unname(rowsum(door_x, fit$cluster) / fit$size), tolerance = 1e-15)
  ss <- function(m) sum(scale(m, scale = FALSE)^2)
  expect_equal(fit$betweenss, ss(fitted(fit)), tolerance = 1e-14)
  expect_equal(fit$tot.withinss, ss(door_x - fitted(fit)), tolerance = 1e-14)
  expect_output(print(fit), "\nCluster means:\n", fixed = TRUE)
})

test_that("the object is a kmeans object whose methods are quarvel's", {
  fit <- qkmeans(door_x, door_start)
  expect_identical(class(fit), c("qkmeans", "kmeans"))
  # auto, certified: a problem this small runs Lloyd's passes alone, and says so.
  expect_output(print(fit), sprintf("K-means clustering with 3 clusters of sizes %s\nAlgorithm auto (lloyd %d): converged",
                                    paste(fit$size, collapse = ", "), fit$iter), fixed = TRUE)
  expect_s3_class(summary(fit), "summary.qkmeans")
  expect_identical(fitted(fit, "classes"), fit$cluster)
  expect_identical(predict(fit, door_x), fit$cluster)
})

# k-means++ written out in R; with small integer coordinates every squared distance and every
# running sum is exact, so it must pick the rows the native seeding picks from the same draws.
reference_pp <- function(x, k) {
  n <- nrow(x)
  d2_to <- function(i) rowSums((x - matrix(x[i, ], n, ncol(x), byrow = TRUE))^2)
  rows <- min(floor(n * stats::runif(1)) + 1, n)
  d2 <- d2_to(rows)
  while (length(rows) < k) {
    target <- sum(d2) * stats::runif(1)
    nxt <- which(cumsum(d2) > target & d2 > 0)[1]
    rows <- c(rows, nxt)
    d2 <- pmin(d2, d2_to(nxt))
  }
  rows
}

test_that("k-means++ picks the D-squared rows from R's generator, reproducibly and distinct", {
  set.seed(3)
  # Many repeated points: a picked point's copies weigh nothing afterwards.
  x <- matrix(sample(0:6, 300, replace = TRUE), ncol = 3)
  for (s in 1:5) for (k in c(1, 4, 12)) {
    set.seed(s)
    expected <- reference_pp(x, k)
    after <- .Random.seed
    set.seed(s)
    rows <- quarvel:::kmeans_pp_rows(x, k)
    expect_identical(rows, as.integer(expected), info = paste(s, k))
    expect_identical(.Random.seed, after)
    expect_false(anyDuplicated(x[rows, , drop = FALSE]) > 0)
  }
  # The door starts from those rows, and the same seed gives the same fit.
  set.seed(7)
  rows <- quarvel:::kmeans_pp_rows(door_x, 3)
  set.seed(7)
  fit <- qkmeans(door_x, 3, algorithm = "lloyd")
  expect_identical(fit, qkmeans(door_x, door_x[rows, ], algorithm = "lloyd"))
  set.seed(7)
  expect_identical(qkmeans(door_x, 3, algorithm = "lloyd"), fit)
  # Exactly k distinct points: k-means++ must find all of them.
  few <- rbind(c(0, 0), c(0, 0), c(1, 0), c(1, 0), c(0, 5))
  for (s in 1:10) {
    set.seed(s)
    rows <- quarvel:::kmeans_pp_rows(few, 3)
    expect_identical(nrow(unique(few[rows, ])), 3L)
    expect_identical(sort(qkmeans(few, 3, algorithm = "lloyd")$size), c(1L, 2L, 2L))
  }
})

test_that("nstart keeps the start with the smallest tot.withinss, the first of equal ones", {
  set.seed(5)
  x <- matrix(rnorm(400), ncol = 2)
  for (init in c("kmeans++", "random")) {
    set.seed(11)
    singles <- lapply(1:6, function(i) qkmeans(x, 7, init = init, algorithm = "lloyd"))
    after <- .Random.seed
    ss <- vapply(singles, function(f) f$tot.withinss, numeric(1))
    expect_gt(length(unique(ss)), 1L)
    set.seed(11)
    best <- qkmeans(x, 7, init = init, algorithm = "lloyd", nstart = 6)
    expect_identical(best, singles[[which.min(ss)]], info = init)
    expect_identical(.Random.seed, after)
  }
})

test_that("tidy, glance and augment have the shape of broom's kmeans tidiers", {
  fit <- qkmeans(door_x, door_start)
  tidy_class <- if (requireNamespace("tibble", quietly = TRUE)) "tbl_df" else "data.frame"
  td <- tidy(fit)
  gl <- glance(fit)
  au <- augment(fit, door_x)
  for (out in list(td, gl, au)) {
    expect_s3_class(out, tidy_class)
    expect_identical(attr(out, "row.names"), seq_len(nrow(out)))
  }
  expect_identical(names(td), c("p", "q", "size", "withinss", "cluster"))
  expect_identical(unname(as.matrix(td[, c("p", "q")])), unname(fit$centers))
  expect_identical(td$size, fit$size)
  expect_identical(td$withinss, fit$withinss)
  expect_identical(td$cluster, factor(1:3))
  expect_identical(names(tidy(qkmeans(unname(door_x), door_start)))[1:2], c("x1", "x2"))
  expect_identical(names(tidy(fit, col.names = c("a", "b")))[1:2], c("a", "b"))
  expect_error(tidy(fit, col.names = "a"), "`col.names` has 1 name but the centres have 2")
  # broom's glance columns for kmeans, exactly; the distance count stays in the fit.
  expect_identical(as.list(gl), list(totss = fit$totss, tot.withinss = fit$tot.withinss,
                                     betweenss = fit$betweenss, iter = fit$iter))
  expect_identical(names(au), c("p", "q", ".cluster"))
  expect_identical(au$.cluster, factor(fit$cluster, levels = 1:3))
  expect_identical(as.data.frame(augment(fit, as.data.frame(door_x))[, 1:2]), as.data.frame(door_x))
  # A matrix without names gets X1, X2 (as data.frame() names them); row names that carry
  # something become .rownames.
  expect_identical(names(augment(fit, unname(door_x))), c("X1", "X2", ".cluster"))
  named <- `rownames<-`(door_x, paste0("pt", 1:120))
  au_named <- augment(fit, named)
  expect_identical(names(au_named), c(".rownames", "p", "q", ".cluster"))
  expect_identical(au_named$.rownames, paste0("pt", 1:120))
  # .cluster keeps the names of the fit's clusters (the fitted rows' names), as broom does.
  expect_identical(augment(qkmeans(named, door_start), named)$.cluster,
                   factor(`names<-`(fit$cluster, paste0("pt", 1:120)), levels = 1:3))
  expect_error(augment(fit), "argument \"data\" is missing, with no default")
  expect_error(augment(fit, door_x[-1, ]), "`data` has 119 rows but the clustering has 120 points")
  # An emptied cluster is still a level of its own.
  empty <- suppressWarnings(qkmeans(c(100, 101, 110, 111), cbind(c(100, 1000, 110)), algorithm = "lloyd"))
  expect_identical(levels(augment(empty, data.frame(v = 1:4))$.cluster), c("1", "2", "3"))
  expect_identical(tidy(empty)$size, c(2L, 0L, 2L))
})
