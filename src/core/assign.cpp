#include "core/assign.h"

#include <stdexcept>

namespace quarvel {

void assign_points(const float_rows& points, const float_rows& centroids, int k, labels_t& labels,
                   float_rows& stats, distance_counter& count) {
  if (k < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  for (auto& a : labels) a = 0;
  clear_rows(stats);
  int chosen = 0;
  for (std::size_t i = 0; i < points.rows(); ++i) {
    float best = float_max;
    chosen = nearest_centroid(points.row(i), centroids, chosen, best, count);
    labels[i] = chosen;
    float* s = stats.row(static_cast<std::size_t>(chosen));
    s[0] += 1.0f;
    if (best > s[1]) s[1] = best;
  }
}

void first_assignment(const float_rows& points, const float_rows& centroids, labels_t& labels,
                      distance_counter& count) {
  for (std::size_t i = 0; i < points.rows(); ++i) {
    float best = float_max;
    labels[i] = nearest_centroid(points.row(i), centroids, 0, best, count);
  }
}

}  // namespace quarvel
