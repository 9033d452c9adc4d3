#include "engine/iteration_loop.h"

#include <utility>

#include "core/steps.h"

namespace quarvel {

run_result run_iterations(assignment_step& step, loop_state& s, centroid_update& update) {
  const run_options& options = s.options;
  const float tol_f = static_cast<float>(options.tol);
  run_result out;

  step.first(s);
  update.start(s);
  while (s.iteration < options.max_iter) {
    ++s.iteration;
    update.means(s);
    note_empty_clusters(s.counts, out.emptied);
    centroid_shifts(s.new_centroids, s.centroids, s.shift);
    if (step.counts_moves()) s.distance_count += s.k;
    const float rms = rms_shift(s.shift);
    if (converged(rms, tol_f)) {
      out.converged = true;
      break;
    }
    s.centroids = s.new_centroids;
    step.next(s);
    update.follow(s);
    if (s.iteration == options.max_iter) break;
    if (!options.proceed(s.iteration, rms, s.distance_count)) {
      out.stopped = true;
      break;
    }
  }

  out.centroids = std::move(s.centroids);
  out.labels = std::move(s.labels);
  out.iterations = s.iteration;
  out.distance_count = s.distance_count;
  return out;
}

}  // namespace quarvel
