// Neighbour clusters of the tolva driver, recomputed after every centroid update.
//
// Cluster l is a neighbour of cluster j when a point of j could be closer to l: that needs
// the point beyond j's half-gap and beyond the bisector of j and l, and no member of j is
// farther from j than its radius, so l qualifies when radius + half-gap >= half_dist[j][l].
// For each neighbour pair the midpoint and the direction towards l are kept, so that the
// side of the bisector a point lies on costs one dot product instead of a distance.
#ifndef QUARVEL_ALGORITHMS_FIND_NEIGHBORS_H
#define QUARVEL_ALGORITHMS_FIND_NEIGHBORS_H

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "kernels/centroid_blocks.h"
#include "core/float_rows.h"
#include "core/parallel.h"
#include "core/steps.h"

namespace quarvel {

// The list of a cluster with no neighbour: a single entry naming no cluster.
constexpr int no_neighbor_marker = -100;

// A k x k table of d-vectors in one contiguous block, entry [j][l][m] at (j * k + l) * d + m.
template <typename T>
class pair_table {
 public:
  pair_table() = default;
  pair_table(long long k, long long d)
      : values_(checked_table_size(checked_table_size(k, k), d), T(0)),
        k_(static_cast<std::size_t>(k)),
        d_(static_cast<std::size_t>(d)) {}

  std::size_t clusters() const { return k_; }
  std::size_t cols() const { return d_; }

  T* at(std::size_t j, std::size_t l) { return values_.data() + (j * k_ + l) * d_; }
  const T* at(std::size_t j, std::size_t l) const { return values_.data() + (j * k_ + l) * d_; }

  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }

 private:
  std::vector<T> values_;
  std::size_t k_ = 0;
  std::size_t d_ = 0;
};

// find_neighbors: for the k centroids, half_dist (k x k, diagonal the largest float) and
// nearest_half_dist (the half-gaps) are recomputed, adding k(k-1)/2 to distance_count; then
// every neighbour list is rebuilt in ascending index order (the marker alone when empty),
// entry 2 of each cluster_stats row gets its number of neighbours, and the midpoints and
// bisector directions are written for the neighbour pairs only; the other pairs keep
// whatever they held. Entry 1 of cluster_stats (the radius) is read, entry 0 untouched.
// Every table must have its full size; a mismatch is an error, raised before any write.
//
// The centroid-pair distances go through the package's float distance, so the coordinate
// type is float; the index type of the lists may be any signed integer type.
// IN centroids (k x d), cluster_stats entry 1; OUT half_dist, nearest_half_dist,
// neighbor_lists, cluster_stats entry 2, midpoints and bisector_dirs of neighbour pairs;
// INOUT distance_count. scratch holds the blocked centroids of the pair distances; kept by
// the caller across iterations, it is reloaded without allocating. threads: the pairs'
// distances and the rows of the tables shared among threads, with the same tables and count.
template <typename T, typename Index>
void find_neighbors(const float_rows& centroids, float_rows& half_dist,
                    std::vector<T>& nearest_half_dist, float_rows& cluster_stats,
                    std::vector<std::vector<Index>>& neighbor_lists, pair_table<T>& midpoints,
                    pair_table<T>& bisector_dirs, distance_counter& distance_count,
                    centroid_blocks& scratch, int threads = 1) {
  static_assert(std::is_same<T, float>::value,
                "find_neighbors works on the float tables of the point-vector drivers");
  static_assert(std::is_integral<Index>::value && std::is_signed<Index>::value,
                "neighbour lists need a signed index type to hold the marker");
  const std::size_t k = centroids.rows(), d = centroids.cols();
  if (half_dist.rows() != k || half_dist.cols() != k || nearest_half_dist.size() != k ||
      cluster_stats.rows() != k || cluster_stats.cols() < 3 || neighbor_lists.size() != k ||
      midpoints.clusters() != k || midpoints.cols() != d || bisector_dirs.clusters() != k ||
      bisector_dirs.cols() != d)
    throw std::invalid_argument("find_neighbors: every table must be sized for the k centroids");

  centroid_half_distances(centroids, half_dist, nearest_half_dist, distance_count, scratch, threads);

  // Row j writes list j, entry 2 of stats row j and the pairs (j, l) alone, so rows can go
  // to threads and every row holds what the walk on one thread writes.
  auto build_row = [&](std::size_t j) {
    // The radius alone is not enough: a member at the radius can still be closer to l than
    // to j as long as it lies beyond j's half-gap, hence radius + half-gap.
    const T threshold = cluster_stats(j, 1) + nearest_half_dist[j];
    std::vector<Index>& list = neighbor_lists[j];
    list.clear();
    const T* cj = centroids.row(j);
    for (std::size_t l = 0; l < k; ++l) {
      if (l == j || !(threshold >= half_dist(j, l))) continue;
      list.push_back(static_cast<Index>(l));
      const T* cl = centroids.row(l);
      T* mid = midpoints.at(j, l);
      T* dir = bisector_dirs.at(j, l);
      for (std::size_t m = 0; m < d; ++m) {
        mid[m] = (cj[m] + cl[m]) * T(0.5);
        dir[m] = cl[m] - mid[m];
      }
    }
    cluster_stats(j, 2) = static_cast<T>(list.size());
    if (list.empty()) list.push_back(static_cast<Index>(no_neighbor_marker));
  };
  // At most every pair is a neighbour, and writing its two rows costs about what 24
  // distances do (12 ns at k = 100, d = 8: the pass's threads read the rows last).
  const double pairs = static_cast<double>(k) * static_cast<double>(k);
  const thread_team team = threads_for_work(threads, distance_work(24.0 * pairs, d));
  if (team_size(team) == 1) {
    for (std::size_t j = 0; j < k; ++j) build_row(j);
    return;
  }
#pragma omp parallel for schedule(dynamic, 4) num_threads(team_size(team))
  for (std::size_t j = 0; j < k; ++j) build_row(j);
}

extern template void find_neighbors<float, int>(const float_rows&, float_rows&,
                                                std::vector<float>&, float_rows&,
                                                std::vector<std::vector<int>>&,
                                                pair_table<float>&, pair_table<float>&,
                                                distance_counter&, centroid_blocks&, int);

}  // namespace quarvel

#endif
