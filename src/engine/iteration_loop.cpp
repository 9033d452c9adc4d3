#include "engine/iteration_loop.h"

#include <utility>

#include "core/steps.h"

namespace quarvel {

run_result run_iterations(assignment_step& step, loop_state& s, centroid_update& update, stop_rule rule) {
  const run_options& options = s.options;
  const float tol_f = static_cast<float>(options.tol);
  const bool by_labels = rule == stop_rule::labels;
  run_result out;

  step.first(s);
  update.start(s);
  int passes = 1;
  while (s.iteration < options.max_iter) {
    ++s.iteration;
    update.means(s);
    note_empty_clusters(s.counts, out.emptied);
    if (by_labels && s.iteration == options.max_iter) {
      s.centroids = s.new_centroids;
      passes = options.max_iter + 1;
      break;
    }
    centroid_shifts(s.new_centroids, s.centroids, s.shift);
    if (step.counts_moves()) s.distance_count += s.k;
    const float rms = rms_shift(s.shift);
    if ((!by_labels || options.tol > 0) && converged(rms, tol_f)) {
      out.converged = true;
      break;
    }
    s.centroids = s.new_centroids;
    step.next(s);
    ++passes;
    const bool moved = update.follow(s) > 0;
    if (s.iteration == options.max_iter) break;
    const bool go_on = options.proceed(s.iteration, rms, s.distance_count);
    if (by_labels && !moved) {
      out.converged = true;
      break;
    }
    if (!go_on) {
      out.stopped = true;
      break;
    }
  }

  out.centroids = std::move(s.centroids);
  out.labels = std::move(s.labels);
  out.iterations = by_labels ? passes : s.iteration;
  out.distance_count = s.distance_count;
  return out;
}

}  // namespace quarvel
