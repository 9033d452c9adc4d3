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

const driver& shard_driver(algorithm_id id) {
  check_shard_algorithm(id);
  return *shard_drivers[static_cast<int>(id)];
}

}  // namespace

void check_shard_algorithm(algorithm_id id) {
  if (id == algorithm_id::tolva || id == algorithm_id::ball)
    throw std::invalid_argument(
        std::string("`algorithm` = \"") + algorithm_name(id) +
        "\" cannot run on shards: its passes read the radii of whole clusters, which no shard "
        "holds. Use \"lloyd\", \"hamerly\", \"elkan\", \"annulus\" or \"exponion\" (or \"auto\").");
}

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
  state(std::unique_ptr<prepared_run> prepared, const exact_layout& layout)
      : run(std::move(prepared)), update(run->state.points, layout, run->state.k, run->state.team) {
    run->state.moves = &update;
  }

  shard_report report(distance_counter before, std::size_t changed) const {
    shard_report out;
    out.sums = update.sums().record();
    out.distances = run->state.distance_count - before;
    out.changed = changed;
    return out;
  }

  std::unique_ptr<prepared_run> run;
  exact_update update;
};

shard_run::shard_run(algorithm_id id, const float_rows& points, const exact_layout& layout,
                     const float_rows& seeds, const run_options& options) {
  check_shard_algorithm(id);
  s_.reset(new state(prepare_run(id, points, seeds, options), layout));
}

shard_run::~shard_run() = default;

shard_report shard_run::start() {
  loop_state& s = s_->run->state;
  s_->run->step->first(s);
  s_->update.start(s);
  return s_->report(0, s.n);
}

shard_report shard_run::next(const float_rows& centroids, const std::vector<float>& shift, int iteration) {
  loop_state& s = s_->run->state;
  if (centroids.rows() != s.k || centroids.cols() != s.d || shift.size() != s.k)
    throw std::invalid_argument("the centroids sent to a shard have another shape than its run.");
  const distance_counter before = s.distance_count;
  s.iteration = iteration;
  s.centroids = centroids;
  s.shift = shift;
  s_->run->step->next(s);
  return s_->report(before, s_->update.follow(s.labels));
}

const labels_t& shard_run::labels() const { return s_->run->state.labels; }

struct shard_merge::state {
  state(algorithm_id id, const exact_layout& layout, const float_rows& seeds, const run_options& options)
      : none(0, static_cast<long long>(seeds.cols())), run(shard_driver(id), none, seeds, options),
        s(run.state), step(*run.step), sums(layout, seeds.rows()) {}

  float_rows none;  // no points: the step measures only the centroids
  prepared_run run;
  loop_state& s;
  assignment_step& step;
  exact_sums sums;
  distance_counter total = 0;
  bool converged = false, done = false;
  float rms = 0.0f;  // the last update's root mean square shift
  std::vector<unsigned char> emptied;
};

shard_merge::shard_merge(algorithm_id id, const exact_layout& layout, const float_rows& seeds,
                         const run_options& options) {
  if (seeds.rows() == 0) throw std::invalid_argument("no starting centroids: at least one is needed.");
  run_options one = options;
  one.threads = 1;
  s_.reset(new state(id, layout, seeds, one));
}

shard_merge::~shard_merge() = default;

// Every shard counted the centroids' own distances too: they are counted once.
void shard_merge::count(const std::vector<const shard_report*>& reports, distance_counter own) {
  for (const shard_report* r : reports) s_->total += r->distances - own;
  s_->total += own;
}

void shard_merge::start(const std::vector<const shard_report*>& reports) {
  loop_state& s = s_->s;
  s_->step.first(s);
  count(reports, s.distance_count);
}

bool shard_merge::update(const std::vector<const shard_report*>& reports) {
  loop_state& s = s_->s;
  if (s_->done || s.iteration >= s.options.max_iter) return false;
  ++s.iteration;
  exact_sums& sums = s_->sums;
  sums.clear();
  for (const shard_report* r : reports) {
    if (!sums.merge_record(r->sums.data(), r->sums.size()))
      throw std::invalid_argument("a shard's sums have another layout than the run's.");
    sums.normalise();
  }
  const float_rows* keep = s.options.keep_table(s.centroids);
  for (std::size_t c = 0; c < s.k; ++c) {
    s.counts[c] = static_cast<int>(sums.count(c));
    if (s.counts[c] > 0) sums.mean(c, s.new_centroids.row(c));
    else if (keep != nullptr) s.new_centroids.set_row(c, keep->row(c));
    else std::fill(s.new_centroids.row(c), s.new_centroids.row(c) + s.d, 0.0f);
  }
  note_empty_clusters(s.counts, s_->emptied);
  centroid_shifts(s.new_centroids, s.centroids, s.shift);
  if (s_->step.counts_moves()) s_->total += s.k;
  s_->rms = rms_shift(s.shift);
  if (converged(s_->rms, static_cast<float>(s.options.tol))) {
    s_->converged = true;
    return false;
  }
  s.centroids = s.new_centroids;
  return true;
}

void shard_merge::advance(const std::vector<const shard_report*>& reports) {
  loop_state& s = s_->s;
  const distance_counter before = s.distance_count;
  s_->step.next(s);
  count(reports, s.distance_count - before);
  if (s.iteration == s.options.max_iter) s_->done = true;
}

const float_rows& shard_merge::centroids() const { return s_->s.centroids; }
const std::vector<float>& shard_merge::shift() const { return s_->s.shift; }
int shard_merge::iteration() const { return s_->s.iteration; }
float shard_merge::rms() const { return s_->rms; }
distance_counter shard_merge::distances() const { return s_->total; }

run_result shard_merge::result() const {
  run_result out;
  out.centroids = s_->s.centroids;
  out.iterations = s_->s.iteration;
  out.distance_count = s_->total;
  out.converged = s_->converged;
  out.emptied = s_->emptied;
  return out;
}

struct exact_shard_run::state {
  state(algorithm_id id, const float_rows& points, const exact_points& ex, const run_options& given)
      : exact(ex), centres(ex.seeds, ex.seeds + ex.seeds_rows * ex.data.d),
        start(static_cast<long long>(ex.seeds_rows), static_cast<long long>(ex.data.d)) {
    exact.condition(centres.data(), start);
    run_options options = given;
    options.exact_margin = exact_margin(start, ex.data.d);
    run = prepare_run(id, points, start, options);
    update.reset(new exact_update(points, *exact.layout, run->state.k, run->state.team, &exact.data));
    run->state.moves = nullptr;
    unsure.assign(run->state.n, 0);
    run->state.unsure = unsure.data();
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
    return decide_unsure(s.points, s.centroids, s.slack, exact, centres, s.unsure, labels.data());
  }

  shard_report report(distance_counter before, std::size_t changed, long long refined) const {
    shard_report out;
    out.sums = update->sums().record();
    out.distances = run->state.distance_count - before;
    out.changed = changed;
    out.refined = refined;
    return out;
  }

  exact_points exact;
  std::vector<double> centres;
  float_rows start;
  std::unique_ptr<prepared_run> run;
  std::unique_ptr<exact_update> update;
  std::vector<unsigned char> unsure;
  labels_t labels;
  unsure_guard guard;
  bool guard_current = false;
};

exact_shard_run::exact_shard_run(algorithm_id id, const float_rows& points, const exact_points& exact,
                                 const run_options& options) {
  check_shard_algorithm(id);
  s_.reset(new state(id, points, exact, options));
}

exact_shard_run::~exact_shard_run() = default;

shard_report exact_shard_run::start() {
  loop_state& s = s_->run->state;
  s_->run->step->first(s);
  const long long refined = s_->decide();
  s_->update->start(s_->labels);
  return s_->report(0, s.n, refined);
}

shard_report exact_shard_run::next(const std::vector<double>& centres, const float_rows& centroids,
                                   const std::vector<float>& shift, int iteration) {
  loop_state& s = s_->run->state;
  if (centroids.rows() != s.k || centroids.cols() != s.d || shift.size() != s.k || centres.size() != s.k * s.d)
    throw std::invalid_argument("the centres sent to a shard have another shape than its run.");
  const distance_counter before = s.distance_count;
  s.iteration = iteration;
  s_->centres = centres;
  s.centroids = centroids;
  s.shift = shift;
  s_->run->step->next(s);
  const long long refined = s_->decide();
  return s_->report(before, s_->update->follow(s_->labels), refined);
}

const labels_t& exact_shard_run::labels() const { return s_->labels; }

struct exact_shard_merge::state {
  state(algorithm_id id, const exact_layout& layout, const exact_points& ex, std::size_t d,
        const run_options& given)
      : exact(ex), centres(ex.seeds, ex.seeds + ex.seeds_rows * d), fresh(centres),
        none(0, static_cast<long long>(d)), start(static_cast<long long>(ex.seeds_rows), static_cast<long long>(d)),
        sums(layout, ex.seeds_rows) {
    exact.data.d = d;
    exact.condition(centres.data(), start);
    run_options options = given;
    options.threads = 1;
    options.exact_margin = exact_margin(start, d);
    run.reset(new prepared_run(shard_driver(id), none, start, options));
  }

  void count(const std::vector<const shard_report*>& reports, distance_counter own) {
    for (const shard_report* r : reports) {
      total += r->distances - own;
      refined += r->refined;
    }
    total += own;
  }

  exact_points exact;
  std::vector<double> centres, fresh;
  float_rows none;  // no points: the step measures only the centroids
  float_rows start;
  exact_sums sums;
  std::unique_ptr<prepared_run> run;
  distance_counter total = 0;
  long long refined = 0;
  int passes = 1, iterations = 0;
  bool converged = false, stopped = false, done = false;
  float rms = 0.0f;
  std::vector<unsigned char> emptied;
};

exact_shard_merge::exact_shard_merge(algorithm_id id, const exact_layout& layout, const exact_points& exact,
                                     std::size_t d, const run_options& options) {
  s_.reset(new state(id, layout, exact, d, options));
}

exact_shard_merge::~exact_shard_merge() = default;

void exact_shard_merge::start(const std::vector<const shard_report*>& reports) {
  loop_state& s = s_->run->state;
  const distance_counter before = s.distance_count;
  s_->run->step->first(s);
  s_->count(reports, s.distance_count - before);
}

bool exact_shard_merge::update(const std::vector<const shard_report*>& reports) {
  state& m = *s_;
  loop_state& s = m.run->state;
  if (m.done) return false;
  ++s.iteration;
  m.sums.clear();
  for (const shard_report* r : reports) {
    if (!m.sums.merge_record(r->sums.data(), r->sums.size()))
      throw std::invalid_argument("a shard's sums have another layout than the run's.");
    m.sums.normalise();
  }
  m.fresh = m.centres;  // an empty cluster keeps its centre
  for (std::size_t c = 0; c < s.k; ++c) {
    s.counts[c] = static_cast<int>(m.sums.count(c));
    if (s.counts[c] > 0) m.sums.mean(c, m.fresh.data() + c * s.d);
  }
  m.exact.condition(m.fresh.data(), s.new_centroids);
  note_empty_clusters(s.counts, m.emptied);
  if (m.passes >= s.options.max_iter) {
    m.centres.swap(m.fresh);
    s.centroids = s.new_centroids;
    m.iterations = s.options.max_iter + 1;
    m.done = true;
    return false;
  }
  centroid_shifts(s.new_centroids, s.centroids, s.shift);
  if (m.run->step->counts_moves()) m.total += s.k;
  m.rms = rms_shift(s.shift);
  if (s.options.tol > 0 && converged(m.rms, static_cast<float>(s.options.tol))) {
    m.converged = true;
    m.iterations = m.passes;
    m.done = true;
    return false;
  }
  m.centres.swap(m.fresh);
  s.centroids = s.new_centroids;
  return true;
}

bool exact_shard_merge::advance(const std::vector<const shard_report*>& reports) {
  state& m = *s_;
  loop_state& s = m.run->state;
  const distance_counter before = s.distance_count;
  m.run->step->next(s);
  m.count(reports, s.distance_count - before);
  ++m.passes;
  std::size_t moved = 0;
  for (const shard_report* r : reports) moved += r->changed;
  if (moved == 0) {
    m.converged = true;
    m.iterations = m.passes;
    m.done = true;
  }
  return !m.done;
}

void exact_shard_merge::stop() {
  s_->stopped = true;
  s_->iterations = s_->passes;
  s_->done = true;
}

const std::vector<double>& exact_shard_merge::centres() const { return s_->centres; }
const float_rows& exact_shard_merge::centroids() const { return s_->run->state.centroids; }
const std::vector<float>& exact_shard_merge::shift() const { return s_->run->state.shift; }
int exact_shard_merge::iteration() const { return s_->run->state.iteration; }
float exact_shard_merge::rms() const { return s_->rms; }
distance_counter exact_shard_merge::distances() const { return s_->total; }

run_result exact_shard_merge::result() const {
  run_result out;
  out.centroids = s_->run->state.centroids;
  out.exact_centroids = s_->centres;
  out.iterations = s_->iterations;
  out.passes = s_->passes;
  out.updates = s_->run->state.iteration;
  out.distance_count = s_->total;
  out.refined = s_->refined;
  out.converged = s_->converged;
  out.stopped = s_->stopped;
  out.emptied = s_->emptied;
  return out;
}

}  // namespace quarvel
