#include "core/assign.h"

#include <stdexcept>

namespace quarvel {

namespace {
// Points are searched in chunks whose results live on the stack, so that a pass allocates
// nothing whatever n is.
const std::size_t chunk = 256;
}  // namespace

void assign_points(const float_rows& points, const float_rows& centroids, int k, labels_t& labels,
                   float_rows& stats, distance_counter& count, centroid_blocks& scratch) {
  if (k < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  for (auto& a : labels) a = 0;
  clear_rows(stats);
  scratch.load(centroids);
  const std::size_t n = points.rows(), d = points.cols();
  int chosen = 0;
  int found[chunk];
  float best[chunk];
  for (std::size_t start = 0; start < n; start += chunk) {
    const std::size_t m = n - start < chunk ? n - start : chunk;
    for (std::size_t i = 0; i < m; ++i) {
      found[i] = -1;  // no centroid strictly closer than the largest float: see below
      best[i] = float_max;
    }
    nearest_centroids(points.data() + start * d, m, scratch, found, best);
    for (std::size_t i = 0; i < m; ++i) {
      // The scalar loop carries the chosen index from one point to the next.
      if (found[i] >= 0) chosen = found[i];
      labels[start + i] = chosen;
      float* s = stats.row(static_cast<std::size_t>(chosen));
      s[0] += 1.0f;
      if (best[i] > s[1]) s[1] = best[i];
    }
  }
  count += static_cast<distance_counter>(n) * centroids.rows();
}

void assign_points(const float_rows& points, const float_rows& centroids, int k, labels_t& labels,
                   float_rows& stats, distance_counter& count) {
  centroid_blocks scratch;
  assign_points(points, centroids, k, labels, stats, count, scratch);
}

void first_assignment(const float_rows& points, const float_rows& centroids, labels_t& labels,
                      distance_counter& count) {
  const centroid_blocks blocks(centroids);
  const std::size_t n = points.rows(), d = points.cols();
  float best[chunk];
  for (std::size_t start = 0; start < n; start += chunk) {
    const std::size_t m = n - start < chunk ? n - start : chunk;
    for (std::size_t i = 0; i < m; ++i) {
      labels[start + i] = 0;
      best[i] = float_max;
    }
    nearest_centroids(points.data() + start * d, m, blocks, labels.data() + start, best);
  }
  count += static_cast<distance_counter>(n) * centroids.rows();
}

}  // namespace quarvel
