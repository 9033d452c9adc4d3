// The registered routines: one per algorithm of the engine (QUARVEL_ALGORITHMS in
// core/algorithm_list.h), in its order; the .Call wrapper and the registration row both come from
// that list. Every routine takes the same seven arguments and runs the engine algorithm of
// its name.
#ifndef QUARVEL_BINDING_ROUTINES_H
#define QUARVEL_BINDING_ROUTINES_H

#include <Rcpp.h>

#include <string>

#include "engine/engine.h"

#define QUARVEL_ROUTINES(X) QUARVEL_ALGORITHMS(X)

namespace quarvel {

// (data, k, tol, max_iter, init, return_cluster) -> list(centroids, iterations,
// distance_calculations[, cluster]).
Rcpp::List run_routine(algorithm_id id, const Rcpp::NumericMatrix& data, int k, double tol,
                       int max_iter, const std::string& init, bool return_cluster);

}  // namespace quarvel

// The sharded runs' entries (binding/shard_entry.cpp, R/shards.R).
#define QUARVEL_SHARD_ROUTINES(X)      \
  X(quarvel_shard_ranges, 2)           \
  X(quarvel_shard_conditioning, 2)     \
  X(quarvel_shard_points, 4)           \
  X(quarvel_shard_frame, 2)            \
  X(quarvel_shard_layout, 1)           \
  X(quarvel_shard_merged_layout, 1)    \
  X(quarvel_shard_start, 8)            \
  X(quarvel_shard_next, 7)             \
  X(quarvel_shard_labels, 1)           \
  X(quarvel_shard_merge, 8)            \
  X(quarvel_shard_update, 2)           \
  X(quarvel_shard_advance, 2)          \
  X(quarvel_shard_stop, 1)             \
  X(quarvel_shard_result, 1)           \
  X(quarvel_shard_pp, 1)               \
  X(quarvel_shard_pp_add, 4)           \
  X(quarvel_shard_pp_chain, 2)         \
  X(quarvel_shard_pp_pick, 2)          \
  X(quarvel_shard_rows, 2)             \
  X(quarvel_shard_cluster_sums, 5)     \
  X(quarvel_shard_within, 5)           \
  X(quarvel_shard_columns, 3)          \
  X(quarvel_shard_total, 5)            \
  X(quarvel_shard_finish, 4)

// Internal entries for the R functions of the package, registered but not exported.
// X(symbol, number of arguments).
#define QUARVEL_INTERNAL_ROUTINES(X) \
  X(quarvel_run, 6)                  \
  X(quarvel_prepare, 4)              \
  X(quarvel_run_floats, 2)           \
  X(quarvel_choose_threads, 3)       \
  X(quarvel_algorithms, 0)           \
  X(quarvel_kmeans_pp, 4)            \
  X(quarvel_predict, 4)              \
  X(quarvel_fit_sums, 6)             \
  X(quarvel_cluster_means, 4)        \
  X(quarvel_scan_values, 2)          \
  X(quarvel_regular_file, 1)         \
  QUARVEL_SHARD_ROUTINES(X)

extern "C" SEXP quarvel_run(SEXP data, SEXP centroids, SEXP algorithm, SEXP tol, SEXP max_iter,
                            SEXP options);
// The front door's points made ready once for any number of runs: conditioned and rounded
// to float (door/conditioned_points.h), held by an external pointer (binding/run_entry.cpp).
extern "C" SEXP quarvel_prepare(SEXP data, SEXP condition, SEXP threads, SEXP totss);
// A matrix of rows in the data's units as a run of the prepared points sees them (floats,
// widened to double), to tell starting centres apart as the run will.
extern "C" SEXP quarvel_run_floats(SEXP points, SEXP rows);
// The threads of a call from R (core/thread_budget.h, choose_threads): c(threads, usable,
// capped).
extern "C" SEXP quarvel_choose_threads(SEXP argument, SEXP option, SEXP report);
// The names of the engine's algorithms, in the order of its driver table.
extern "C" SEXP quarvel_algorithms();

// k-means++ rows of a double matrix with R's generator (binding/kmeans_pp_entry.cpp).
extern "C" SEXP quarvel_kmeans_pp(SEXP points, SEXP k, SEXP threads, SEXP progress);

// The front door's double passes over R's points in place (binding/predict_entry.cpp).
extern "C" SEXP quarvel_predict(SEXP x, SEXP which, SEXP centres, SEXP threads);
extern "C" SEXP quarvel_fit_sums(SEXP x, SEXP centres, SEXP cluster, SEXP wide,
                                 SEXP threads, SEXP totss);
extern "C" SEXP quarvel_cluster_means(SEXP x, SEXP centres, SEXP cluster, SEXP threads);
extern "C" SEXP quarvel_scan_values(SEXP x, SEXP threads);

// Whether a path names a regular file (io/input_file.h), for the door's centroid files.
extern "C" SEXP quarvel_regular_file(SEXP path);

#define QUARVEL_DECLARE_SHARD_ENTRY(symbol, nargs) extern "C" SEXP symbol(QUARVEL_SEXP_ARGS_##nargs);
#define QUARVEL_SEXP_ARGS_1 SEXP
#define QUARVEL_SEXP_ARGS_2 SEXP, SEXP
#define QUARVEL_SEXP_ARGS_3 SEXP, SEXP, SEXP
#define QUARVEL_SEXP_ARGS_4 SEXP, SEXP, SEXP, SEXP
#define QUARVEL_SEXP_ARGS_5 SEXP, SEXP, SEXP, SEXP, SEXP
#define QUARVEL_SEXP_ARGS_7 SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP
#define QUARVEL_SEXP_ARGS_8 SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP
QUARVEL_SHARD_ROUTINES(QUARVEL_DECLARE_SHARD_ENTRY)

#endif
