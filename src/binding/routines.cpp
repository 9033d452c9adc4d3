// The registered cpp_*_kmeans routines: R's arguments resolved into starting centroids by the
// seeding module, one engine run, the messages these routines print, and the result list.
#include <R_ext/Print.h>

#include <sstream>
#include <string>
#include <stdexcept>

#include "binding/memory_sizes.h"
#include "binding/r_observer.h"
#include "binding/r_tables.h"
#include "binding/result_list.h"
#include "binding/rng_scope.h"
#include "binding/routines.h"
#include "defined/defined_run.h"
#include "engine/engine.h"
#include "seeding/seeding.h"

namespace quarvel {

namespace {
void print_failed_values(const seed_report& report) {
  for (std::size_t f = 0; f < report.failed_values; ++f) REprintf("Exception in centroid reading\n");
}
}  // namespace

Rcpp::List run_routine(algorithm_id id, const Rcpp::NumericMatrix& data, int k, double tol,
                       int max_iter, const std::string& init, bool return_cluster) {
  driver_rng_scope rng;
  const point_view points = view_of(data);
  const seed_rules rules = id == algorithm_id::ball ? seed_rules::ball : seed_rules::point_vector;
  check_seed_shape(points.n, k, init, rules);
  // Before the seeds are read: a k far beyond memory is refused, not allocated.
  check_run(id, points.n, k, points.d);

  float_rows seeds(k, static_cast<long long>(points.d));
  seed_report report;
  try {
    seed_centroids(seeds, points, k, init, rules, r_uniform(), report);
  } catch (...) {
    print_failed_values(report);
    throw;
  }
  print_failed_values(report);
  if (!report.file_opened) {
    std::ostringstream msg;
    msg << "`init` = \"" << init << "\" is neither \"random\" nor \"sequential\" and names no "
        << "readable centroid file; give one of those or the path of a file.";
    throw std::invalid_argument(msg.str());
  }

  // Polled between iterations only, so a run that is not interrupted is the same run.
  r_observer observer;
  run_options options;
  options.tol = tol;
  options.max_iter = max_iter;
  options.observer = &observer;
  const std::string routine = std::string("cpp_") + algorithm_name(id) + "_kmeans()";
  run_result run = with_sizes(routine.c_str(), points.n, k, points.d,
                              [&] { return run_defined(id, points, seeds, options); });
  if (observer.interrupted()) {
    run = run_result();
    observer.raise_if_interrupted();
  }
  // Ball k-means announces nothing.
  if (run.converged && id != algorithm_id::ball)
    Rprintf("Convergence at iteration: %d\n", run.iterations);
  return make_result_list(data, rows_to_matrix(run.centroids), run.iterations,
                          static_cast<double>(run.distance_count), return_cluster);
}

}  // namespace quarvel
