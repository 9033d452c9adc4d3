// Brute-force nearest-centroid assignment.
#ifndef QUARVEL_CORE_ASSIGN_H
#define QUARVEL_CORE_ASSIGN_H

#include <cstddef>

#include "kernels/centroid_blocks.h"
#include "core/distance.h"
#include "core/float_rows.h"
#include "core/float_slack.h"
#include "core/iteration_step.h"

namespace quarvel {

// Scans every centroid in index order; a centroid replaces the current one only when strictly
// closer, so ties keep the lowest index and a NaN distance never wins. `chosen` is returned
// unchanged when no centroid beats `best` (it starts at the largest finite float).
// INOUT best, IN chosen; adds centroids.rows() to count.
inline int nearest_centroid(const float* x, const float_rows& centroids, int chosen, float& best,
                            distance_counter& count) {
  const std::size_t k = centroids.rows(), d = centroids.cols();
  for (std::size_t j = 0; j < k; ++j) {
    const float dist = distance(x, centroids.row(j), d);
    if (best > dist) {
      chosen = static_cast<int>(j);
      best = dist;
    }
  }
  count += k;
  return chosen;
}

// assign_points: labels and statistics (entry 0 member count, entry 1 radius) rebuilt from
// scratch. The chosen index carries over from one point to the next, so a point with no
// strictly closer centroid than the largest float (all distances NaN) joins the previous
// point's cluster. Adds n * k to count. The search runs on a blocked copy of the centroids
// (kernels/centroid_blocks.h), with the result of nearest_centroid for every point.
// IN points, centroids; OUT labels, stats (k x 2, or null for none); INOUT count; scratch is
// reloaded from centroids: a driver that assigns every iteration keeps one and passes it, so
// that nothing is allocated inside its loop.
// threads: ranges of points searched side by side, with the same labels, statistics and
// count as on one thread.
void assign_points(const float_rows& points, const float_rows& centroids, int k, labels_t& labels,
                   float_rows* stats, distance_counter& count, centroid_blocks& scratch,
                   int threads = 1);

// Lloyd's pass in a run decided in exact arithmetic (core/exact_door.h): every point to its
// nearest float centroid, and marked in unsure unless its second-nearest distance clears
// slack.widen of the nearest (core/float_slack.h), so that the loop decides it again; a point
// not marked has the exact nearest centre. Each point is decided on its own, so the threads
// change nothing. OUT labels; INOUT unsure (marks set, none cleared), count (+ n * k);
// scratch is reloaded from centroids. With bounds, also per point the nearest and the
// second-nearest float distance, Hamerly's two bounds made exact (a point with no nearest
// gets the bounds that make a bound pass search it: the largest float and 0).
void assign_marking(const float_rows& points, const float_rows& centroids, const float_slack& slack,
                    labels_t& labels, unsigned char* unsure, distance_counter& count, centroid_blocks& scratch,
                    int threads = 1, const point_bounds* bounds = nullptr);

// The first assignment of the bound-based drivers: as above but with the label reset to 0
// for every point and no statistics. Adds n * k to count.
// IN points, centroids; OUT labels; INOUT count.
void first_assignment(const float_rows& points, const float_rows& centroids, labels_t& labels,
                      distance_counter& count, int threads = 1);

}  // namespace quarvel

#endif
