// The engine's one iteration loop, shared by every algorithm that plugs in an assignment
// step (core/iteration_step.h) and by every caller that brings the update of the centroids.
#ifndef QUARVEL_ENGINE_ITERATION_LOOP_H
#define QUARVEL_ENGINE_ITERATION_LOOP_H

#include <cstddef>

#include "core/iteration_step.h"
#include "core/run.h"

namespace quarvel {

// The centroid update the loop makes each iteration: the means of the members of each
// cluster under the labels.
class centroid_update {
 public:
  virtual ~centroid_update() = default;
  // After the first assignment.
  virtual void start(const loop_state& s) = 0;
  // OUT s.new_centroids, s.counts: the means under s.labels (an empty cluster follows
  // s.options.empty_clusters).
  virtual void means(loop_state& s) = 0;
  // After each later assignment (s.labels against s.centroids). Returns how many labels it
  // changed; stop_rule::labels needs that, and an update run only under stop_rule::shift
  // that does not follow the labels returns 0.
  virtual std::size_t follow(const loop_state& s) = 0;
};

// When the loop ends.
enum class stop_rule {
  // Once an update moves the centroids by at most tol (converged), or after max_iter
  // updates, each followed by an assignment. The result's iterations: the updates made.
  shift,
  // stats::kmeans's Lloyd: the first pass always counts as a change; the run stops after the
  // first pass that changes no label (converged), or when tol > 0 and an update moved the
  // centroids by at most tol; after max_iter passes it ends on the means of the last
  // assignment, not converged. The result's iterations: the passes made, max_iter + 1 for
  // a run that ran out.
  labels,
};

// Runs step on s to the end: the first assignment, then per iteration the update, the
// convergence test, the assignment against the new means and the observer. The result's
// labels are the assignment to its centroids, the centroids in force (save where the
// labels rule runs out); s keeps the last update's means in s.new_centroids.
run_result run_iterations(assignment_step& step, loop_state& s, centroid_update& update,
                          stop_rule rule = stop_rule::shift);

}  // namespace quarvel

#endif
