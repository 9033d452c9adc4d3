#include "engine/exact_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/exact_screen.h"
#include "core/steps.h"
#include "engine/exact_update.h"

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

// The run, with the step that prepare(start, options) makes.
template <class Prepare>
run_result run_exact_with(const Prepare& prepare, const float_rows& points, const exact_points& exact,
                          const run_options& given) {
  const std::size_t d = points.cols(), k = exact.seeds_rows;
  std::vector<double> centres(exact.seeds, exact.seeds + k * d), fresh = centres;
  float_rows start(static_cast<long long>(k), static_cast<long long>(d));
  exact.condition(centres.data(), start);
  run_options options = given;
  options.exact_margin = exact_margin(start, d);
  const std::unique_ptr<prepared_run> run = prepare(start, options);
  loop_state& s = run->state;
  assignment_step& step = *run->step;
  const float tol_f = static_cast<float>(options.tol);
  run_result out;

  exact_update update(points, *exact.layout, s.k, s.team, &exact.data);
  // The moves are found by comparing labels after each pass, which counts them.
  s.moves = nullptr;
  // The step keeps its own float choices; the run's labels are those with every unsure
  // point decided again.
  std::vector<unsigned char> unsure(s.n, 0);
  s.unsure = unsure.data();
  labels_t labels;
  unsure_guard guard;
  // The screen's bounds follow the centres only through the passes it screens: after a pass
  // of a step that marks its own (auto switches steps), it measures every point afresh.
  bool guard_current = false;
  const auto decide = [&]() {
    if (!step.marks_unsure()) {
      guard.pass(points, s.centroids, s.labels, s.shift, s.slack, !guard_current, s.unsure,
                 s.distance_count, s.threads);
      guard_current = true;
    } else {
      guard_current = false;
    }
    labels = s.labels;
    out.refined += decide_unsure(points, s.centroids, s.slack, exact, centres, s.unsure, labels.data());
  };

  step.first(s);
  decide();
  int passes = 1;
  update.start(labels);
  while (true) {
    ++s.iteration;
    fresh = centres;  // an empty cluster keeps its centre
    update.means(fresh, s.counts);
    exact.condition(fresh.data(), s.new_centroids);
    note_empty_clusters(s.counts, out.emptied);
    if (passes >= options.max_iter) {
      centres.swap(fresh);
      s.centroids = s.new_centroids;
      out.iterations = options.max_iter + 1;
      break;
    }
    centroid_shifts(s.new_centroids, s.centroids, s.shift);
    if (step.counts_moves()) s.distance_count += s.k;
    const float rms = rms_shift(s.shift);
    if (options.tol > 0 && converged(rms, tol_f)) {
      out.converged = true;
      out.iterations = passes;
      break;
    }
    centres.swap(fresh);
    s.centroids = s.new_centroids;
    step.next(s);
    decide();
    ++passes;
    const bool moved = update.follow(labels) > 0;
    const bool go_on = options.proceed(s.iteration, rms, s.distance_count);
    if (!moved) {
      out.converged = true;
      out.iterations = passes;
      break;
    }
    if (!go_on) {
      out.stopped = true;
      out.iterations = passes;
      break;
    }
  }
  out.passes = passes;
  out.updates = s.iteration;
  out.centroids = std::move(s.centroids);
  out.exact_centroids = std::move(centres);
  out.labels = std::move(labels);
  out.distance_count = s.distance_count;
  out.algorithm = step.ran();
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
