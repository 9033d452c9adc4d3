// The walk over all centroid pairs that every pruning driver makes once per iteration.
#ifndef QUARVEL_CORE_CENTROID_PAIRS_H
#define QUARVEL_CORE_CENTROID_PAIRS_H

#include <cstddef>
#include <vector>

#include "kernels/centroid_blocks.h"
#include "core/distance.h"
#include "core/float_rows.h"

namespace quarvel {

// For every pair i < j, i ascending then j ascending: dist = distance(centroid i, centroid j),
// h = 0.5 * dist; calls visit(i, j, dist, h) and lowers gap[i] and gap[j] to h where h is
// strictly smaller. gap[c] ends as the half-gap of c (largest float when k is 1).
// Adds k(k-1)/2 to count. IN centroids; OUT gap (k); INOUT count.
// The distances of row i are computed eight centroids at a time from blocks, a transposed
// copy reloaded here (same bits as distance()), into a stack buffer: a driver that keeps one
// centroid_blocks across iterations allocates nothing in its loop.
template <typename Visit>
void for_each_centroid_pair(const float_rows& centroids, std::vector<float>& gap,
                            distance_counter& count, centroid_blocks& blocks, Visit&& visit) {
  const std::size_t k = centroids.rows();
  for (auto& g : gap) g = float_max;
  blocks.load(centroids);
  constexpr std::size_t chunk = 256;
  float dist[chunk];
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t from = i + 1; from < k; from += chunk) {
      const std::size_t to = k - from < chunk ? k : from + chunk;
      distances_from(centroids.row(i), blocks, from, to, dist);
      for (std::size_t j = from; j < to; ++j) {
        const float h = 0.5f * dist[j - from];
        visit(i, j, dist[j - from], h);
        if (h < gap[i]) gap[i] = h;
        if (h < gap[j]) gap[j] = h;
      }
    }
  }
  count += k * (k - (k > 0 ? 1 : 0)) / 2;
}

template <typename Visit>
void for_each_centroid_pair(const float_rows& centroids, std::vector<float>& gap,
                            distance_counter& count, Visit&& visit) {
  centroid_blocks blocks;
  for_each_centroid_pair(centroids, gap, count, blocks, visit);
}

}  // namespace quarvel

#endif
