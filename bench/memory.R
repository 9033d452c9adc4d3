# Peak memory of one large run against the size of the R matrix it was given.
#
#   Rscript bench/memory.R [--n N] [--d D] [--k K] [--routine NAME] [--max-iter M]
#
# (or `make bench-memory`). The default is a Hamerly run on 10,000,000 x 8 Gaussian blobs with
# k = 100. Each measurement runs in a fresh R process whose malloc maps large blocks afresh and
# returns freed memory, so the peak resident size (VmHWM, reset just before the call) is the
# memory the call really held. The report goes to bench/results/memory.md.
args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  i <- match(name, args)
  if (is.na(i)) default else args[i + 1]
}
n <- as.numeric(opt("--n", 1e7))
d <- as.integer(opt("--d", 8))
k <- as.integer(opt("--k", 100))
routine <- opt("--routine", "hamerly")
max_iter <- as.integer(opt("--max-iter", 1000))

if (!identical(Sys.getenv("QUARVEL_MEMORY_CHILD"), "1")) {
  env <- c("QUARVEL_MEMORY_CHILD=1", "MALLOC_MMAP_THRESHOLD_=65536", "MALLOC_TRIM_THRESHOLD_=0",
           "MALLOC_TOP_PAD_=0")
  script <- normalizePath(file.path("bench", "memory.R"))
  out <- system2(file.path(R.home("bin"), "Rscript"), c(script, args), env = env, stdout = TRUE)
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) stop("the measuring process failed:\n", paste(out, collapse = "\n"))
  cat(out, sep = "\n")
  dir.create(file.path("bench", "results"), showWarnings = FALSE, recursive = TRUE)
  writeLines(out, file.path("bench", "results", "memory.md"))
  quit(save = "no")
}

suppressPackageStartupMessages(library(quarvel))
status_kib <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

set.seed(42, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
centres <- matrix(runif(k * d, -10, 10), k, d)
x <- matrix(rnorm(n * d), n, d)
x <- x + centres[sample.int(k, n, replace = TRUE), , drop = FALSE]
input_mib <- as.numeric(object.size(x)) / 2^20
fun <- get(paste0("cpp_", routine, "_kmeans"), envir = asNamespace("quarvel"))

invisible(gc())
reset <- tryCatch({ writeLines("5", "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE,
                  warning = function(w) FALSE)
if (!reset) stop("this system does not let a process reset its peak resident size")
rss_before <- status_kib("VmRSS") / 1024
t0 <- proc.time()[["elapsed"]]
invisible(utils::capture.output(fit <- fun(x, k, 0, max_iter, "sequential", 0L, FALSE)))
seconds <- proc.time()[["elapsed"]] - t0
extra <- status_kib("VmHWM") / 1024 - rss_before

float_copy <- n * d * 4 / 2^20
own <- extra - float_copy
cat(sprintf("# quarvel peak memory: %s on %s x %d, k = %d\n\n", routine,
            format(n, big.mark = ",", scientific = FALSE), d, k))
cat(sprintf("%s, %d iterations, %.1f s; %s; R %s.\n\n", routine, fit$iterations, seconds,
            format(Sys.Date()), paste(R.version$major, R.version$minor, sep = ".")))
cat("| quantity | MiB | x input |\n|---|---:|---:|\n")
row <- function(what, mib) cat(sprintf("| %s | %.0f | %.3f |\n", what, mib, mib / input_mib))
row("R input matrix (doubles)", input_mib)
row("extra peak during the call", extra)
row("  of which the float copy of the data", float_copy)
row("  of which the routine's own tables and the rest", own)
row("input + extra peak", input_mib + extra)
