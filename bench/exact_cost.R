# Time per iteration of certified runs at one thread, the exact door against the float-decided
# build before it, interleaved (old, new, old, new, ...) so that a change in the shared
# machine's load falls on both; the load average beside every pair.
#   Rscript bench/exact_cost.R <old library> <new library> [reps] [passes] [algorithms]
# Writes bench/results/exact_cost-runs.csv and prints the medians.
args <- commandArgs(trailingOnly = TRUE)
libs <- c(old = args[[1]], new = args[[2]])
reps <- if (length(args) > 2) as.integer(args[[3]]) else 3L
passes <- if (length(args) > 3) as.integer(args[[4]]) else 30L
algorithms <- if (length(args) > 4) strsplit(args[[5]], ",")[[1]] else c("annulus", "lloyd")
cases <- c("1e6x8", "2e5x64")
out <- file.path("bench", "results", "exact_cost-runs.csv")
load_now <- function() as.numeric(strsplit(sub(".*load average: ", "", system("uptime", intern = TRUE)), ", ")[[1]][1])
rows <- list()
for (cs in cases) for (a in algorithms) for (r in seq_len(reps)) for (build in names(libs)) {
  load <- load_now()
  line <- system2("Rscript", c("bench/exact_cost_worker.R", cs, a, passes), stdout = TRUE,
                  env = paste0("R_LIBS=", libs[[build]], ":", Sys.getenv("R_LIBS")))
  v <- as.numeric(strsplit(tail(line, 1), ",")[[1]])
  row <- data.frame(case = cs, algorithm = a, rep = r, build = build, seconds = v[1], passes = v[2],
                    per_pass_ms = 1000 * v[1] / v[2], refined = v[3], distances = v[4], load = load)
  print(row)
  write.table(row, out, sep = ",", append = file.exists(out), col.names = !file.exists(out), row.names = FALSE)
  rows[[length(rows) + 1]] <- row
}
all <- do.call(rbind, rows)
med <- aggregate(per_pass_ms ~ case + algorithm + build, all, median)
print(reshape(med, idvar = c("case", "algorithm"), timevar = "build", direction = "wide"))
