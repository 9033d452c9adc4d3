// The tables of Ball k-means. Clusters are balls (centroid and radius); the points and the
// centroids live in Eigen float matrices, one point (or centroid) per row, so that the first
// assignment and the first centroid distances can each be one blocked matrix product.
#ifndef QUARVEL_BALL_TYPES_H
#define QUARVEL_BALL_TYPES_H

#include <Eigen/Dense>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/distance.h"
#include "core/float_rows.h"
#include "core/point_matrix.h"

namespace quarvel {

// Per point, the 0-based cluster index (Ball keeps its own, separate from labels_t).
using ball_labels = Eigen::Matrix<int, Eigen::Dynamic, 1>;
// One float per cluster: radii, shifts.
using cluster_floats = Eigen::Matrix<float, Eigen::Dynamic, 1>;
// One flag per cluster: gained or lost a member in the last pass.
using cluster_flags = Eigen::Array<bool, 1, Eigen::Dynamic>;
// Per cluster, a list of point (member) or cluster (neighbour) indices.
using index_lists = std::vector<std::vector<std::uint32_t>>;
// Per cluster, the distances of its members to its centroid, parallel to its member list.
using float_lists = std::vector<std::vector<float>>;

// One entry of a neighbour list under construction.
struct Neighbor {
  float distance;
  std::uint32_t index;
};
static_assert(sizeof(Neighbor) == 8, "Neighbor is a float and a 32-bit index");

// Orders by distance only; the index plays no part, so equal distances sort in no set order.
inline bool LessSort(const Neighbor& a, const Neighbor& b) { return a.distance < b.distance; }

// The one Euclidean distance, between row i of a and row j of b (same column count).
inline float row_distance(const point_matrix& a, Eigen::Index i, const point_matrix& b,
                          Eigen::Index j) {
  return distance(a.data() + i, static_cast<std::size_t>(a.rows()), b.data() + j,
                  static_cast<std::size_t>(b.rows()), static_cast<std::size_t>(a.cols()));
}

// Column index of the smallest entry of one row; a later entry wins only when strictly
// smaller, so ties (and a NaN in front) keep the lowest index.
template <typename Matrix>
Eigen::Index row_argmin(const Matrix& m, Eigen::Index row) {
  Eigen::Index best = 0;
  float low = m(row, 0);
  for (Eigen::Index c = 1; c < m.cols(); ++c) {
    if (m(row, c) < low) {
      low = m(row, c);
      best = c;
    }
  }
  return best;
}

}  // namespace quarvel

#endif
