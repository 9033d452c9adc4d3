// Cluster sums in point order, with the clusters shared among threads.
//
// A float sum depends on the order of its terms, so per-thread partial sums merged at the end
// would change the centroids with the thread count. Instead the points are grouped by label
// (a stable counting sort: each cluster's members stay in point order), and each cluster is
// summed by one thread from its first member to its last: the additions, and so the bits, of
// accumulate_sums on one thread.
#ifndef QUARVEL_CORE_MEMBER_SUMS_H
#define QUARVEL_CORE_MEMBER_SUMS_H

#include <cstddef>
#include <vector>

#include "core/float_rows.h"

namespace quarvel {

class member_sums {
 public:
  // INOUT sums (k x d, cleared by the caller): every point's row added to the row of its
  // label in point order; OUT counts (k), when given: members per cluster.
  void accumulate(const float_rows& points, const labels_t& labels, float_rows& sums,
                  std::vector<int>* counts, int threads);

 private:
  std::vector<std::size_t> start_;  // per thread and cluster, then per cluster: first slot
  std::vector<int> order_;          // point indices grouped by cluster, in point order
};

}  // namespace quarvel

#endif
