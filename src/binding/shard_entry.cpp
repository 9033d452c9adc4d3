// .Call entries of the sharded runs (R/shards.R): on a worker, a shard's points conditioned
// as the whole table is, its run (engine/shard_run.h) and its part of k-means++ and of the
// fit's sums; on the caller, the merged update. Tables travel as R vectors: the exact sums
// as raw bytes, float tables as doubles (exact), long double sums as raw bytes.
#include <Rcpp.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/r_tables.h"
#include "binding/routines.h"
#include "door/conditioned_points.h"
#include "door/shard_sums.h"
#include "engine/engine.h"
#include "engine/shard_run.h"
#include "seeding/kmeans_pp_shard.h"

namespace quarvel {
namespace {

template <class T>
T* held(SEXP handle, const char* what) {
  if (TYPEOF(handle) != EXTPTRSXP || R_ExternalPtrAddr(handle) == nullptr)
    throw std::invalid_argument(std::string(what) + " is no longer held by this process; create the shards again.");
  return static_cast<T*>(R_ExternalPtrAddr(handle));
}

template <class T>
void release(SEXP handle) {
  delete static_cast<T*>(R_ExternalPtrAddr(handle));
  R_ClearExternalPtr(handle);
}

// An owned object behind an external pointer that keeps `keep` (the tables it references)
// alive with it.
template <class T>
SEXP hold(std::unique_ptr<T> object, SEXP keep) {
  SEXP handle = PROTECT(R_MakeExternalPtr(object.get(), R_NilValue, keep));
  object.release();
  R_RegisterCFinalizerEx(handle, release<T>, TRUE);
  UNPROTECT(1);
  return handle;
}

exact_layout layout_from(const Rcpp::List& list) {
  exact_layout out;
  const Rcpp::IntegerVector base(static_cast<SEXP>(list["base"]));
  out.base.assign(base.begin(), base.end());
  out.d = out.base.size();
  out.width = static_cast<std::size_t>(Rcpp::as<int>(list["width"]));
  return out;
}

Rcpp::List layout_list(const exact_layout& layout) {
  return Rcpp::List::create(Rcpp::Named("base") = Rcpp::wrap(layout.base),
                            Rcpp::Named("width") = static_cast<int>(layout.width));
}

// A k x d matrix of floats widened to double (a table in the conditioned frame).
float_rows float_table(const Rcpp::NumericMatrix& m) {
  float_rows out(m.nrow(), m.ncol());
  for (int c = 0; c < m.nrow(); ++c)
    for (int j = 0; j < m.ncol(); ++j) out(static_cast<std::size_t>(c), static_cast<std::size_t>(j)) = static_cast<float>(m(c, j));
  return out;
}

// A matrix's rows, one after the other.
std::vector<double> row_major(const Rcpp::NumericMatrix& m) {
  std::vector<double> rows(static_cast<std::size_t>(m.nrow()) * static_cast<std::size_t>(m.ncol()));
  for (int c = 0; c < m.nrow(); ++c)
    for (int j = 0; j < m.ncol(); ++j) rows[static_cast<std::size_t>(c) * static_cast<std::size_t>(m.ncol()) + static_cast<std::size_t>(j)] = m(c, j);
  return rows;
}

Rcpp::NumericMatrix double_table(const float_rows& rows) {
  Rcpp::NumericMatrix out(static_cast<int>(rows.rows()), static_cast<int>(rows.cols()));
  for (std::size_t c = 0; c < rows.rows(); ++c)
    for (std::size_t j = 0; j < rows.cols(); ++j) out(static_cast<int>(c), static_cast<int>(j)) = rows(c, j);
  return out;
}

run_options options_from(double tol, int max_iter, const Rcpp::List& options) {
  run_options run;
  run.tol = tol;
  run.max_iter = max_iter;
  run.threads = Rcpp::as<int>(options["threads"]);
  run.certified = Rcpp::as<bool>(options["certified"]);
  run.published = run.certified;
  if (Rcpp::as<std::string>(options["empty"]) == "keep") run.empty_clusters = empty_cluster_rule::keep_place;
  return run;
}

algorithm_id algorithm_of(SEXP name) {
  algorithm_id id;
  const std::string s = Rcpp::as<std::string>(name);
  if (!algorithm_from_name(s, id)) throw std::invalid_argument("unknown algorithm \"" + s + "\"");
  return id;
}

Rcpp::NumericVector floats_of(const std::vector<float>& v) { return Rcpp::NumericVector(v.begin(), v.end()); }

std::vector<float> floats_from(SEXP v) {
  if (Rf_isNull(v)) return std::vector<float>();
  const Rcpp::NumericVector d(v);
  return std::vector<float>(d.begin(), d.end());
}

Rcpp::List report_list(const shard_report& r) {
  Rcpp::RawVector sums(r.sums.size() * sizeof(std::int64_t));
  if (!r.sums.empty()) std::memcpy(RAW(sums), r.sums.data(), sums.size());
  return Rcpp::List::create(Rcpp::Named("sums") = sums,
                            Rcpp::Named("distances") = static_cast<double>(r.distances),
                            Rcpp::Named("changed") = static_cast<double>(r.changed),
                            Rcpp::Named("refined") = static_cast<double>(r.refined),
                            Rcpp::Named("shared") = floats_of(r.shared));
}

std::vector<shard_report> reports_from(const Rcpp::List& list) {
  std::vector<shard_report> out(static_cast<std::size_t>(list.size()));
  for (R_xlen_t s = 0; s < list.size(); ++s) {
    const Rcpp::List r(list[s]);
    const Rcpp::RawVector sums(static_cast<SEXP>(r["sums"]));
    out[static_cast<std::size_t>(s)].sums.resize(static_cast<std::size_t>(sums.size()) / sizeof(std::int64_t));
    if (sums.size() > 0) std::memcpy(out[static_cast<std::size_t>(s)].sums.data(), RAW(sums), static_cast<std::size_t>(sums.size()));
    out[static_cast<std::size_t>(s)].distances = static_cast<distance_counter>(Rcpp::as<double>(r["distances"]));
    out[static_cast<std::size_t>(s)].changed = static_cast<std::size_t>(Rcpp::as<double>(r["changed"]));
    out[static_cast<std::size_t>(s)].refined = static_cast<long long>(Rcpp::as<double>(r["refined"]));
  }
  return out;
}

std::vector<const shard_report*> pointers(const std::vector<shard_report>& reports) {
  std::vector<const shard_report*> out;
  for (const shard_report& r : reports) out.push_back(&r);
  return out;
}

// What a run's exact_points reference, held with it: the layout it sums in (of the floats,
// or certified of the doubles) and the starting centres.
struct held_start {
  exact_layout layout;
  std::vector<double> seeds;  // k x d, row-major, in the data's units
  exact_points exact;

  void set(SEXP layout_list, SEXP centres, const conditioned_points& frame) {
    const Rcpp::NumericMatrix m(centres);
    layout = layout_from(Rcpp::List(layout_list));
    seeds = row_major(m);
    exact.layout = &layout;
    exact.offset = frame.offset.data();
    exact.scale = frame.scale;
    exact.seeds = seeds.data();
    exact.seeds_rows = static_cast<std::size_t>(m.nrow());
    exact.data = point_view{nullptr, 0, frame.offset.size()};
  }
};

// A shard's run.
struct held_run : held_start {
  std::unique_ptr<shard_run> run;
};

// The caller's merged update, with the frame the shards are conditioned in.
struct held_merge : held_start {
  conditioned_points frame;
  std::unique_ptr<shard_merge> merge;
};

conditioning conditioning_of(SEXP offset, SEXP scale) {
  conditioning by;
  const Rcpp::NumericVector o(offset);
  by.offset.assign(o.begin(), o.end());
  by.scale = Rcpp::as<int>(scale);
  return by;
}

Rcpp::RawVector long_doubles(const std::vector<long double>& v) {
  Rcpp::RawVector out(v.size() * sizeof(long double));
  if (!v.empty()) std::memcpy(RAW(out), v.data(), out.size());
  return out;
}

std::vector<long double> long_doubles(SEXP raw, std::size_t count) {
  std::vector<long double> out(count, 0.0L);
  if (Rf_isNull(raw)) return out;
  const Rcpp::RawVector r(raw);
  if (static_cast<std::size_t>(r.size()) != count * sizeof(long double))
    throw std::invalid_argument("a running sum of another size than the shard's.");
  std::memcpy(out.data(), RAW(r), r.size());
  return out;
}

column_view columns_of(const Rcpp::NumericMatrix& x) {
  column_view v;
  v.n = static_cast<std::size_t>(x.nrow());
  for (int t = 0; t < x.ncol(); ++t) v.columns.push_back(x.begin() + static_cast<std::size_t>(t) * v.n);
  return v;
}

}  // namespace
}  // namespace quarvel

using namespace quarvel;

// x: a finite double matrix. list(lo, hi): its column ranges.
extern "C" SEXP quarvel_shard_ranges(SEXP x, SEXP threads) {
  BEGIN_RCPP
  const column_ranges r = ranges_of(view_of(Rcpp::NumericMatrix(x)), Rcpp::as<int>(threads));
  return Rcpp::List::create(Rcpp::Named("lo") = Rcpp::wrap(r.lo), Rcpp::Named("hi") = Rcpp::wrap(r.hi));
  END_RCPP
}

// The whole table's conditioning from its column ranges: list(offset, scale).
extern "C" SEXP quarvel_shard_conditioning(SEXP lo, SEXP hi) {
  BEGIN_RCPP
  column_ranges r;
  r.lo = Rcpp::as<std::vector<double>>(lo);
  r.hi = Rcpp::as<std::vector<double>>(hi);
  const conditioning by = conditioning_for(r);
  return Rcpp::List::create(Rcpp::Named("offset") = Rcpp::wrap(by.offset), Rcpp::Named("scale") = by.scale);
  END_RCPP
}

// A shard's points conditioned by the whole table's offset and scale: the prepared points
// the other entries (and quarvel_run_floats, quarvel_kmeans_pp) take.
extern "C" SEXP quarvel_shard_points(SEXP x, SEXP offset, SEXP scale, SEXP threads) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix m(x);
  std::unique_ptr<conditioned_points> points(new conditioned_points(
      condition_points(view_of(m), conditioning_of(offset, scale), Rcpp::as<int>(threads))));
  return hold(std::move(points), R_NilValue);
  END_RCPP
}

// The caller's frame: no points, the whole table's offset and scale.
extern "C" SEXP quarvel_shard_frame(SEXP offset, SEXP scale) {
  BEGIN_RCPP
  const conditioning by = conditioning_of(offset, scale);
  std::unique_ptr<conditioned_points> frame(new conditioned_points());
  frame->offset = by.offset;
  frame->scale = by.scale;
  frame->points = float_rows(0, static_cast<long long>(by.offset.size()));
  return hold(std::move(frame), R_NilValue);
  END_RCPP
}

// The exact sums' layout of prepared points, and one for the sums of every shard.
extern "C" SEXP quarvel_shard_layout(SEXP points) {
  BEGIN_RCPP
  const conditioned_points* p = held<conditioned_points>(points, "the shard");
  return Rcpp::List::create(Rcpp::Named("floats") = layout_list(p->layout),
                            Rcpp::Named("doubles") = layout_list(p->data_layout));
  END_RCPP
}

extern "C" SEXP quarvel_shard_merged_layout(SEXP layouts) {
  BEGIN_RCPP
  const Rcpp::List list(layouts);
  std::vector<exact_layout> parts;
  for (R_xlen_t s = 0; s < list.size(); ++s) parts.push_back(layout_from(Rcpp::List(list[s])));
  return layout_list(merged_layout(parts));
  END_RCPP
}

// A shard's run from the starting centres (in the data's units): list(run, report).
// layout: the merged layout of the shards' floats, or with options$certified of their doubles
// (x, the shard's double matrix, is then what the run decides on).
extern "C" SEXP quarvel_shard_start(SEXP points, SEXP x, SEXP layout, SEXP algorithm, SEXP seeds,
                                    SEXP tol, SEXP max_iter, SEXP options) {
  BEGIN_RCPP
  conditioned_points* p = held<conditioned_points>(points, "the shard");
  const algorithm_id id = algorithm_of(algorithm);
  const Rcpp::NumericMatrix data(x);
  const run_options run = options_from(Rcpp::as<double>(tol), Rcpp::as<int>(max_iter), Rcpp::List(options));
  std::unique_ptr<held_run> h(new held_run());
  h->set(layout, seeds, *p);
  if (h->layout.d != p->points.cols() || static_cast<std::size_t>(data.ncol()) != p->points.cols() ||
      static_cast<std::size_t>(data.nrow()) != p->points.rows())
    throw std::invalid_argument("the layout or the doubles have another shape than the shard.");
  if (run.certified) h->exact.data = view_of(data);
  h->run.reset(new shard_run(id, p->points, h->exact, run));
  const shard_report report = h->run->start();
  const int rounds = h->run->shared_rounds();
  SEXP keep = PROTECT(Rcpp::List::create(points, x));
  SEXP handle = PROTECT(hold(std::move(h), keep));
  Rcpp::List out = Rcpp::List::create(Rcpp::Named("run") = handle, Rcpp::Named("report") = report_list(report),
                                      Rcpp::Named("rounds") = rounds);
  UNPROTECT(2);
  return out;
  END_RCPP
}

namespace quarvel {
namespace {

shard_step step_from(SEXP centres, SEXP centroids, SEXP shift, SEXP iteration, SEXP shared) {
  shard_step step;
  if (!Rf_isNull(centroids)) {
    step.centroids = float_table(Rcpp::NumericMatrix(centroids));
    step.shift = floats_from(shift);
    step.iteration = Rcpp::as<int>(iteration);
  }
  if (!Rf_isNull(centres)) step.centres = row_major(Rcpp::NumericMatrix(centres));
  step.shared = floats_from(shared);
  return step;
}

}  // namespace
}  // namespace quarvel

// The shard's assignment against centroids (k x d floats of the conditioned frame) that
// moved by shift, and, certified, against centres (their k x d doubles), with the merged
// values of whole clusters its step reads (shared): its report. With half TRUE (steps with
// two shared rounds), only the first half: this shard's part of the values it measured
// against the centroids; the second half then gets NULL centroids and reads only shared.
extern "C" SEXP quarvel_shard_next(SEXP run, SEXP centres, SEXP centroids, SEXP shift, SEXP iteration,
                                   SEXP shared, SEXP half) {
  BEGIN_RCPP
  held_run* h = held<held_run>(run, "the shard's run");
  const shard_step step = step_from(centres, centroids, shift, iteration, shared);
  if (Rcpp::as<bool>(half)) return floats_of(h->run->measure(step));
  return report_list(h->run->next(step));
  END_RCPP
}

// The shard's labels, 1-based.
extern "C" SEXP quarvel_shard_labels(SEXP run) {
  BEGIN_RCPP
  const labels_t& labels = held<held_run>(run, "the shard's run")->run->labels();
  Rcpp::IntegerVector out(static_cast<R_xlen_t>(labels.size()));
  for (std::size_t i = 0; i < labels.size(); ++i) out[static_cast<R_xlen_t>(i)] = labels[i] + 1;
  return out;
  END_RCPP
}

// The caller's merged update, started from the shards' start reports; layout as for
// quarvel_shard_start.
extern "C" SEXP quarvel_shard_merge(SEXP frame, SEXP layout, SEXP algorithm, SEXP seeds,
                                    SEXP tol, SEXP max_iter, SEXP options, SEXP reports) {
  BEGIN_RCPP
  const conditioned_points* f = held<conditioned_points>(frame, "the frame");
  const algorithm_id id = algorithm_of(algorithm);
  const run_options run = options_from(Rcpp::as<double>(tol), Rcpp::as<int>(max_iter), Rcpp::List(options));
  std::unique_ptr<held_merge> h(new held_merge());
  h->frame = *f;
  h->set(layout, seeds, h->frame);
  const std::vector<shard_report> r = reports_from(Rcpp::List(reports));
  h->merge.reset(new shard_merge(id, h->layout, h->exact, h->frame.offset.size(), run));
  h->merge->start(pointers(r));
  return hold(std::move(h), R_NilValue);
  END_RCPP
}

namespace {

Rcpp::NumericMatrix centre_matrix(const std::vector<double>& rows, std::size_t k, std::size_t d) {
  Rcpp::NumericMatrix out(static_cast<int>(k), static_cast<int>(d));
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j) out(static_cast<int>(c), static_cast<int>(j)) = rows[c * d + j];
  return out;
}

}  // namespace

// The next update from the shards' last reports: list(going, centres, centroids, shift,
// iteration, rms, distances); going FALSE when the run ends there. centres: NULL unless
// the run is certified.
extern "C" SEXP quarvel_shard_update(SEXP merge, SEXP reports) {
  BEGIN_RCPP
  shard_merge& m = *held<held_merge>(merge, "the merged run")->merge;
  const std::vector<shard_report> r = reports_from(Rcpp::List(reports));
  const bool going = m.update(pointers(r));
  return Rcpp::List::create(
      Rcpp::Named("going") = going,
      Rcpp::Named("centres") = m.certified() ? static_cast<SEXP>(centre_matrix(m.centres(), m.centroids().rows(), m.centroids().cols()))
                                             : R_NilValue,
      Rcpp::Named("centroids") = double_table(m.centroids()),
      Rcpp::Named("shift") = Rcpp::wrap(std::vector<double>(m.shift().begin(), m.shift().end())),
      Rcpp::Named("iteration") = m.iteration(), Rcpp::Named("rms") = static_cast<double>(m.rms()),
      Rcpp::Named("distances") = static_cast<double>(m.distances()));
  END_RCPP
}

// The shards' reports of the assignment against the update's centroids: list(going,
// distances), going FALSE when the run ends there (a certified pass that changed no label).
extern "C" SEXP quarvel_shard_advance(SEXP merge, SEXP reports) {
  BEGIN_RCPP
  shard_merge& m = *held<held_merge>(merge, "the merged run")->merge;
  const std::vector<shard_report> r = reports_from(Rcpp::List(reports));
  const bool going = m.advance(pointers(r));
  return Rcpp::List::create(Rcpp::Named("going") = going, Rcpp::Named("distances") = static_cast<double>(m.distances()));
  END_RCPP
}

// The observer stopped the run.
extern "C" SEXP quarvel_shard_stop(SEXP merge) {
  BEGIN_RCPP
  held<held_merge>(merge, "the merged run")->merge->stop();
  return R_NilValue;
  END_RCPP
}

// The run as quarvel_run returns it, without the cluster (the shards hold it).
extern "C" SEXP quarvel_shard_result(SEXP merge) {
  BEGIN_RCPP
  held_merge* h = held<held_merge>(merge, "the merged run");
  const run_result result = h->merge->result();
  const std::size_t k = result.centroids.rows(), d = result.centroids.cols();
  std::vector<double> restored(k * d);
  h->frame.restore(result.centroids, restored.data());
  std::vector<int> emptied;
  for (std::size_t c = 0; c < result.emptied.size(); ++c)
    if (result.emptied[c]) emptied.push_back(static_cast<int>(c) + 1);
  return Rcpp::List::create(
      Rcpp::Named("centroids") = centre_matrix(restored, k, d), Rcpp::Named("iterations") = result.iterations,
      Rcpp::Named("distance_calculations") = static_cast<double>(result.distance_count),
      Rcpp::Named("converged") = result.converged, Rcpp::Named("emptied") = Rcpp::wrap(emptied),
      Rcpp::Named("exact_centroids") = result.exact_centroids.empty() ? Rcpp::NumericMatrix(0, 0)
                                                                      : centre_matrix(result.exact_centroids, k, d),
      Rcpp::Named("refined") = static_cast<double>(result.refined),
      Rcpp::Named("passes") = result.passes, Rcpp::Named("updates") = result.updates);
  END_RCPP
}

// k-means++ on a shard: the state, a centre added (a row of floats of the conditioned
// frame), the running sum continued from `from` (list(total, last): last 1-based, 0 for
// none), the point a target falls on (1-based, 0 for none).
extern "C" SEXP quarvel_shard_pp(SEXP points) {
  BEGIN_RCPP
  const conditioned_points* p = held<conditioned_points>(points, "the shard");
  return hold(std::unique_ptr<kmeans_pp_shard>(new kmeans_pp_shard(p->points)), points);
  END_RCPP
}

extern "C" SEXP quarvel_shard_pp_add(SEXP state, SEXP centre, SEXP first, SEXP threads) {
  BEGIN_RCPP
  kmeans_pp_shard* s = held<kmeans_pp_shard>(state, "the seeding");
  const Rcpp::NumericVector c(centre);
  std::vector<float> row(c.begin(), c.end());
  s->add_centre(row.data(), Rcpp::as<bool>(first), Rcpp::as<int>(threads));
  return R_NilValue;
  END_RCPP
}

extern "C" SEXP quarvel_shard_pp_chain(SEXP state, SEXP from) {
  BEGIN_RCPP
  kmeans_pp_shard* s = held<kmeans_pp_shard>(state, "the seeding");
  const double total = s->chain(Rcpp::as<double>(from));
  return Rcpp::List::create(Rcpp::Named("total") = total,
                            Rcpp::Named("last") = static_cast<double>(s->last_positive() + 1));
  END_RCPP
}

extern "C" SEXP quarvel_shard_pp_pick(SEXP state, SEXP target) {
  BEGIN_RCPP
  return Rcpp::wrap(static_cast<double>(held<kmeans_pp_shard>(state, "the seeding")->pick(Rcpp::as<double>(target)) + 1));
  END_RCPP
}

// Rows of prepared points as the runs see them (floats widened to double), 1-based rows.
extern "C" SEXP quarvel_shard_rows(SEXP points, SEXP rows) {
  BEGIN_RCPP
  const conditioned_points* p = held<conditioned_points>(points, "the shard");
  const Rcpp::IntegerVector which(rows);
  float_rows out(which.size(), static_cast<long long>(p->points.cols()));
  for (R_xlen_t i = 0; i < which.size(); ++i) out.set_row(static_cast<std::size_t>(i), p->points.row(static_cast<std::size_t>(which[i] - 1)));
  return double_table(out);
  END_RCPP
}

// The fit's sums continued over a shard (door/shard_sums.h). cluster_sums: list(sums (k x d
// row-major), size) in and out; within: raw state in and out; columns: raw state; total:
// raw state of one sum, for column t (1-based) about mean.
extern "C" SEXP quarvel_shard_cluster_sums(SEXP x, SEXP cluster, SEXP k, SEXP sums, SEXP size) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix m(x);
  const std::size_t kk = static_cast<std::size_t>(Rcpp::as<int>(k));
  std::vector<double> s = Rcpp::as<std::vector<double>>(sums), z = Rcpp::as<std::vector<double>>(size);
  if (s.size() != kk * static_cast<std::size_t>(m.ncol()) || z.size() != kk) throw std::invalid_argument("cluster sums of another shape.");
  const Rcpp::IntegerVector labels(cluster);
  chain_cluster_sums(columns_of(m), labels.begin(), kk, s.data(), z.data());
  return Rcpp::List::create(Rcpp::Named("sums") = Rcpp::wrap(s), Rcpp::Named("size") = Rcpp::wrap(z));
  END_RCPP
}

extern "C" SEXP quarvel_shard_within(SEXP x, SEXP cluster, SEXP centres, SEXP wide, SEXP state) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix m(x), c(centres);
  const std::size_t k = static_cast<std::size_t>(c.nrow());
  const std::vector<double> rows = row_major(c);
  std::vector<long double> within = long_doubles(state, k);
  const Rcpp::IntegerVector labels(cluster);
  chain_within_sums(columns_of(m), labels.begin(), rows.data(), k, Rcpp::as<bool>(wide), within.data());
  return long_doubles(within);
  END_RCPP
}

extern "C" SEXP quarvel_shard_columns(SEXP x, SEXP wide, SEXP state) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix m(x);
  std::vector<long double> column = long_doubles(state, static_cast<std::size_t>(m.ncol()));
  chain_column_sums(columns_of(m), Rcpp::as<bool>(wide), column.data());
  return long_doubles(column);
  END_RCPP
}

extern "C" SEXP quarvel_shard_total(SEXP x, SEXP t, SEXP mean, SEXP wide, SEXP state) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix m(x);
  std::vector<long double> total = long_doubles(state, 1);
  chain_total(columns_of(m), static_cast<std::size_t>(Rcpp::as<int>(t) - 1), Rcpp::as<double>(mean),
              Rcpp::as<bool>(wide), total[0]);
  return long_doubles(total);
  END_RCPP
}

// Long double sums as R's sum() returns them (what = "sum"), or column means of n points.
extern "C" SEXP quarvel_shard_finish(SEXP state, SEXP count, SEXP wide, SEXP what) {
  BEGIN_RCPP
  const Rcpp::RawVector r(state);
  const std::size_t count_of = static_cast<std::size_t>(r.size()) / sizeof(long double);
  const std::vector<long double> v = long_doubles(state, count_of);
  const bool w = Rcpp::as<bool>(wide);
  const bool means = Rcpp::as<std::string>(what) == "mean";
  Rcpp::NumericVector out(static_cast<R_xlen_t>(count_of));
  for (std::size_t i = 0; i < count_of; ++i)
    out[static_cast<R_xlen_t>(i)] = means ? column_mean(v[i], Rcpp::as<double>(count), w) : sum_as_double(v[i], w);
  return out;
  END_RCPP
}
