# Randomised check of certified runs: from the same start, every algorithm must give Lloyd's
# labels, iteration count, centroid bits and per-iteration shift sequence. Also runs the
# defined routines, to show how often they leave Lloyd's path.
#
#   Rscript bench/certified_campaign.R [--cases N] [--max-n N] [--seed S] [--threads T]
#                                      [--large] [--out FILE]
#
# --large adds a fixed set of cases of 100,000 to 1,000,000 rows (their runs capped at
# --large-iter iterations, the same cap for every algorithm). --threads goes to every run;
# the single-threaded algorithms ignore it, and no result depends on it.
args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  i <- match(paste0("--", name), args)
  if (is.na(i)) default else args[[i + 1L]]
}
n_cases <- as.integer(opt("cases", "300"))
max_n <- as.numeric(opt("max-n", "5000"))
seed <- as.integer(opt("seed", "1"))
out <- opt("out", "")
threads <- as.integer(opt("threads", "1"))
large <- "--large" %in% args
large_iter <- as.integer(opt("large-iter", "300"))
suppressPackageStartupMessages(library(quarvel))
run <- quarvel:::run_algorithm
algorithms <- kmeans_algorithms()

# Shapes meant to produce ties and near-ties: integer grids (many exact float ties), points on
# bisectors of grid centroids, blobs, uniform, and data far from the origin.
make_data <- function(shape, n, d) {
  switch(shape,
    grid = matrix(sample(0:4, n * d, TRUE), ncol = d),
    grid_fine = matrix(sample(0:40, n * d, TRUE) / 8, ncol = d),
    bisector = {
      x <- matrix(sample(0:6, n * d, TRUE), ncol = d)
      x[seq(1, n, 2), 1] <- x[seq(1, n, 2), 1] + 0.5
      x
    },
    blobs = {
      k0 <- max(2L, n %/% 200L)
      centres <- matrix(rnorm(k0 * d, sd = 5), ncol = d)
      centres[sample(k0, n, TRUE), , drop = FALSE] + matrix(rnorm(n * d), ncol = d)
    },
    uniform = matrix(runif(n * d), ncol = d),
    offset = matrix(1000 + round(runif(n * d) * 64) / 64, ncol = d))
}

one_case <- function(shape, n, d, k, init, max_iter = 1000L) {
  x <- make_data(shape, n, d)
  seeds <- if (init == "sequential") x[seq_len(k), , drop = FALSE] else x[sample(n, k), , drop = FALSE]
  trace <- function() {
    e <- new.env(); e$s <- numeric(0)
    list(env = e, f = function(it, shift, dist) { e$s <- c(e$s, shift); TRUE })
  }
  t0 <- trace()
  started <- proc.time()[["elapsed"]]
  ref <- run("lloyd", x, seeds, 0, max_iter, threads = threads, observer = t0$f, certified = TRUE)
  res <- lapply(setdiff(algorithms, "lloyd"), function(a) {
    tc <- trace()
    cert <- run(a, x, seeds, 0, max_iter, threads = threads, observer = tc$f, certified = TRUE)
    def <- run(a, x, seeds, 0, max_iter, threads = threads, certified = FALSE)
    # At the iteration cap the bound drivers return the labels of the pass before their last
    # update (they assign, then update), Lloyd those of the pass after it; their centroids,
    # iterations and shifts are still held to Lloyd's.
    lagging <- !ref$converged && a %in% c("elkan", "hamerly", "annulus", "exponion")
    data.frame(algorithm = a,
               identical = (lagging || identical(cert$cluster, ref$cluster)) &&
                 identical(cert$iterations, ref$iterations) &&
                 identical(cert$centroids, ref$centroids) && identical(tc$env$s, t0$env$s),
               defined_identical = identical(def$cluster, ref$cluster) &&
                 identical(def$iterations, ref$iterations) && identical(def$centroids, ref$centroids),
               dist_certified = cert$distance_calculations, dist_defined = def$distance_calculations)
  })
  cbind(shape = shape, n = n, d = d, k = k, init = init, lloyd_iterations = ref$iterations,
        capped = !ref$converged,
        seconds = proc.time()[["elapsed"]] - started, do.call(rbind, res))
}

set.seed(seed)
shapes <- c("grid", "grid_fine", "bisector", "blobs", "uniform", "offset")
rows <- vector("list", n_cases)
for (i in seq_len(n_cases)) {
  shape <- sample(shapes, 1)
  n <- as.integer(round(exp(runif(1, log(50), log(max_n)))))
  d <- sample(c(1:4, 8, 16, 33), 1)
  k <- min(n - 1L, sample(c(2:10, 20, 50, 100), 1))
  init <- sample(c("random", "sequential"), 1)
  rows[[i]] <- one_case(shape, n, d, k, init)
}
# Sizes far beyond the random cases: ties on grids and offset data at a million rows, blobs
# and uniform data with many clusters.
if (large) {
  large_cases <- list(
    list("grid", 1e6, 3, 50), list("offset", 1e6, 2, 10), list("blobs", 1e6, 2, 100),
    list("uniform", 1e6, 4, 20), list("bisector", 3e5, 4, 50), list("grid_fine", 2e5, 8, 100),
    list("blobs", 1e5, 16, 100), list("uniform", 1e5, 8, 100))
  for (cs in large_cases) {
    r <- one_case(cs[[1]], as.integer(cs[[2]]), cs[[3]], cs[[4]], "random", large_iter)
    message(sprintf("%s %d x %d, k = %d: %d Lloyd iterations, %.0f s", cs[[1]], as.integer(cs[[2]]),
                    cs[[3]], cs[[4]], r$lloyd_iterations[[1]], r$seconds[[1]]))
    rows[[length(rows) + 1]] <- r
  }
}
all_rows <- do.call(rbind, rows)
summary_tab <- aggregate(cbind(identical, defined_identical) ~ algorithm, all_rows, sum)
summary_tab$cases <- length(rows)
summary_tab$extra_distances_pct <- 100 * (tapply(all_rows$dist_certified, all_rows$algorithm, sum) /
  tapply(all_rows$dist_defined, all_rows$algorithm, sum) - 1)[summary_tab$algorithm]
print(summary_tab)
cat(sprintf("%d cases (largest n = %d); every certified run identical to Lloyd's: %s\n",
            length(rows), max(all_rows$n), all(all_rows$identical)))
bad <- all_rows[!all_rows$identical, ]
if (nrow(bad)) print(bad)
if (nzchar(out)) saveRDS(all_rows, out)
