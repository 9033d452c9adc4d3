// The engine: one entry for every algorithm. Plain C++; the R binding, the tests and the
// benchmarks all come in here.
#ifndef QUARVEL_ENGINE_ENGINE_H
#define QUARVEL_ENGINE_ENGINE_H

#include <cstddef>
#include <memory>
#include <string>

#include "core/algorithm_list.h"
#include "core/driver.h"
#include "core/exact_sums.h"
#include "core/float_rows.h"
#include "core/iteration_step.h"
#include "core/point_view.h"
#include "core/run.h"

namespace quarvel {

#define QUARVEL_ALGORITHM_ID(name) name,
enum class algorithm_id { QUARVEL_ALGORITHMS(QUARVEL_ALGORITHM_ID) };
#undef QUARVEL_ALGORITHM_ID

// The number of algorithms; algorithm_id values run from 0 to one less.
int algorithm_count();

// "lloyd", "elkan", ...; false for a name the engine does not know.
bool algorithm_from_name(const std::string& name, algorithm_id& out);
const char* algorithm_name(algorithm_id id);

// Throws (std::invalid_argument, memory_request_error) when the algorithm cannot serve k
// clusters of n points in d dimensions on this machine. run_kmeans checks it again; a caller
// calls it first when something else (a centroid file) would be read for k rows.
void check_run(algorithm_id id, std::size_t n, int k, std::size_t d);

// A run's state and its algorithm's step, ready for the loop (engine/iteration_loop.h): the
// inputs checked, the run's threads sized. points and seeds must outlive it.
struct prepared_run {
  prepared_run(const driver& drv, const float_rows& points, const float_rows& seeds, const run_options& options)
      : state(points, seeds, options), step(drv.step(state)) {}
  // A run whose step the caller makes next (engine/auto_step.h).
  prepared_run(const float_rows& points, const float_rows& seeds, const run_options& options)
      : state(points, seeds, options) {}
  loop_state state;
  std::unique_ptr<assignment_step> step;
};

// Throws std::invalid_argument for an empty point table, no seeds, or seeds of another
// width, and what check_run throws.
std::unique_ptr<prepared_run> prepare_run(algorithm_id id, const float_rows& points, const float_rows& seeds,
                                          const run_options& options);

// The run: IN points, seeds (k x d, the starting centroids), options; layout: the exact
// sums' words for these points when the caller keeps them across runs (made per run when
// null). The means are exact (engine/exact_update.h), and the labels returned are the
// assignment to the centroids returned.
run_result run_kmeans(algorithm_id id, const float_rows& points, const float_rows& seeds,
                      const run_options& options, const exact_layout* layout = nullptr);
// algorithm = "auto", certified runs only (engine/auto_step.h): the algorithm may change
// between passes; guess names the rule table's pick. The result's algorithm says what ran.
std::unique_ptr<prepared_run> prepare_auto_run(const std::string& guess, const float_rows& points,
                                               const float_rows& seeds, const run_options& options);
run_result run_auto(const std::string& guess, const float_rows& points, const float_rows& seeds,
                    const run_options& options, const exact_layout* layout = nullptr);
// The same from the caller's doubles, each rounded to the nearest float.
run_result run_kmeans(algorithm_id id, const point_view& points, const float_rows& seeds,
                      const run_options& options);

// The caller's doubles as the engine takes them, each rounded to the nearest float, after
// the checks that need no copy (a k far beyond memory is refused, not allocated).
float_rows checked_rows(algorithm_id id, const point_view& points, const float_rows& seeds);

}  // namespace quarvel

#endif
