# qkmeans() in place of stats::kmeans(): the cases of R's own kmeans help page and of the
# kmeans items in R's NEWS, run with `kmeans <- qkmeans`, each with what R expects of it.

kmeans <- qkmeans
ss <- function(x) sum(scale(x, scale = FALSE)^2)

# The help page's data: two groups of 50 in the plane, and the same moved far off the
# origin, where single-precision centres used to break the sums-of-squares identities.
two_groups <- function(seed, offset = 0) {
  set.seed(seed)
  x <- rbind(matrix(rnorm(100, sd = 0.3), ncol = 2),
             matrix(rnorm(100, mean = 1, sd = 0.3), ncol = 2))
  x <- x + rep(rep_len(offset, 2), each = nrow(x))
  colnames(x) <- c("x", "y")
  x
}

test_that("the help page's sum-of-squares identities hold for every fit", {
  data_sets <- list(near = 0, offset = 1000, far = c(-3e4, 7e5))
  for (name in names(data_sets)) for (seed in 1:10) for (k in c(1, 2, 5)) {
    x <- two_groups(seed, data_sets[[name]])
    set.seed(seed)
    # Far off the origin single precision is coarse and a run may stop at iter.max; the
    # identities hold all the same.
    cl <- suppressWarnings(kmeans(x, k))
    fitted.x <- fitted(cl)
    resid.x <- x - fitted(cl)
    info <- sprintf("%s, seed %d, k = %d", name, seed, k)
    # all.equal()'s default tolerance, as the help page's stopifnot() uses it.
    expect_true(isTRUE(all.equal(cl$totss, ss(x))), info = info)
    expect_true(isTRUE(all.equal(cl$tot.withinss, ss(resid.x))), info = info)
    expect_true(isTRUE(all.equal(cl$betweenss, ss(fitted.x))), info = info)
    expect_true(isTRUE(all.equal(cl$betweenss, cl$totss - cl$tot.withinss)), info = info)
    expect_true(isTRUE(all.equal(ss(x), ss(fitted.x) + ss(resid.x))), info = info)
    # The centres are the means of the clusters returned, rounded once from the exact sums.
    expect_equal(unname(cl$centers), unname(rowsum(x, cl$cluster) / cl$size), tolerance = 1e-14,
                 info = info)
  }
})

# What R's NEWS and help page promise of kmeans(), one call and its check per row.
x2 <- two_groups(1)
cases <- list(
  list("a trivial one-cluster fit: its withinss is ss(x)",
       function() kmeans(x2, 1),
       function(f) {
         expect_equal(f$withinss, ss(x2), tolerance = 1e-15)
         expect_identical(f$betweenss, f$totss - f$tot.withinss)
       }),
  list("random starts with too many clusters (nstart = 25)",
       function() { set.seed(2); kmeans(x2, 5, nstart = 25) },
       function(f) {
         expect_length(f$size, 5L)
         expect_true(all(f$size > 0L))
         set.seed(2)
         expect_lte(f$tot.withinss, kmeans(x2, 5)$tot.withinss)
       }),
  list("centers = a one-row matrix (PR#16623)",
       function() kmeans(x2, centers = x2[7, , drop = FALSE]),
       function(f) {
         expect_identical(f$size, 100L)
         ref <- stats::kmeans(x2, centers = x2[7, , drop = FALSE], algorithm = "Lloyd")
         expect_equal(f$centers, ref$centers, tolerance = 1e-15)
       }),
  list("a vector is one column",
       function() kmeans(c(1, 2, 3, 10, 11, 12), centers = c(1, 12)),
       function(f) expect_identical(unname(f$centers[, 1]), c(2, 11))),
  list("positional iter.max, as kmeans(x, 3, 20)",
       function() suppressWarnings(kmeans(x2, x2[1:3, ], 1)),
       function(f) expect_identical(c(f$iter, f$ifault), c(2L, 2L))),
  list("iter.max by name, and max_iter as its alias",
       function() list(suppressWarnings(kmeans(x2, x2[1:3, ], iter.max = 1)),
                       suppressWarnings(kmeans(x2, x2[1:3, ], max_iter = 1))),
       function(f) expect_identical(f[[1]], f[[2]])),
  list("algorithm = \"Lloyd\" and \"Forgy\" run Lloyd's algorithm",
       function() lapply(c("Lloyd", "Forgy", "lloyd"), function(a) kmeans(x2, x2[1:3, ], algorithm = a)),
       function(f) {
         expect_identical(f[[1]], f[[3]])
         expect_identical(f[[2]], f[[3]])
       }),
  list("stats' Lloyd run from the same start: the same clusters, the centres within rounding",
       function() kmeans(x2, x2[c(1, 60), ], algorithm = "Lloyd"),
       function(f) {
         ref <- stats::kmeans(x2, x2[c(1, 60), ], algorithm = "Lloyd")
         expect_identical(unname(f$cluster), unname(ref$cluster))
         expect_equal(f$centers, ref$centers, tolerance = 1e-15)
         expect_identical(f$iter, ref$iter)
         expect_equal(f$withinss, ref$withinss, tolerance = 1e-14)
       }),
  list("TRUE and FALSE count as 1 and 0",
       function() kmeans(cbind(c(TRUE, TRUE, FALSE, FALSE), c(TRUE, FALSE, FALSE, FALSE)),
                         centers = rbind(c(1, 1), c(0, 0))),
       function(f) expect_identical(unname(f$centers), rbind(c(1, 0.5), c(0, 0)))),
  list("fitted() gives each point's centre, or its cluster",
       function() kmeans(x2, x2[c(1, 60), ]),
       function(f) {
         expect_identical(fitted(f), f$centers[f$cluster, ])
         expect_identical(fitted(f, method = "classes"), f$cluster)
       })
)

test_that("R's kmeans calls work with qkmeans and give what R promises", {
  # Positional calls read as stats reads them: kmeans(x, 3, 20) sets iter.max.
  expect_identical(names(formals(qkmeans))[1:6], names(formals(stats::kmeans)))
  for (cs in cases) {
    fit <- cs[[2]]()
    if (inherits(fit, "kmeans")) expect_s3_class(fit, "kmeans")
    cs[[3]](fit)
  }
})

test_that("stats' algorithms and arguments either run or say what to use instead", {
  errors <- list(
    list(quote(kmeans(x2, 2, algorithm = "Hartigan-Wong")), "algorithm = \"Lloyd\""),
    list(quote(kmeans(x2, 2, algorithm = "MacQueen")), "stats::kmeans\\(\\) for MacQueen"),
    # stats would quietly run 2 clusters here.
    list(quote(kmeans(x2, 2.5)), "`centers` must be a single whole number of clusters"),
    list(quote(kmeans(x2, 2, iter.max = 0)), "`iter.max` must be a single whole number"),
    list(quote(kmeans(x2, 2, iter.max = 5, max_iter = 5)), "as `iter.max` or as `max_iter`, not both"),
    list(quote(kmeans(x2, 2, trace = "yes")), "`trace` must be TRUE, FALSE or a single number"),
    # Duplicated points: the same words as stats.
    list(quote(kmeans(rep(c(1, 2), 5), 3)), "more cluster centers than distinct data points")
  )
  for (e in errors) expect_error(eval(e[[1]]), e[[2]], info = deparse(e[[1]]))
})

test_that("trace reports every iteration; trace = 0 says nothing", {
  withr::local_options(quarvel.progress = FALSE)
  shown <- capture.output(fit <- kmeans(x2, x2[c(1, 2), ], algorithm = "Lloyd", trace = TRUE))
  expect_length(shown, fit$iter - 1L)
  expect_match(shown[1], "^lloyd k-means: iteration 1, centroid shift [0-9.]+, [0-9]+ distance calculations$")
  expect_identical(capture.output(invisible(kmeans(x2, x2[c(1, 2), ], trace = 0))), character(0))
})

test_that("print follows OutDec, without warnings, as stats' print does", {
  fit <- kmeans(x2, x2[c(1, 60), ])
  ref <- stats::kmeans(x2, x2[c(1, 60), ], algorithm = "Lloyd")
  withr::local_options(OutDec = ",")
  expect_no_warning(shown <- capture.output(print(fit)))
  stats_shown <- capture.output(print(ref))
  # The centres, clusters and sums print as stats prints them, decimal commas included.
  same <- c("Cluster means:", "Within cluster sum of squares by cluster:")
  for (head in same) {
    at <- match(head, shown)
    at_ref <- match(head, stats_shown)
    expect_identical(shown[at + 1:3], stats_shown[at_ref + 1:3], info = head)
  }
  expect_match(shown, "between_SS / total_SS = +[0-9]+,[0-9] %", all = FALSE)
  expect_match(capture.output(print(summary(fit))), "^Distance calculations: [0-9.]+, 100,0 % of brute force",
               all = FALSE)
  fit$distance_calculations <- 1234567
  expect_match(capture.output(print(fit))[2], "1.234.567 distance calculations", fixed = TRUE)
})

test_that("the double centres are the same bits on any thread count", {
  set.seed(3)
  x <- matrix(rnorm(3000 * 7, sd = 5), ncol = 7) + 1e4
  start <- x[c(1, 500, 1000, 2000), ]
  fits <- lapply(c(1L, 2L, 3L), function(t) kmeans(x, start, threads = t))
  expect_identical(fits[[2]], fits[[1]])
  expect_identical(fits[[3]], fits[[1]])
  expect_equal(unname(fits[[1]]$centers), unname(rowsum(x, fits[[1]]$cluster) / fits[[1]]$size),
               tolerance = 1e-15)
})
