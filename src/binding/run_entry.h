// What the front door's run entry (run_entry.cpp) shares with the test build's run entry
// (binding/test/run_entries.cpp): the points, the starting centroids, the options both read
// and the result list.
#ifndef QUARVEL_BINDING_RUN_ENTRY_H
#define QUARVEL_BINDING_RUN_ENTRY_H

#include <Rcpp.h>

#include <memory>

#include "binding/r_observer.h"
#include "core/float_rows.h"
#include "core/run.h"
#include "door/conditioned_points.h"

namespace quarvel {

// options[[name]], or NULL.
SEXP option(const Rcpp::List& options, const char* name);

// The prepared points a run was given, or points prepared for this run alone from a matrix.
struct run_points {
  std::unique_ptr<conditioned_points> own;
  const conditioned_points* points = nullptr;
};
// data: prepared points (quarvel_prepare) or a double matrix, refused beyond memory for a
// run of `what` with k clusters.
run_points points_of(SEXP data, long long k, int threads, const char* what);

// The starting centroids as the run sees them: refused when not finite there (centres far
// outside the data).
float_rows conditioned_seeds(const conditioned_points& points, const Rcpp::NumericMatrix& centroids);

// tol, max_iter and the options every run reads: threads, empty ("keep" | "origin"),
// certified; observer watches the run.
run_options run_options_of(SEXP tol, SEXP max_iter, const Rcpp::List& options, r_observer& observer);

// list(centroids, cluster, iterations, distance_calculations, converged, stopped, emptied,
// exact_centroids, refined, passes, updates[, algorithm]), the centroids in the data's units.
Rcpp::List run_list(const run_result& result, const conditioned_points& points);

}  // namespace quarvel

#endif
