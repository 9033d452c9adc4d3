// What the front door's run entry (run_entry.cpp) shares with the test build's run entry
// (binding/test/run_entries.cpp): the arguments as a run takes them, and its result list.
#ifndef QUARVEL_BINDING_RUN_ENTRY_H
#define QUARVEL_BINDING_RUN_ENTRY_H

#include <Rcpp.h>

#include <memory>
#include <string>

#include "binding/memory_sizes.h"
#include "binding/r_observer.h"
#include "core/float_rows.h"
#include "core/run.h"
#include "door/conditioned_points.h"
#include "engine/engine.h"

namespace quarvel {

// options[[name]], or NULL.
SEXP option(const Rcpp::List& options, const char* name);

// The prepared points a run was given, or points prepared for this run alone from a matrix.
struct run_points {
  std::unique_ptr<conditioned_points> own;
  const conditioned_points* points = nullptr;
};

// A run entry's arguments: data, prepared points (quarvel_prepare) or a double matrix;
// centroids, the starting centres in the data's units; algorithm, a name or "auto:<guess>"
// (engine/auto_step.h); tol, max_iter; options: list(threads = integer, empty = "keep" |
// "origin", observer = function or NULL, certified = logical), read here, and the entry's own.
struct run_call {
  run_call(SEXP data, SEXP centroids, SEXP algorithm, SEXP tol, SEXP max_iter, SEXP options);

  // The run f() makes, under the memory refusal; list(centroids, cluster, iterations,
  // distance_calculations, converged, stopped, emptied, exact_centroids (0 x 0 unless the run
  // was exact), refined, passes, updates[, algorithm]), the centroids in the data's units.
  template <class F>
  Rcpp::List result_of(F&& f) {
    run_result result = with_sizes(what.c_str(), table().rows(), centroids.nrow(), table().cols(), f);
    if (observer.interrupted()) {
      result = run_result();
      observer.raise_if_interrupted();
    }
    return list_of(result);
  }
  const float_rows& table() const { return points.points->points; }

  const Rcpp::NumericMatrix centroids;
  const std::string name;
  const bool is_auto;
  const std::string guess;  // of "auto:<guess>"
  algorithm_id id = algorithm_id::lloyd;
  const Rcpp::List options;
  r_observer observer;
  run_options run;  // certified: the published bound rules with it
  const std::string what;  // "<algorithm> k-means", for messages
  const run_points points;
  const float_rows seeds;  // refused when not finite (centres far outside the data)

 private:
  Rcpp::List list_of(const run_result& result) const;
};

}  // namespace quarvel

#endif
