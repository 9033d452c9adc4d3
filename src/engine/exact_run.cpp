#include "engine/exact_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/exact_screen.h"
#include "core/steps.h"
#include "engine/exact_update.h"
#include "engine/iteration_loop.h"

namespace quarvel {

// The slack's margin (core/float_slack.h): twice what rounding to the float table moves a
// point and a centre. A conditioned value v (below 2 in magnitude for the data and their
// means; a starting centre may lie further out) is rounded twice, in the double subtraction
// and to float: within |v| (2^-24 + 2^-52) + 2^-149 of the exact one.
float exact_margin(const float_rows& start, std::size_t d) {
  double largest = 2.0;
  for (std::size_t c = 0; c < start.rows(); ++c)
    for (std::size_t j = 0; j < d; ++j) largest = std::max(largest, std::fabs(static_cast<double>(start(c, j))));
  const double coordinate = (2.0 + largest) * (0x1p-24 + 0x1p-52) + 0x1p-148;
  const double margin = 2.0 * std::sqrt(static_cast<double>(d)) * coordinate * (1 + 0x1p-10);
  return std::nextafter(static_cast<float>(margin), std::numeric_limits<float>::infinity());
}

namespace {

// The exact decision around the algorithm's step, and the exact update, for the loop
// (engine/iteration_loop.h). The step keeps its own float choices in s.labels; after each
// of its passes every point it could not prove is decided again on the doubles and the
// decision written over its label, so the loop's labels are the run's. The float choices
// are put back before the step's next pass.
class exact_decision final : public assignment_step, public centroid_update {
 public:
  exact_decision(assignment_step& inner, loop_state& s, const float_rows& points, const exact_points& exact,
                 std::vector<double> centres)
      : inner_(inner),
        points_(points),
        exact_(exact),
        centres_(std::move(centres)),
        fresh_(centres_),
        unsure_(s.n, 0),
        sums_(points, *exact.layout, s.k, s.team, &exact.data) {
    s.unsure = unsure_.data();
    // The moves are found by comparing labels after each pass, which counts them.
    s.moves = nullptr;
  }

  void first(loop_state& s) override {
    inner_.first(s);
    decide(s);
  }
  // Called only once the loop has put the last update's means in force.
  void next(loop_state& s) override {
    adopt();
    for (const auto& own : overridden_) s.labels[own.first] = own.second;
    overridden_.clear();
    inner_.next(s);
    decide(s);
  }
  bool counts_moves() const override { return inner_.counts_moves(); }
  std::string ran() const override { return inner_.ran(); }

  void start(const loop_state& s) override { sums_.start(s.labels); }
  void means(loop_state& s) override {
    fresh_ = centres_;  // an empty cluster keeps its centre
    sums_.means(fresh_, s.counts);
    exact_.condition(fresh_.data(), s.new_centroids);
  }
  std::size_t follow(const loop_state& s) override { return sums_.follow(s.labels); }

  // The last update's means in force (the loop has adopted their float image).
  void adopt() { centres_.swap(fresh_); }
  std::vector<double>& centres() { return centres_; }
  long long refined() const { return refined_; }

 private:
  void decide(loop_state& s) {
    if (!inner_.marks_unsure()) {
      guard_.pass(points_, s.centroids, s.labels, s.shift, s.slack, !guard_current_, s.unsure,
                  s.distance_count, s.threads);
      guard_current_ = true;
    } else {
      guard_current_ = false;
    }
    const std::vector<std::uint32_t> marked = take_marks(s.unsure, s.n);
    for (std::uint32_t i : marked) overridden_.emplace_back(i, s.labels[i]);
    refined_ += decide_marked(points_, s.centroids, s.slack, exact_, centres_, marked, s.labels.data(), s.threads);
  }

  assignment_step& inner_;
  const float_rows& points_;
  const exact_points& exact_;
  std::vector<double> centres_, fresh_;  // in force; the last update's means
  std::vector<unsigned char> unsure_;
  exact_update sums_;
  unsure_guard guard_;
  // The points decided again in the last pass, with the step's own label.
  std::vector<std::pair<std::size_t, int>> overridden_;
  // The screen's bounds follow the centres only through the passes it screens: after a pass
  // of a step that marks its own (auto switches steps), it measures every point afresh.
  bool guard_current_ = false;
  long long refined_ = 0;
};

// The run, with the step that prepare(start, options) makes.
template <class Prepare>
run_result run_exact_with(const Prepare& prepare, const float_rows& points, const exact_points& exact,
                          const run_options& given) {
  const std::size_t d = points.cols(), k = exact.seeds_rows;
  std::vector<double> centres(exact.seeds, exact.seeds + k * d);
  float_rows start(static_cast<long long>(k), static_cast<long long>(d));
  exact.condition(centres.data(), start);
  run_options options = given;
  options.exact_margin = exact_margin(start, d);
  const std::unique_ptr<prepared_run> run = prepare(start, options);
  loop_state& s = run->state;
  exact_decision decision(*run->step, s, points, exact, std::move(centres));
  run_result out = run_iterations(decision, s, decision, stop_rule::labels);
  // A run that ran out ends on the means of its last assignment.
  if (out.iterations > options.max_iter) decision.adopt();
  out.passes = std::min(out.iterations, options.max_iter);
  out.updates = s.iteration;
  out.exact_centroids = std::move(decision.centres());
  out.refined = decision.refined();
  out.algorithm = decision.ran();
  return out;
}

}  // namespace

run_result run_exact(algorithm_id id, const float_rows& points, const exact_points& exact,
                     const run_options& options) {
  return run_exact_with([&](const float_rows& start, const run_options& o) { return prepare_run(id, points, start, o); },
                        points, exact, options);
}

run_result run_exact_auto(const std::string& guess, const float_rows& points, const exact_points& exact,
                          const run_options& options) {
  return run_exact_with(
      [&](const float_rows& start, const run_options& o) { return prepare_auto_run(guess, points, start, o); },
      points, exact, options);
}

}  // namespace quarvel
