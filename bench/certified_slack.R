# What the certified slack costs: distance counts of certified runs against the same rules
# without slack, from the same start, on the data shapes where an absolute or norm-relative
# slack used to cost most. Counts, not times, so the machine's load plays no part.
#   Rscript bench/certified_slack.R      writes bench/results/certified_slack.md
# (a test build, make install TEST_HOOKS=1: the runs take the bound rules apart from certified)
suppressPackageStartupMessages(library(quarvel))
set.seed(5)
blobs <- function(n, d, k, sd = 1) {
  centres <- matrix(rnorm(k * d, sd = 6), k, d)
  centres[sample.int(k, n, TRUE), ] + matrix(rnorm(n * d, sd = sd), n, d)
}
shapes <- list(
  smooth = blobs(20000, 8, 20),
  integer_grid_offset = 1e4 + matrix(sample(0:20, 20000 * 3, TRUE), ncol = 3),
  integer_1d = matrix(sample(0:500, 20000, TRUE)),
  offset_1e6 = 1e6 + blobs(20000, 4, 20),
  scaled_2e_50 = blobs(20000, 4, 20) * 2^-50,
  blobs_shifted_1e6 = 1e6 + blobs(20000, 2, 20, sd = 0.3))
algs <- setdiff(kmeans_algorithms(), "lloyd")
run <- function(alg, points, seeds, certified)
  .Call(quarvel:::quarvel_test_run, points, seeds, alg, 0, 300L,
        list(threads = 1L, empty = "keep", certified = certified, published = TRUE))
rows <- character(0)
worst <- 0
for (name in names(shapes)) {
  x <- shapes[[name]]
  points <- quarvel:::prepare_points(x)
  seeds <- unique(x)[sample.int(nrow(unique(x)), 20), , drop = FALSE]
  ref <- run("lloyd", points, seeds, TRUE)
  cells <- vapply(algs, function(a) {
    cert <- run(a, points, seeds, TRUE)
    free <- run(a, points, seeds, FALSE)
    same <- identical(cert$cluster, ref$cluster) && cert$iterations == ref$iterations
    if (free$iterations != cert$iterations) return(sprintf("(%d vs %d it.)", cert$iterations, free$iterations))
    extra <- cert$distance_calculations / free$distance_calculations - 1
    worst <<- max(worst, extra)
    sprintf("%+.3f%%%s", 100 * extra, if (same) "" else " (off Lloyd!)")
  }, character(1))
  rows <- c(rows, sprintf("| %s | %s |", name, paste(cells, collapse = " | ")))
}
out <- c("# Extra distances of certified runs", "",
         sprintf("Certified count / count of the same rules without slack - 1, from the same 20 starting centres, one thread (bench/certified_slack.R, %s). Every certified run ended on Lloyd's labels and iterations unless marked.", format(Sys.Date())),
         "", paste0("| data | ", paste(algs, collapse = " | "), " |"),
         paste0("|---|", paste(rep("---", length(algs)), collapse = "|"), "|"), rows, "",
         sprintf("Worst: %+.3f%%.", 100 * worst))
writeLines(out, "bench/results/certified_slack.md")
writeLines(out)
