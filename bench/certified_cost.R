# Distances and time per iteration of certified runs against the defined routines on
# bench-like cases (single-threaded, same start).
#   Rscript bench/certified_cost.R [reps] [algorithms, comma-separated] [case numbers]
#
# Where a defined routine leaves Lloyd's path (the certified run never does), later iterations
# differ in kind, not just in pruning, so both runs are measured only over the iterations
# they share: up to the last one before the shift sequences first part. Defined Ball parts
# from the first assignment on (its expanded-formula distances round differently), so it is
# measured over whole runs, per iteration. The times are the fastest of `reps` runs of each,
# the two modes taken in turn.
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 3L
suppressPackageStartupMessages(library(quarvel))
run <- quarvel:::run_algorithm
algorithms <- if (length(args) > 1) strsplit(args[[2]], ",")[[1]] else setdiff(kmeans_algorithms(), "lloyd")
set.seed(2024)
cases <- list(
  "blobs 100000 x 16, k = 100" = list(k = 100, x = {
    centres <- matrix(rnorm(100 * 16, sd = 4), ncol = 16)
    centres[sample(100, 1e5, TRUE), ] + matrix(rnorm(1e5 * 16), ncol = 16)
  }),
  "uniform 100000 x 8, k = 100" = list(k = 100, x = matrix(runif(1e5 * 8), ncol = 8)),
  "blobs 100000 x 2, k = 1000" = list(k = 1000, x = {
    centres <- matrix(rnorm(1000 * 2, sd = 10), ncol = 2)
    centres[sample(1000, 1e5, TRUE), ] + matrix(rnorm(1e5 * 2), ncol = 2)
  }))

shifts_of <- function(a, x, seeds, certified) {
  s <- numeric(0)
  run(a, x, seeds, 0, 1000L, certified = certified,
      observer = function(it, shift, dist) { s <<- c(s, shift); TRUE })
  s
}

which_cases <- if (length(args) > 2) as.integer(strsplit(args[[3]], ",")[[1]]) else seq_along(cases)
rows <- list()
for (name in names(cases)[which_cases]) {
  x <- cases[[name]]$x
  seeds <- x[sample(nrow(x), cases[[name]]$k), ]
  for (a in algorithms) {
    cer_s <- shifts_of(a, x, seeds, TRUE)
    def_s <- shifts_of(a, x, seeds, FALSE)
    m <- min(length(cer_s), length(def_s))
    parted <- which(cer_s[seq_len(m)] != def_s[seq_len(m)])
    shared <- if (a == "ball") 1000L else if (length(parted)) parted[[1]] - 1L else 1000L
    if (shared < 1L) next
    t <- list(`FALSE` = numeric(0), `TRUE` = numeric(0)); fits <- list()
    for (r in seq_len(reps)) for (cert in c(FALSE, TRUE)) {
      f <- run(a, x, seeds, 0, shared, certified = cert)
      t[[as.character(cert)]] <- c(t[[as.character(cert)]], f$elapsed / f$iterations)
      fits[[as.character(cert)]] <- f
    }
    def <- fits[["FALSE"]]; cer <- fits[["TRUE"]]
    rows[[length(rows) + 1]] <- data.frame(
      case = name, algorithm = a, iterations = sprintf("%d / %d", def$iterations, cer$iterations),
      whole_run = if (length(parted)) sprintf("parts at %d (defined %d, Lloyd %d)", parted[[1]],
                                               length(def_s), length(cer_s)) else "same path",
      dist_per_iter_defined = def$distance_calculations / def$iterations,
      extra_dist_pct = 100 * (cer$distance_calculations / cer$iterations /
                                (def$distance_calculations / def$iterations) - 1),
      time_per_iter_defined = min(t[["FALSE"]]),
      time_ratio = min(t[["TRUE"]]) / min(t[["FALSE"]]))
  }
}
out <- do.call(rbind, rows)
print(out, digits = 4, right = FALSE)
