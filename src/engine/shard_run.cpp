#include "engine/shard_run.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/driver.h"
#include "core/steps.h"
#include "core/thread_budget.h"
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
  s_->update.follow(s);
  return s_->report(before, s_->update.last_moves());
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

}  // namespace quarvel
