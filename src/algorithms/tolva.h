// The tolva driver's neighbour tables and its reassignment pass, shared by the driver and
// the test entry points.
#ifndef QUARVEL_ALGORITHMS_TOLVA_H
#define QUARVEL_ALGORITHMS_TOLVA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "algorithms/find_neighbors.h"
#include "core/float_rows.h"
#include "core/float_slack.h"

namespace quarvel {

class label_moves;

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

// The pass's working tables, allocated once per call: the points grouped by cluster, and the
// neighbours of the cluster in hand in the blocks of kernels/bisector_blocks.h.
struct tolva_pass_scratch {
  tolva_pass_scratch(std::size_t n, long long k, long long d);
  std::vector<int> order;           // point indices, cluster by cluster, ascending within one
  std::vector<std::size_t> starts;  // k + 1 offsets into order
  std::vector<float> blocks;        // room for k - 1 neighbours, rounded up to whole blocks
  std::vector<int> lane_cluster;    // the neighbour in each lane, in list order
  std::vector<unsigned> masks;      // per block: the lanes that passed both filters
  std::vector<float> dists;         // per lane: the distance, where the lane passed
  // A threaded pass's scratch for each thread, made on its first use and kept.
  std::vector<std::unique_ptr<tolva_pass_scratch>> per_thread;
};

// One reassignment pass against centroids: radii restart at 0 and become the largest
// distance computed to each centroid; a point outside its cluster's half-gap is compared
// with the neighbours whose bisector it lies strictly beyond, and moves at once to every
// strictly closer one, carrying its member count along. Certified (slack), the filters
// leave room for rounding and a tie goes to the lower index (core/float_slack.h). Stretches
// of points go to threads; every result is the same on any number. A threaded pass hands
// the points it moved to moves, where given and accepted (core/iteration_step.h).
// IN points, centroids, t; INOUT labels, stats (entries 0 and 1), count.
void tolva_pass(const float_rows& points, const float_rows& centroids, const tolva_tables& t,
                labels_t& labels, float_rows& stats, distance_counter& count,
                tolva_pass_scratch& scratch, const float_slack& slack = float_slack(),
                int threads = 1, label_moves* moves = nullptr);

}  // namespace quarvel

#endif
