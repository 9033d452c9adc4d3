// Ball k-means with dividing rings.
#ifndef QUARVEL_BALL_RING_H
#define QUARVEL_BALL_RING_H

#include <memory>
#include <string>

#include "ball/ball_types.h"
#include "core/point_view.h"
#include "core/uniform_source.h"
#include "core/iteration_step.h"
#include "core/run.h"

namespace quarvel {

// Seeds with init_ball_centroids (init: "random", "sequential" or a Ball centroid file) and
// iterates until tol (as a float) reaches the root mean square centroid shift or max_iter
// iterations have run (0 or less: none). The centroids returned are the means of the last
// iteration; with no iteration they are all zero, not the seeds. Counts n * k for the first
// assignment, k * k per completed iteration, one per member of each recomputed cluster and
// (j + 2) per point measured in ring j. With print set, writes the run's statistics.
output_data ball_k_means_Ring(const point_matrix& points, bool print, int k, double tol,
                              int max_iter, std::string init, int seeding_option,
                              const uniform_source& uniform);

// The engine's Ball k-means step, from the loop's points and starting centroids.
std::unique_ptr<assignment_step> make_ball_step(loop_state& s);

// The update of the defined routine (defined/defined_run.h), in place of the loop's: the
// means of the clusters the last pass changed, their members summed in list order. OUT
// s.new_centroids, s.counts; step is one make_ball_step made for s.
void ball_defined_update(assignment_step& step, loop_state& s);

}  // namespace quarvel

#endif
