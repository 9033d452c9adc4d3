#include "core/steps.h"

#include <cmath>
#include <cstring>

#include "core/centroid_pairs.h"
#include "core/distance.h"
#include "core/row_add.h"

namespace quarvel {

void accumulate_sums(const float_rows& points, const labels_t& labels, float_rows& sums) {
  const std::size_t d = points.cols();
  for (std::size_t i = 0; i < points.rows(); ++i)
    add_row(sums.row(static_cast<std::size_t>(labels[i])), points.row(i), d);
}

void counts_from_stats(const float_rows& stats, std::vector<int>& counts) {
  for (std::size_t c = 0; c < counts.size(); ++c) counts[c] = static_cast<int>(stats(c, 0));
}

void divide_by_counts(float_rows& sums, const std::vector<int>& counts, const float_rows* keep) {
  const std::size_t d = sums.cols();
  for (std::size_t c = 0; c < sums.rows(); ++c) {
    if (counts[c] <= 0) {
      if (keep != nullptr) sums.set_row(c, keep->row(c));
      continue;
    }
    const float m = static_cast<float>(counts[c]);
    float* s = sums.row(c);
    for (std::size_t t = 0; t < d; ++t) s[t] /= m;
  }
}

void centroid_shifts(const float_rows& after, const float_rows& before, std::vector<float>& shift) {
  const std::size_t d = after.cols();
  for (std::size_t c = 0; c < after.rows(); ++c) shift[c] = distance(after.row(c), before.row(c), d);
}

void centroid_movements(const float_rows& after, const float_rows& before, std::vector<float>& m,
                        distance_counter& count) {
  centroid_shifts(after, before, m);
  count += after.rows();
}

float rms_shift(const std::vector<float>& shift) {
  float sum = 0.0f;
  for (float m : shift) sum += m * m;
  return std::sqrt(sum / static_cast<float>(shift.size()));
}

bool converged(float rms, float tol_f) { return tol_f >= rms; }

void centroid_half_distances(const float_rows& centroids, float_rows& half_dist,
                             std::vector<float>& gap, distance_counter& count,
                             centroid_blocks& scratch, int threads) {
  for (std::size_t i = 0; i < centroids.rows(); ++i) half_dist(i, i) = float_max;
  for_each_centroid_pair(centroids, gap, count, scratch,
                         [&](std::size_t i, std::size_t j, float, float h) {
    half_dist(i, j) = h;
    half_dist(j, i) = h;
  }, threads);
}

largest_movements find_largest_movements(const std::vector<float>& m) {
  largest_movements out;
  for (std::size_t c = 0; c < m.size(); ++c) {
    if (m[c] > out.max1) {
      out.r = static_cast<int>(c);
      out.max2 = out.max1;
      out.max1 = m[c];
    } else if (m[c] > out.max2) {
      out.max2 = m[c];
    }
  }
  return out;
}

}  // namespace quarvel
