#include "defined/defined_run.h"

#include <algorithm>

#include "ball/ball_ring.h"
#include "core/member_sums.h"
#include "core/steps.h"
#include "engine/iteration_loop.h"

namespace quarvel {

namespace {

struct defined_rules {
  bool returns_new_means;
  bool stops_before_last_assignment;
};

defined_rules rules_of(algorithm_id id) {
  switch (id) {
    case algorithm_id::lloyd:
      return {false, false};
    case algorithm_id::tolva:
    case algorithm_id::ball:
      return {true, false};
    case algorithm_id::elkan:
    case algorithm_id::hamerly:
    case algorithm_id::annulus:
    case algorithm_id::exponion:
      break;
  }
  return {true, true};
}

// The step, save that it makes no assignment after the update of the last iteration when
// the routine stops there.
class defined_step final : public assignment_step {
 public:
  defined_step(assignment_step& inner, bool stops_before_last) : inner_(inner), stops_(stops_before_last) {}
  void first(loop_state& s) override { inner_.first(s); }
  void next(loop_state& s) override {
    if (stops_ && s.iteration == s.options.max_iter) return;
    inner_.next(s);
  }
  bool counts_moves() const override { return inner_.counts_moves(); }

 private:
  assignment_step& inner_;
  const bool stops_;
};

// Float sums of the members in point order (their coordinates shared among threads, so that
// no thread count changes a bit); Ball's update its own.
class float_update final : public centroid_update {
 public:
  float_update(algorithm_id id, assignment_step& step) : ball_(id == algorithm_id::ball ? &step : nullptr) {}
  void start(const loop_state&) override {}
  std::size_t follow(const loop_state&) override { return 0; }
  void means(loop_state& s) override {
    if (ball_ != nullptr) {
      ball_defined_update(*ball_, s);
      return;
    }
    std::fill(s.counts.begin(), s.counts.end(), 0);
    for (std::size_t i = 0; i < s.n; ++i) ++s.counts[static_cast<std::size_t>(s.labels[i])];
    clear_rows(s.new_centroids);
    sums_.accumulate(s.points, s.labels, s.new_centroids, nullptr, s.threads);
    divide_by_counts(s.new_centroids, s.counts, s.options.keep_table(s.centroids));
  }

 private:
  assignment_step* ball_;
  member_sums sums_;
};

}  // namespace

run_result run_defined(algorithm_id id, const float_rows& points, const float_rows& seeds,
                       const run_options& options) {
  const std::unique_ptr<prepared_run> run = prepare_run(id, points, seeds, options);
  loop_state& s = run->state;
  const defined_rules rules = rules_of(id);
  defined_step step(*run->step, rules.stops_before_last_assignment);
  float_update update(id, *run->step);
  run_result out = run_iterations(step, s, update);
  // Before any update the means are all zero, not the seeds.
  if (rules.returns_new_means) out.centroids = s.new_centroids;
  return out;
}

run_result run_defined(algorithm_id id, const point_view& points, const float_rows& seeds,
                       const run_options& options) {
  return run_defined(id, checked_rows(id, points, seeds), seeds, options);
}

}  // namespace quarvel
