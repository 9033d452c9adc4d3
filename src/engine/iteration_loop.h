// The engine's one iteration loop, shared by every algorithm that plugs in an assignment
// step (core/iteration_step.h) and by every caller that brings the update of the centroids.
#ifndef QUARVEL_ENGINE_ITERATION_LOOP_H
#define QUARVEL_ENGINE_ITERATION_LOOP_H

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
  // After each later assignment (s.labels against s.centroids).
  virtual void follow(const loop_state& s) = 0;
};

// Runs step on s to the end: the first assignment, then per iteration the update, the
// convergence test, the assignment against the new means and the observer. The result's
// labels are the assignment to its centroids, the centroids in force; s keeps the last
// update's means in s.new_centroids.
run_result run_iterations(assignment_step& step, loop_state& s, centroid_update& update);

}  // namespace quarvel

#endif
