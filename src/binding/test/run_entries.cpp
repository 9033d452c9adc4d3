// The engine's runs in the modes only the tests reach: a routine's defined rules on the
// points as the engine takes them, and the bound rules chosen apart from certified.
#include <string>

#include "binding/memory_sizes.h"
#include "binding/run_entry.h"
#include "binding/test/test_routines.h"
#include "defined/defined_run.h"
#include "engine/engine.h"

// As quarvel_run (binding/run_entry.cpp), without exact or auto; options also take
// published = logical (the papers' bound rules; by default with certified) and defined =
// logical (the routine's defined rules: float sums in point order, its own result rule).
extern "C" SEXP quarvel_test_run(SEXP dataSEXP, SEXP centroidsSEXP, SEXP algorithmSEXP, SEXP tolSEXP,
                                 SEXP max_iterSEXP, SEXP optionsSEXP) {
  BEGIN_RCPP
  using namespace quarvel;
  const Rcpp::NumericMatrix centroids(centroidsSEXP);
  const std::string name = Rcpp::as<std::string>(algorithmSEXP);
  algorithm_id id = algorithm_id::lloyd;
  if (!algorithm_from_name(name, id)) throw std::invalid_argument("unknown algorithm \"" + name + "\"");
  const Rcpp::List options(optionsSEXP);
  r_observer observer(option(options, "observer"));
  run_options run = run_options_of(tolSEXP, max_iterSEXP, options, observer);
  const SEXP published = option(options, "published");
  if (!Rf_isNull(published)) run.published = Rcpp::as<bool>(published);
  const SEXP defined = option(options, "defined");
  const bool routine = !Rf_isNull(defined) && Rcpp::as<bool>(defined);
  const std::string what = name + " k-means";
  const run_points points = points_of(dataSEXP, centroids.nrow(), run.threads, what.c_str());
  const float_rows& table = points.points->points;
  const float_rows seeds = conditioned_seeds(*points.points, centroids);
  run_result result = with_sizes(what.c_str(), table.rows(), centroids.nrow(), table.cols(), [&] {
    return routine ? run_defined(id, table, seeds, run) : run_kmeans(id, table, seeds, run, &points.points->layout);
  });
  if (observer.interrupted()) {
    result = run_result();
    observer.raise_if_interrupted();
  }
  return run_list(result, *points.points);
  END_RCPP
}
