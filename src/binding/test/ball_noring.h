// Ball k-means without rings, for the test suite: every member beyond one threshold is
// measured against all of its cluster's neighbours at once.
#ifndef QUARVEL_BINDING_TEST_BALL_NORING_H
#define QUARVEL_BINDING_TEST_BALL_NORING_H

#include "ball/ball_types.h"
#include "binding/test/ball_loop.h"

namespace quarvel {

// Starts from the caller's seeds (k x d, one per row; not modified) and returns the
// centroids found: the means of the last iteration, all zero when max_iter is 0 or less.
// With print set, writes the run's statistics.
point_matrix ball_k_means_noRing(const point_matrix& points, const point_matrix& centroids,
                                 bool print, double tol, int max_iter);

// The same run with its iteration and distance counts. The first assignment is not counted;
// each processed cluster adds (active points) * (neighbour list length).
output_data ball_k_means_noRing_run(const point_matrix& points, const point_matrix& centroids,
                                    bool print, double tol, int max_iter);

}  // namespace quarvel

#endif
