// The front door's way into the engine: the point matrix, the starting centroids as a
// numeric matrix (rounded to float once, here), the algorithm and the run options. Used by
// qkmeans() and compare_kmeans(); registered, not exported.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "binding/memory_sizes.h"
#include "binding/r_observer.h"
#include "binding/r_tables.h"
#include "binding/result_list.h"
#include "binding/run_entry.h"
#include "binding/routines.h"
#include "binding/unwind_guard.h"
#include "core/thread_budget.h"
#include "core/exact_door.h"
#include "door/chained_total.h"
#include "door/conditioned_points.h"
#include "door/nearest_sums.h"
#include "engine/exact_run.h"
#include "engine/engine.h"

namespace quarvel {

SEXP option(const Rcpp::List& options, const char* name) {
  return options.containsElementNamed(name) ? static_cast<SEXP>(options[name]) : R_NilValue;
}

namespace {

run_points prepared_points(SEXP data, int threads) {
  run_points out;
  if (TYPEOF(data) == EXTPTRSXP) {
    out.points = static_cast<const conditioned_points*>(R_ExternalPtrAddr(data));
    if (out.points == nullptr) throw std::invalid_argument("the prepared points are no longer valid; prepare them again.");
    return out;
  }
  const Rcpp::NumericMatrix matrix(data);
  out.own.reset(new conditioned_points(condition_points(view_of(matrix), threads, true)));
  out.points = out.own.get();
  return out;
}

void release_points(SEXP handle) {
  delete static_cast<conditioned_points*>(R_ExternalPtrAddr(handle));
  R_ClearExternalPtr(handle);
}


run_points points_of(SEXP data, long long k, int threads, const char* what) {
  if (TYPEOF(data) == EXTPTRSXP) return prepared_points(data, threads);
  return with_sizes(what, static_cast<std::size_t>(Rf_nrows(data)), k, static_cast<std::size_t>(Rf_ncols(data)),
                    [&] { return prepared_points(data, threads); });
}

// The door has refused equal starting centroids already (R's duplicated_rows).
float_rows conditioned_seeds(const conditioned_points& points, const Rcpp::NumericMatrix& centroids) {
  const std::size_t k = static_cast<std::size_t>(centroids.nrow()), d = static_cast<std::size_t>(centroids.ncol());
  if (d != points.offset.size()) {
    std::ostringstream msg;
    msg << "the starting centroids have " << d << " columns but the data has " << points.offset.size() << ".";
    throw std::invalid_argument(msg.str());
  }
  std::vector<double> rows(k * d);
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j) rows[c * d + j] = centroids(static_cast<int>(c), static_cast<int>(j));
  float_rows seeds = points.condition(rows.data(), k);
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j)
      if (!std::isfinite(seeds(c, j)))
        throw std::invalid_argument("a starting centre lies too far outside the data for single precision; start from centres inside the data's range.");
  return seeds;
}

run_options run_options_of(SEXP tol, SEXP max_iter, const Rcpp::List& options, r_observer& observer) {
  run_options run;
  run.tol = Rcpp::as<double>(tol);
  run.max_iter = Rcpp::as<int>(max_iter);
  run.observer = &observer;
  const SEXP threads = option(options, "threads");
  if (!Rf_isNull(threads)) run.threads = Rcpp::as<int>(threads);
  const SEXP empty = option(options, "empty");
  if (!Rf_isNull(empty) && Rcpp::as<std::string>(empty) == "keep")
    run.empty_clusters = empty_cluster_rule::keep_place;
  const SEXP certified = option(options, "certified");
  if (!Rf_isNull(certified)) run.certified = Rcpp::as<bool>(certified);
  // A certified run keeps the published bounds.
  run.published = run.certified;
  return run;
}

algorithm_id algorithm_of(const std::string& name, bool is_auto) {
  algorithm_id id = algorithm_id::lloyd;
  if (!is_auto && !algorithm_from_name(name, id)) throw std::invalid_argument("unknown algorithm \"" + name + "\"");
  return id;
}

}  // namespace

run_call::run_call(SEXP data, SEXP centroids_, SEXP algorithm, SEXP tol, SEXP max_iter, SEXP options_)
    : centroids(centroids_),
      name(Rcpp::as<std::string>(algorithm)),
      is_auto(name.compare(0, 5, "auto:") == 0),
      guess(is_auto ? name.substr(5) : std::string()),
      id(algorithm_of(name, is_auto)),
      options(options_),
      observer(option(options, "observer")),
      run(run_options_of(tol, max_iter, options, observer)),
      what((is_auto ? std::string("auto") : name) + " k-means"),
      points(points_of(data, centroids.nrow(), run.threads, what.c_str())),
      seeds(conditioned_seeds(*points.points, centroids)) {}

Rcpp::List run_call::list_of(const run_result& result) const {
  const std::size_t k = result.centroids.rows(), d = result.centroids.cols();
  std::vector<double> restored(k * d);
  points.points->restore(result.centroids, restored.data());
  Rcpp::NumericMatrix centres(static_cast<int>(k), static_cast<int>(d));
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j) centres(static_cast<int>(c), static_cast<int>(j)) = restored[c * d + j];
  Rcpp::NumericMatrix exact_centres(0, 0);
  if (!result.exact_centroids.empty()) {
    exact_centres = Rcpp::NumericMatrix(static_cast<int>(k), static_cast<int>(d));
    for (std::size_t c = 0; c < k; ++c)
      for (std::size_t j = 0; j < d; ++j)
        exact_centres(static_cast<int>(c), static_cast<int>(j)) = result.exact_centroids[c * d + j];
  }
  Rcpp::IntegerVector cluster(allocate_protected(INTSXP, static_cast<R_xlen_t>(result.labels.size())));
  {
    // On the run's threads: the first touch of a fresh vector of millions of labels is
    // thousands of page faults, which one thread alone would take in turn.
    const std::size_t n = result.labels.size();
    const int* from = result.labels.data();
    int* to = cluster.begin();
    const thread_team team = threads_for_work(run.threads, static_cast<double>(n) / 8.0);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i] + 1;
  }
  std::vector<int> emptied;
  for (std::size_t c = 0; c < result.emptied.size(); ++c)
    if (result.emptied[c]) emptied.push_back(static_cast<int>(c) + 1);
  Rcpp::List out = Rcpp::List::create(
      Rcpp::Named("centroids") = centres, Rcpp::Named("cluster") = cluster,
      Rcpp::Named("iterations") = result.iterations,
      Rcpp::Named("distance_calculations") = static_cast<double>(result.distance_count),
      Rcpp::Named("converged") = result.converged, Rcpp::Named("stopped") = result.stopped,
      Rcpp::Named("emptied") = Rcpp::wrap(emptied), Rcpp::Named("exact_centroids") = exact_centres,
      Rcpp::Named("refined") = static_cast<double>(result.refined),
      Rcpp::Named("passes") = result.passes, Rcpp::Named("updates") = result.updates);
  if (!result.algorithm.empty()) out["algorithm"] = result.algorithm;
  return out;
}

}  // namespace quarvel

// data: a double matrix; condition: whether to centre and scale before the cast to float;
// threads; totss: NULL, or wide (fit_sums): the fit's total sum of squares of data is then
// summed (its column means beside the conversion, the total after it on every thread) and
// returned as the attribute "totss" of the handle. Returns an external pointer to the prepared points,
// released with it. With condition, a value that is not finite gives "nan" (some value is
// NaN) or "infinite" instead, for R to word the refusal: the check is part of the pass that
// finds the ranges. Without, the values are only rounded, whatever they are (the defined
// routines' tests).
extern "C" SEXP quarvel_prepare(SEXP dataSEXP, SEXP conditionSEXP, SEXP threadsSEXP, SEXP totssSEXP) {
  BEGIN_RCPP
  using namespace quarvel;
  const Rcpp::NumericMatrix data(dataSEXP);
  const bool condition = Rcpp::as<bool>(conditionSEXP);
  // Every region asks the thread owner, which keeps a forked child on one thread.
  const int threads = Rcpp::as<int>(threadsSEXP);
  const point_view view = view_of(data);
  conditioning by;
  if (condition) {
    const column_ranges ranges = ranges_of(view, threads);
    if (ranges.nan) return Rf_mkString("nan");
    if (ranges.infinite) return Rf_mkString("infinite");
    by = conditioning_for(ranges);
  } else {
    by.offset.assign(view.d, 0.0);
  }
  // The column means are d chains in the values' order, which no thread can share: they
  // overlap the conversion. The total's chain follows on every thread (door/chained_total.h).
  const bool with_total = !Rf_isNull(totssSEXP);
  const bool wide = with_total && Rcpp::as<bool>(totssSEXP);
  column_view columns;
  columns.n = view.n;
  for (std::size_t j = 0; with_total && j < view.d; ++j) columns.columns.push_back(view.values + j * view.n);
  std::vector<double> mean(view.d);
  const std::function<void()> means = [&] { column_means(columns, wide, mean.data()); };
  // Four chains side by side: about 2 units a value.
  const double means_work = with_total ? 2.0 * static_cast<double>(view.n) * static_cast<double>(view.d) : 0.0;
  std::unique_ptr<conditioned_points> points(with_sizes(
      "the data", static_cast<std::size_t>(data.nrow()), -1,
      static_cast<std::size_t>(data.ncol()),
      [&] {
        return new conditioned_points(
            condition_points(view, by, threads, condition, with_total ? &means : nullptr, means_work));
      }));
  const double totss = with_total ? chained_total(columns, mean.data(), wide, threads) : 0.0;
  SEXP handle = PROTECT(R_MakeExternalPtr(points.get(), R_NilValue, R_NilValue));
  points.release();
  R_RegisterCFinalizerEx(handle, release_points, TRUE);
  if (with_total) Rf_setAttrib(handle, Rf_install("totss"), Rf_ScalarReal(totss));
  UNPROTECT(1);
  return handle;
  END_RCPP
}

extern "C" SEXP quarvel_run_floats(SEXP pointsSEXP, SEXP rowsSEXP) {
  BEGIN_RCPP
  using namespace quarvel;
  const run_points points = prepared_points(pointsSEXP, 1);
  const Rcpp::NumericMatrix rows(rowsSEXP);
  const std::size_t k = static_cast<std::size_t>(rows.nrow()), d = static_cast<std::size_t>(rows.ncol());
  std::vector<double> flat(k * d);
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j) flat[c * d + j] = rows(static_cast<int>(c), static_cast<int>(j));
  const float_rows seen = points.points->condition(flat.data(), k);
  Rcpp::NumericMatrix out(static_cast<int>(k), static_cast<int>(d));
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j) out(static_cast<int>(c), static_cast<int>(j)) = seen(c, j);
  return out;
  END_RCPP
}

// data: prepared points (quarvel_prepare) or a double matrix; centroids: the starting
// centres in the data's units. options: list(threads = integer, empty = "keep" | "origin",
// observer = function or NULL, certified = logical, exact = the double matrix the prepared
// points were made from: with certified, the run is Lloyd's in exact arithmetic on it).
// Returns run_list() (binding/run_entry.h): exact_centroids 0 x 0 unless exact.
extern "C" SEXP quarvel_run(SEXP dataSEXP, SEXP centroidsSEXP, SEXP algorithmSEXP, SEXP tolSEXP,
                            SEXP max_iterSEXP, SEXP optionsSEXP) {
  BEGIN_RCPP
  using namespace quarvel;
  run_call call(dataSEXP, centroidsSEXP, algorithmSEXP, tolSEXP, max_iterSEXP, optionsSEXP);
  const run_options& run = call.run;
  // A certified run decides on the caller's doubles, given as `exact`.
  const SEXP doubles = option(call.options, "exact");
  exact_points exact;
  std::vector<double> seed_rows;
  Rcpp::NumericMatrix x;  // held for the run: a coerced copy lives as long as it
  if (run.certified && !Rf_isNull(doubles)) {
    x = Rcpp::NumericMatrix(doubles);
    const conditioned_points& prepared = *call.points.points;
    if (static_cast<std::size_t>(x.nrow()) != prepared.points.rows() ||
        static_cast<std::size_t>(x.ncol()) != prepared.points.cols())
      throw std::invalid_argument("the doubles of a certified run are not those of the prepared points.");
    exact.data = view_of(x);
    exact.layout = &prepared.data_layout;
    exact.offset = prepared.offset.data();
    exact.scale = prepared.scale;
    const std::size_t k = call.seeds.rows(), d = call.seeds.cols();
    seed_rows.resize(k * d);
    for (std::size_t c = 0; c < k; ++c)
      for (std::size_t j = 0; j < d; ++j)
        seed_rows[c * d + j] = call.centroids(static_cast<int>(c), static_cast<int>(j));
    exact.seeds = seed_rows.data();
    exact.seeds_rows = k;
  }
  if (call.is_auto && !run.certified)
    throw std::invalid_argument("algorithm \"auto\" changes algorithm between passes, which only a certified run at the front door allows.");
  const float_rows& table = call.table();
  const exact_layout* layout = &call.points.points->layout;
  return call.result_of([&] {
    if (exact.seeds != nullptr)
      return call.is_auto ? run_exact_auto(call.guess, table, exact, run) : run_exact(call.id, table, exact, run);
    return call.is_auto ? run_auto(call.guess, table, call.seeds, run, layout)
                        : run_kmeans(call.id, table, call.seeds, run, layout);
  });
  END_RCPP
}

extern "C" SEXP quarvel_algorithms() {
  BEGIN_RCPP
  Rcpp::CharacterVector names(quarvel::algorithm_count());
  for (int i = 0; i < names.size(); ++i)
    names[i] = quarvel::algorithm_name(static_cast<quarvel::algorithm_id>(i));
  return names;
  END_RCPP
}

// argument, option: NULL or a whole number >= 1 (R has checked them); report: TRUE for
// quarvel_threads(). Returns c(threads, usable, capped) by choose_threads().
extern "C" SEXP quarvel_choose_threads(SEXP argument, SEXP option, SEXP report) {
  BEGIN_RCPP
  const int given = Rf_isNull(argument) ? 0 : Rcpp::as<int>(argument);
  const int set = Rf_isNull(option) ? 0 : Rcpp::as<int>(option);
  const quarvel::thread_choice c = quarvel::choose_threads(given, set, Rcpp::as<bool>(report));
  return Rcpp::IntegerVector::create(c.threads, c.usable, c.capped ? 1 : 0);
  END_RCPP
}
