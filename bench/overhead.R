# Per-iteration cost of every routine against our Lloyd when the bounds prune little:
# single-threaded runs of a fixed number of iterations from the same start, the seconds per
# iteration divided by Lloyd's of the same repetition, median over the repetitions.
#
#   Rscript bench/overhead.R [--builds=label:lib,...] [--reps=3] [--max-iter=20] [--large]
#
# Each build is an installed quarvel (default: the checkout's .rlib). Every (repetition,
# case, build) runs in a fresh R process, and builds alternate within a repetition, so that
# a busy spell of the shared machine falls on all of them alike. --large adds blobs
# 2,000,000 x 8, k = 200. Writes bench/results/overhead.md (and the raw runs beside it).
opts <- list(builds = paste0("current:", file.path(getwd(), ".rlib")), reps = "3",
             `max-iter` = "20", large = FALSE, out = "bench/results/overhead")
for (a in commandArgs(trailingOnly = TRUE)) {
  kv <- regmatches(a, regexec("^--([^=]+)(=(.*))?$", a))[[1]]
  if (length(kv) == 0) stop("unknown argument ", a)
  opts[[kv[[2]]]] <- if (nzchar(kv[[3]])) kv[[4]] else TRUE
}
builds <- do.call(rbind, lapply(strsplit(strsplit(opts$builds, ",")[[1]], ":"),
                                function(b) data.frame(build = b[[1]], lib = b[[2]])))
reps <- as.integer(opts$reps)
max_iter <- as.integer(opts$`max-iter`)
routines <- c("lloyd", "elkan", "hamerly", "annulus", "exponion", "tolva", "ball")
cases <- c("uniform,1e5,8,10", "uniform,1e5,8,100", "uniform,1e5,8,1000", "blobs,1e5,16,100")
if (isTRUE(opts$large)) cases <- c(cases, "blobs,2e6,8,200")
case_name <- function(cs) {
  f <- strsplit(cs, ",")[[1]]
  sprintf("%s %s x %s, k = %s", f[1], format(as.numeric(f[2]), big.mark = ",", scientific = FALSE), f[3], f[4])
}

runs <- NULL
for (rep in seq_len(reps)) {
  for (cs in cases) {
    order <- if (rep %% 2 == 1) seq_len(nrow(builds)) else rev(seq_len(nrow(builds)))
    for (b in order) {
      out <- system2("Rscript", c("bench/overhead_worker.R", builds$lib[b], cs, rep, max_iter,
                                  paste(routines, collapse = ","), "bench"),
                     stdout = TRUE, env = "OMP_NUM_THREADS=1")
      rows <- read.csv(text = out, header = FALSE, col.names = c("routine", "iterations", "seconds"))
      rows$per_iter <- rows$seconds / rows$iterations
      rows$ratio <- rows$per_iter / rows$per_iter[rows$routine == "lloyd"]
      runs <- rbind(runs, data.frame(rep = rep, case = case_name(cs), build = builds$build[b], rows))
      message(sprintf("rep %d  %-32s %-8s %s", rep, case_name(cs), builds$build[b],
                      paste(sprintf("%s %.2f", rows$routine, rows$ratio), collapse = "  ")))
    }
  }
}
dir.create(dirname(opts$out), showWarnings = FALSE, recursive = TRUE)
write.csv(runs, paste0(opts$out, "-runs.csv"), row.names = FALSE)

med <- aggregate(cbind(ratio, per_iter, iterations) ~ case + build + routine, runs, median)
lines <- c("# Per-iteration time against our Lloyd",
           "",
           sprintf("Single-threaded, %d iterations at most from the same start (the same for every routine),",
                   max_iter),
           sprintf("seconds per iteration divided by Lloyd's of the same run, median of %d interleaved repetitions.", reps),
           "Lloyd's own milliseconds per iteration are in the last column.", "")
for (cs in unique(med$case)) {
  lines <- c(lines, paste0("## ", cs), "",
             paste0("| build | ", paste(routines[-1], collapse = " | "), " | lloyd ms/iter |"),
             paste0("|", strrep("---|", length(routines) + 1)))
  for (b in builds$build) {
    m <- med[med$case == cs & med$build == b, ]
    r <- vapply(routines[-1], function(a) sprintf("%.2f", m$ratio[m$routine == a]), "")
    lines <- c(lines, sprintf("| %s | %s | %.1f |", b, paste(r, collapse = " | "),
                              1000 * m$per_iter[m$routine == "lloyd"]))
  }
  its <- med[med$case == cs & med$build == builds$build[1], ]
  lines <- c(lines, "", paste0("Iterations: ", paste(sprintf("%s %d", its$routine, as.integer(its$iterations)),
                                                     collapse = ", "), "."), "")
}
writeLines(lines, paste0(opts$out, ".md"))
cat(lines, sep = "\n")
