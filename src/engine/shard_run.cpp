#include "engine/shard_run.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/driver.h"
#include "core/steps.h"
#include "core/thread_budget.h"
#include "core/exact_screen.h"
#include "engine/exact_run.h"
#include "engine/exact_update.h"

namespace quarvel {

namespace {

#define QUARVEL_SHARD_DRIVER(name) &name##_driver,
const driver* const shard_drivers[] = {QUARVEL_ALGORITHMS(QUARVEL_SHARD_DRIVER)};
#undef QUARVEL_SHARD_DRIVER

// Each shard's sums merged into sums.
void merge_sums(exact_sums& sums, const std::vector<const shard_report*>& reports) {
  sums.clear();
  for (const shard_report* r : reports) {
    if (!sums.merge_record(r->sums.data(), r->sums.size()))
      throw std::invalid_argument("a shard's sums have another layout than the run's.");
    sums.normalise();
  }
}

// The starting centres as the float table sees them.
float_rows conditioned_start(const exact_points& exact) {
  float_rows start(static_cast<long long>(exact.seeds_rows), static_cast<long long>(exact.data.d));
  std::vector<double> centres(exact.seeds, exact.seeds + exact.seeds_rows * exact.data.d);
  exact.condition(centres.data(), start);
  return start;
}

// A shard's run. The caller checked k against the rows of the whole table: a shard may
// hold fewer rows than clusters (its memory is checked as if it held k).
std::unique_ptr<prepared_run> prepare_shard(algorithm_id id, const float_rows& points, const float_rows& start,
                                            const run_options& options) {
  if (start.cols() != points.cols())
    throw std::invalid_argument("the starting centroids have another width than the shard's points.");
  check_run(id, std::max(points.rows(), start.rows()), static_cast<int>(start.rows()), points.cols());
  return std::unique_ptr<prepared_run>(new prepared_run(*shard_drivers[static_cast<int>(id)], points, start, options));
}

// Certified runs: the slack's margin for their start.
run_options with_margin(run_options options, const float_rows& start) {
  if (options.certified) options.exact_margin = exact_margin(start, start.cols());
  return options;
}

}  // namespace

exact_layout merged_layout(const std::vector<exact_layout>& parts) {
  if (parts.empty()) throw std::invalid_argument("no shard layouts to merge.");
  exact_layout out;
  out.d = parts[0].d;
  out.base.assign(out.d, 0);
  std::vector<int> top(out.d, 0);
  for (std::size_t j = 0; j < out.d; ++j) {
    out.base[j] = parts[0].base[j];
    top[j] = parts[0].base[j] + static_cast<int>(parts[0].width) - 1;
    for (const exact_layout& p : parts) {
      if (p.d != out.d) throw std::invalid_argument("shard layouts of different widths.");
      out.base[j] = std::min(out.base[j], p.base[j]);
      top[j] = std::max(top[j], p.base[j] + static_cast<int>(p.width) - 1);
    }
  }
  out.width = 1;
  for (std::size_t j = 0; j < out.d; ++j)
    out.width = std::max(out.width, static_cast<std::size_t>(top[j] - out.base[j] + 1));
  return out;
}

struct shard_run::state {
  state(algorithm_id id, const float_rows& points, const exact_points& ex, const run_options& options)
      : exact(ex), certified(options.certified), centres(ex.seeds, ex.seeds + ex.seeds_rows * points.cols()),
        start(conditioned_start(exact)), run(prepare_shard(id, points, start, with_margin(options, start))),
        update(points, *exact.layout, run->state.k, run->state.team, certified ? &exact.data : nullptr) {
    loop_state& s = run->state;
    if (certified) {
      // The moves are found by comparing the decided labels after each pass.
      s.moves = nullptr;
      unsure.assign(s.n, 0);
      s.unsure = unsure.data();
    } else {
      s.moves = &update;
    }
  }

  // The run's labels: the step's float choices with every unsure point decided again.
  long long decide() {
    loop_state& s = run->state;
    // As the whole run's screen (engine/exact_run.cpp): bounds that measure afresh after a
    // pass they did not screen.
    if (!run->step->marks_unsure()) {
      guard.pass(s.points, s.centroids, s.labels, s.shift, s.slack, !guard_current, s.unsure,
                 s.distance_count, s.threads);
      guard_current = true;
    } else {
      guard_current = false;
    }
    labels = s.labels;
    return decide_unsure(s.points, s.centroids, s.slack, exact, centres, s.unsure, labels.data(), s.threads);
  }

  // The step's centroids, and its shared values where it reads them.
  void take(const shard_step& step) {
    loop_state& s = run->state;
    if (step.centroids.rows() != s.k || step.centroids.cols() != s.d || step.shift.size() != s.k ||
        (certified && step.centres.size() != s.k * s.d))
      throw std::invalid_argument("the centroids sent to a shard have another shape than its run.");
    s.iteration = step.iteration;
    if (certified) centres = step.centres;
    s.centroids = step.centroids;
    s.shift = step.shift;
    before = s.distance_count;
  }
  void share(const shard_step& step) {
    if (run->step->shared_rounds() == 0) return;
    if (step.shared.size() != run->state.k)
      throw std::invalid_argument("the merged cluster values sent to a shard have another length than k.");
    run->step->share(step.shared);
  }

  shard_report report(std::size_t changed, long long refined) const {
    shard_report out;
    out.sums = update.sums().record();
    out.distances = run->state.distance_count - before;
    out.changed = changed;
    out.refined = refined;
    out.shared = run->step->shared();
    return out;
  }

  exact_points exact;
  const bool certified;
  std::vector<double> centres;
  float_rows start;
  std::unique_ptr<prepared_run> run;
  exact_update update;
  std::vector<unsigned char> unsure;
  labels_t labels;
  unsure_guard guard;
  bool guard_current = false, measured = false;
  distance_counter before = 0;
};

shard_run::shard_run(algorithm_id id, const float_rows& points, const exact_points& exact,
                     const run_options& options) {
  if (exact.layout == nullptr || exact.seeds == nullptr || exact.data.d != points.cols())
    throw std::invalid_argument("a shard's run needs its layout, its seeds and the width of its points.");
  s_.reset(new state(id, points, exact, options));
}

shard_run::~shard_run() = default;

shard_report shard_run::start() {
  state& r = *s_;
  loop_state& s = r.run->state;
  r.run->step->first(s);
  if (!r.certified) {
    r.update.start(s);
    return r.report(s.n, 0);
  }
  const long long refined = r.decide();
  r.update.start(r.labels);
  return r.report(s.n, refined);
}

std::vector<float> shard_run::measure(const shard_step& step) {
  state& r = *s_;
  if (r.run->step->shared_rounds() < 2) throw std::logic_error("this shard's step measures in one half.");
  r.take(step);
  r.share(step);
  r.run->step->measure(r.run->state);
  r.measured = true;
  return r.run->step->shared();
}

shard_report shard_run::next(const shard_step& step) {
  state& r = *s_;
  loop_state& s = r.run->state;
  if (!r.measured) r.take(step);
  r.measured = false;
  r.share(step);
  r.run->step->next(s);
  if (!r.certified) return r.report(r.update.follow(s.labels), 0);
  const long long refined = r.decide();
  return r.report(r.update.follow(r.labels), refined);
}

int shard_run::shared_rounds() const { return s_->run->step->shared_rounds(); }

const labels_t& shard_run::labels() const { return s_->certified ? s_->labels : s_->run->state.labels; }

struct shard_merge::state {
  state(algorithm_id id, const exact_layout& layout, const exact_points& ex, std::size_t d,
        const run_options& given)
      : exact(with_width(ex, d)), certified(given.certified), centres(ex.seeds, ex.seeds + ex.seeds_rows * d),
        fresh(centres), none(0, static_cast<long long>(d)), start(conditioned_start(exact)),
        sums(layout, ex.seeds_rows) {
    run_options options = with_margin(given, start);
    options.threads = 1;
    run.reset(new prepared_run(*shard_drivers[static_cast<int>(id)], none, start, options));
  }

  static exact_points with_width(exact_points ex, std::size_t d) {
    ex.data.d = d;
    return ex;
  }

  // Every shard counted the centroids' own distances too: they are counted once.
  void count(const std::vector<const shard_report*>& reports, distance_counter own) {
    for (const shard_report* r : reports) {
      total += r->distances - own;
      refined += r->refined;
    }
    total += own;
  }

  // The update of the float runs: Lloyd's loop (engine/iteration_loop.h).
  bool update_floats() {
    loop_state& s = run->state;
    const float_rows* keep = s.options.keep_table(s.centroids);
    for (std::size_t c = 0; c < s.k; ++c) {
      s.counts[c] = static_cast<int>(sums.count(c));
      if (s.counts[c] > 0) sums.mean(c, s.new_centroids.row(c));
      else if (keep != nullptr) s.new_centroids.set_row(c, keep->row(c));
      else std::fill(s.new_centroids.row(c), s.new_centroids.row(c) + s.d, 0.0f);
    }
    note_empty_clusters(s.counts, emptied);
    centroid_shifts(s.new_centroids, s.centroids, s.shift);
    if (run->step->counts_moves()) total += s.k;
    rms = rms_shift(s.shift);
    if (converged(rms, static_cast<float>(s.options.tol))) {
      is_converged = true;
      return false;
    }
    s.centroids = s.new_centroids;
    return true;
  }

  // The update of the certified runs: run_exact's.
  bool update_exact() {
    loop_state& s = run->state;
    fresh = centres;  // an empty cluster keeps its centre
    for (std::size_t c = 0; c < s.k; ++c) {
      s.counts[c] = static_cast<int>(sums.count(c));
      if (s.counts[c] > 0) sums.mean(c, fresh.data() + c * s.d);
    }
    exact.condition(fresh.data(), s.new_centroids);
    note_empty_clusters(s.counts, emptied);
    if (passes >= s.options.max_iter) {
      centres.swap(fresh);
      s.centroids = s.new_centroids;
      iterations = s.options.max_iter + 1;
      done = true;
      return false;
    }
    centroid_shifts(s.new_centroids, s.centroids, s.shift);
    if (run->step->counts_moves()) total += s.k;
    rms = rms_shift(s.shift);
    if (s.options.tol > 0 && converged(rms, static_cast<float>(s.options.tol))) {
      is_converged = true;
      iterations = passes;
      done = true;
      return false;
    }
    centres.swap(fresh);
    s.centroids = s.new_centroids;
    return true;
  }

  exact_points exact;
  const bool certified;
  std::vector<double> centres, fresh;
  float_rows none;  // no points: the step measures only the centroids
  float_rows start;
  exact_sums sums;
  std::unique_ptr<prepared_run> run;
  distance_counter total = 0;
  long long refined = 0;
  int passes = 1, iterations = 0;
  bool is_converged = false, stopped = false, done = false;
  float rms = 0.0f;
  std::vector<unsigned char> emptied;
};

shard_merge::shard_merge(algorithm_id id, const exact_layout& layout, const exact_points& exact, std::size_t d,
                         const run_options& options) {
  if (exact.seeds == nullptr || exact.seeds_rows == 0)
    throw std::invalid_argument("no starting centroids: at least one is needed.");
  s_.reset(new state(id, layout, exact, d, options));
}

shard_merge::~shard_merge() = default;

void shard_merge::start(const std::vector<const shard_report*>& reports) {
  loop_state& s = s_->run->state;
  const distance_counter before = s.distance_count;
  s_->run->step->first(s);
  s_->count(reports, s.distance_count - before);
}

bool shard_merge::update(const std::vector<const shard_report*>& reports) {
  state& m = *s_;
  loop_state& s = m.run->state;
  if (m.done || (!m.certified && s.iteration >= s.options.max_iter)) return false;
  ++s.iteration;
  merge_sums(m.sums, reports);
  return m.certified ? m.update_exact() : m.update_floats();
}

bool shard_merge::advance(const std::vector<const shard_report*>& reports) {
  state& m = *s_;
  loop_state& s = m.run->state;
  const distance_counter before = s.distance_count;
  m.run->step->next(s);
  m.count(reports, s.distance_count - before);
  if (!m.certified) {
    if (s.iteration == s.options.max_iter) m.done = true;
    return true;
  }
  ++m.passes;
  std::size_t moved = 0;
  for (const shard_report* r : reports) moved += r->changed;
  if (moved == 0) {
    m.is_converged = true;
    m.iterations = m.passes;
    m.done = true;
  }
  return !m.done;
}

void shard_merge::stop() {
  if (!s_->certified) return;
  s_->stopped = true;
  s_->iterations = s_->passes;
  s_->done = true;
}

bool shard_merge::certified() const { return s_->certified; }
const std::vector<double>& shard_merge::centres() const { return s_->centres; }
const float_rows& shard_merge::centroids() const { return s_->run->state.centroids; }
const std::vector<float>& shard_merge::shift() const { return s_->run->state.shift; }
int shard_merge::iteration() const { return s_->run->state.iteration; }
float shard_merge::rms() const { return s_->rms; }
distance_counter shard_merge::distances() const { return s_->total; }

run_result shard_merge::result() const {
  const state& m = *s_;
  run_result out;
  out.centroids = m.run->state.centroids;
  out.distance_count = m.total;
  out.converged = m.is_converged;
  out.emptied = m.emptied;
  if (!m.certified) {
    out.iterations = m.run->state.iteration;
    return out;
  }
  out.exact_centroids = m.centres;
  out.iterations = m.iterations;
  out.passes = m.passes;
  out.updates = m.run->state.iteration;
  out.refined = m.refined;
  out.stopped = m.stopped;
  return out;
}

}  // namespace quarvel
