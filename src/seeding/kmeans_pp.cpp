#include "seeding/kmeans_pp.h"

#include "core/distance.h"

namespace quarvel {

namespace {

// The first index whose running weight exceeds `target`, summing in point order exactly as
// the total was summed; a point of weight 0 can never be the one. `target` < total.
std::size_t weighted_pick(const std::vector<double>& weight, double target) {
  double running = 0.0;
  std::size_t last_positive = 0;
  for (std::size_t i = 0; i < weight.size(); ++i) {
    if (weight[i] <= 0.0) continue;
    running += weight[i];
    last_positive = i;
    if (running > target) return i;
  }
  return last_positive;  // unreachable while target < total; kept for safety
}

}  // namespace

std::vector<std::size_t> kmeans_pp_rows(const float_rows& points, std::size_t k,
                                        uniform_draw uniform, void* context) {
  const std::size_t n = points.rows(), d = points.cols();
  std::vector<std::size_t> chosen;
  if (n == 0 || k == 0) return chosen;
  chosen.reserve(k);

  std::size_t first = static_cast<std::size_t>(static_cast<double>(n) * uniform(context));
  if (first >= n) first = n - 1;
  chosen.push_back(first);

  // Squared float distance to the nearest chosen centre, widened to double for the weights.
  std::vector<double> nearest(n);
  const float* centre = points.row(first);
  for (std::size_t i = 0; i < n; ++i)
    nearest[i] = static_cast<double>(squared_distance(points.row(i), centre, d));

  while (chosen.size() < k) {
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) total += nearest[i];
    if (!(total > 0.0)) break;  // every point sits on a chosen centre
    const std::size_t next = weighted_pick(nearest, total * uniform(context));
    chosen.push_back(next);
    centre = points.row(next);
    for (std::size_t i = 0; i < n; ++i) {
      const double dist = static_cast<double>(squared_distance(points.row(i), centre, d));
      if (dist < nearest[i]) nearest[i] = dist;
    }
  }
  return chosen;
}

}  // namespace quarvel
