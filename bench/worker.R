# One timed run of one system on one case, in a fresh R process so that the peak memory
# read from /proc belongs to this run alone.
#   Rscript bench/worker.R <system> <case.rds> <result.rds> [<baseline library>]
args <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "common.R"))
system <- args[1]
input <- readRDS(args[2])
# "baseline <routine>": the same routine from an older quarvel build installed elsewhere.
fun <- if (startsWith(system, "baseline ")) {
  .libPaths(c(args[4], .libPaths()))
  bench_systems("baseline", peers = FALSE)[[system]]
} else {
  # "... 4 threads": the multi-threaded systems at that count (bench/threads.R).
  threads <- system_threads(system)
  bench_systems(threads = if (is.na(threads)) NULL else threads)[[system]]
}
if (is.null(fun)) stop("unknown system: ", system)

status_kib <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}
# The data are loaded and the package attached before the clock starts. The peak resident
# size is reset (writing 5 to clear_refs), so that VmHWM afterwards is the highest resident
# size reached during the call; minus the resident size before it, that is the memory the
# call needed beyond the data it was given.
invisible(gc())
reset <- tryCatch({ writeLines("5", "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE, warning = function(w) FALSE)
rss_before <- status_kib("VmRSS")
t0 <- proc.time()[["elapsed"]]
res <- tryCatch(fun(input$x, input$centres, input$file), error = function(e) list(error = conditionMessage(e)))
seconds <- proc.time()[["elapsed"]] - t0
hwm <- status_kib("VmHWM")
res$seconds <- seconds
res$extra_peak_mib <- if (reset) (hwm - rss_before) / 1024 else NA_real_
# A peer run in a subprocess (sklearn) times and measures its own fit.
if (!is.null(res$fit_seconds)) res$seconds <- res$fit_seconds
if (!is.null(res$fit_seconds)) res$extra_peak_mib <- if (is.null(res$peer_peak_mib)) NA_real_ else res$peer_peak_mib
res$process_peak_mib <- hwm / 1024
saveRDS(res, args[3])
