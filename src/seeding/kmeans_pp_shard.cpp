#include "seeding/kmeans_pp_shard.h"

#include <algorithm>

#include "core/distance.h"
#include "core/parallel.h"

namespace quarvel {

void kmeans_pp_shard::add_centre(const float* centre, bool first, int threads) {
  const std::size_t n = points_.rows(), d = points_.cols();
  const std::size_t blocks = (n + parallel_block - 1) / parallel_block;
  // A point's update weighs about 4 units of the blocked kernels (as kmeans_pp_rows has it).
  const thread_team team = threads_for_work(threads, 4.0 * distance_work(static_cast<double>(n), d));
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t to = std::min(n, (b + 1) * parallel_block);
    for (std::size_t i = b * parallel_block; i < to; ++i) {
      const double dist = static_cast<double>(squared_distance(points_.row(i), centre, d));
      if (first || dist < nearest_[i]) nearest_[i] = dist;
    }
  }
}

double kmeans_pp_shard::chain(double from) {
  double total = from;
  last_positive_ = -1;
  for (std::size_t i = 0; i < nearest_.size(); ++i) {
    total += nearest_[i];
    running_[i] = total;
    if (nearest_[i] > 0.0) last_positive_ = static_cast<long long>(i);
  }
  return total;
}

long long kmeans_pp_shard::pick(double target) const {
  const auto at = std::upper_bound(running_.begin(), running_.end(), target);
  return at == running_.end() ? -1 : static_cast<long long>(at - running_.begin());
}

}  // namespace quarvel
