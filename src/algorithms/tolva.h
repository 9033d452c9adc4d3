// The tolva driver's neighbour tables and its reassignment pass, shared by the driver and
// the test entry points.
#ifndef QUARVEL_ALGORITHMS_TOLVA_H
#define QUARVEL_ALGORITHMS_TOLVA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "algorithms/find_neighbors.h"
#include "core/float_rows.h"

namespace quarvel {

// Everything find_neighbors writes, allocated once per call at full size.
struct tolva_tables {
  tolva_tables(long long k, long long d);
  float_rows half_dist;                          // k x k
  std::vector<float> nearest_half_dist;          // k half-gaps
  std::vector<std::vector<int>> neighbor_lists;  // k lists, capacity reserved up front
  pair_table<float> midpoints;                   // k x k x d
  pair_table<float> bisector_dirs;               // k x k x d
  centroid_blocks pair_blocks;                   // find_neighbors' scratch, reloaded each time
};

// One reassignment pass against centroids: radii restart at 0 and become the largest
// distance computed to each centroid; a point outside its cluster's half-gap is compared
// with the neighbours whose bisector it lies strictly beyond, and moves at once to every
// strictly closer one, carrying its member count along.
// IN points, centroids, t; INOUT labels, stats (entries 0 and 1), count.
void tolva_pass(const float_rows& points, const float_rows& centroids, const tolva_tables& t,
                labels_t& labels, float_rows& stats, distance_counter& count);

}  // namespace quarvel

#endif
