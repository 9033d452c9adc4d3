// The walk over all centroid pairs that every pruning driver makes once per iteration.
#ifndef QUARVEL_CORE_CENTROID_PAIRS_H
#define QUARVEL_CORE_CENTROID_PAIRS_H

#include <cstddef>
#include <vector>

#include "core/distance.h"
#include "core/float_rows.h"

namespace quarvel {

// For every pair i < j, i ascending then j ascending: dist = distance(centroid i, centroid j),
// h = 0.5 * dist; calls visit(i, j, dist, h) and lowers gap[i] and gap[j] to h where h is
// strictly smaller. gap[c] ends as the half-gap of c (largest float when k is 1).
// Adds k(k-1)/2 to count. IN centroids; OUT gap (k); INOUT count.
template <typename Visit>
void for_each_centroid_pair(const float_rows& centroids, std::vector<float>& gap,
                            distance_counter& count, Visit&& visit) {
  const std::size_t k = centroids.rows(), d = centroids.cols();
  for (auto& g : gap) g = float_max;
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = i + 1; j < k; ++j) {
      const float dist = distance(centroids.row(i), centroids.row(j), d);
      const float h = 0.5f * dist;
      visit(i, j, dist, h);
      if (h < gap[i]) gap[i] = h;
      if (h < gap[j]) gap[j] = h;
    }
  }
  count += k * (k - (k > 0 ? 1 : 0)) / 2;
}

}  // namespace quarvel

#endif
