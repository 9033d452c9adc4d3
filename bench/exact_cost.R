# Time per iteration of certified runs at one thread, the exact door against the float-decided
# build before it, interleaved (old, new, old, new, ...) so that a change in the shared
# machine's load falls on both; the load average beside every pair.
#   Rscript bench/exact_cost.R <old library> <new library> [reps] [passes] [algorithms] [cases]
# algorithms: comma-separated (lloyd,hamerly,annulus by default); cases: comma-separated
# <rows>x<cols>k<clusters> (1e6x8k50,2e5x64k100 by default; e.g. 5e4x8k50 for a smoke run).
# The old library is a build of the commit before the exact door (8db85c8), e.g.
#   git worktree add /tmp/base 8db85c8 && (cd /tmp/base && make install)   # into /tmp/base/.rlib
# Writes bench/results/exact_cost-pass-runs.csv and prints the medians, their ratio and the share
# of point decisions the new build refined beyond the float filter.
args <- commandArgs(trailingOnly = TRUE)
libs <- c(old = args[[1]], new = args[[2]])
reps <- if (length(args) > 2) as.integer(args[[3]]) else 3L
passes <- if (length(args) > 3) as.integer(args[[4]]) else 30L
algorithms <- if (length(args) > 4) strsplit(args[[5]], ",")[[1]] else c("lloyd", "hamerly", "annulus")
cases <- if (length(args) > 5) strsplit(args[[6]], ",")[[1]] else c("1e6x8k50", "2e5x64k100")
out <- file.path("bench", "results", "exact_cost-pass-runs.csv")
load_now <- function() as.numeric(strsplit(sub(".*load average: ", "", system("uptime", intern = TRUE)), ", ")[[1]][1])
rows <- list()
for (cs in cases) for (a in algorithms) for (r in seq_len(reps)) for (build in names(libs)) {
  load <- load_now()
  line <- system2("Rscript", c("bench/exact_cost_worker.R", cs, a, passes), stdout = TRUE,
                  env = paste0("R_LIBS=", libs[[build]], ":", Sys.getenv("R_LIBS")))
  v <- as.numeric(strsplit(tail(line, 1), ",")[[1]])
  row <- data.frame(case = cs, algorithm = a, rep = r, build = build, seconds = v[1], passes = v[2],
                    per_pass_ms = 1000 * v[1] / v[2], per_iteration_ms = 1000 * v[6], refined = v[3],
                    distances = v[4],
                    refined_share = v[3] / (v[2] * v[5]), load = load)
  print(row)
  write.table(row, out, sep = ",", append = file.exists(out), col.names = !file.exists(out), row.names = FALSE)
  rows[[length(rows) + 1]] <- row
}
all <- do.call(rbind, rows)
med <- aggregate(cbind(per_iteration_ms, per_pass_ms, refined_share, load) ~ case + algorithm + build, all,
                 median)
wide <- reshape(med, idvar = c("case", "algorithm"), timevar = "build", direction = "wide")
# per_iteration_ms: steady iterations (the observer's stamps); per_pass_ms: the whole native
# call over the passes, set-up included (the exact sums of every point, the conditioning).
wide$ratio <- wide$per_iteration_ms.new / wide$per_iteration_ms.old
wide$ratio_whole <- wide$per_pass_ms.new / wide$per_pass_ms.old
print(wide[, c("case", "algorithm", "per_iteration_ms.old", "per_iteration_ms.new", "ratio", "ratio_whole",
               "refined_share.new", "load.old", "load.new")], row.names = FALSE)
