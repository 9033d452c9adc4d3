# The installed quarvel as users get it registers its own routines and nothing else: the seven
# cpp_*_kmeans routines and the entries its R functions call. A test, thread or benchmark
# entry (registered in a test build only, src/binding/test/) fails the check, and so does a
# routine added to the product without a line here.
# Run after `make install` (the product build); `make test` installs a test build instead.
suppressPackageStartupMessages(library(quarvel))
routines <- names(getDLLRegisteredRoutines(getLoadedDLLs()[["quarvel"]])$.Call)
algorithms <- c("lloyd", "elkan", "hamerly", "annulus", "exponion", "tolva", "ball")
allowed <- c(sprintf("_quarvel_cpp_%s_kmeans", algorithms),
             "quarvel_run", "quarvel_prepare", "quarvel_run_floats", "quarvel_choose_threads",
             "quarvel_algorithms", "quarvel_kmeans_pp", "quarvel_predict", "quarvel_fit_sums",
             "quarvel_cluster_means", "quarvel_scan_values", "quarvel_regular_file",
             # the sharded runs (R/shards.R)
             sprintf("quarvel_shard_%s", c("ranges", "conditioning", "points", "frame", "layout",
                                           "merged_layout", "start", "next", "labels", "merge",
                                           "update", "advance", "stop", "result", "pp", "pp_add",
                                           "pp_chain", "pp_pick", "rows", "cluster_sums",
                                           "within", "columns", "total", "finish")))
extra <- setdiff(routines, allowed)
if (length(extra))
  stop("the installed quarvel registers routines that are not the product's: ", toString(extra),
       call. = FALSE)
missing <- setdiff(allowed, routines)
if (length(missing))
  stop("the installed quarvel lacks product routines: ", toString(missing), call. = FALSE)
cat(sprintf("product build: the %d routines of the product, no other entry\n", length(routines)))
