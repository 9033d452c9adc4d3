// The by-value forms of Ball's building blocks, which no driver calls (the drivers use the
// _into forms and collect_neighbors on tables they hold): compiled into the test build only
// (configure, QUARVEL_TEST_HOOKS=1), where the test entries reach them.
#include "ball/ball_routines.h"

#include <stdexcept>
#include <string>

namespace quarvel {

namespace {
// out(p, c) for the first m points of ring and c = 0..r.
template <typename Out>
void ring_distances_into(std::uint32_t r, std::uint32_t m, std::uint32_t d,
                         const point_matrix& points, const point_matrix& neighbor_centroids,
                         const std::vector<std::uint32_t>& ring, Out& out) {
  // The matrices are column-major, so one row's consecutive features lie rows() floats apart, and
  // distance() gets that gap as a stride. With 5 points, the features of point 2 sit at offsets 2,
  // 7 and 12.
  const std::size_t p_step = static_cast<std::size_t>(points.rows());
  const std::size_t c_step = static_cast<std::size_t>(neighbor_centroids.rows());
  for (std::uint32_t p = 0; p < m; ++p) {
    // ring[p] picks the point, but the result goes to row p, so rows of out follow positions in
    // the ring and not point indices.
    const float* x = points.data() + ring[p];
    // The bound is inclusive: r + 1 centroids are read and r + 1 columns written.
    for (std::uint32_t c = 0; c <= r; ++c)
      out(p, c) = distance(x, p_step, neighbor_centroids.data() + c, c_step, d);
  }
}

// collect_neighbors into a list of its own.
std::vector<Neighbor> sorted_neighbors(const cluster_floats& radii, const point_matrix& center_dists,
                                       std::uint32_t i, std::uint32_t k,
                                       const std::vector<std::uint32_t>& previous, bool ring) {
  std::vector<Neighbor> out;
  std::vector<unsigned char> seen;
  collect_neighbors(radii, center_dists, i, k, previous, ring, out, seen);
  return out;
}
}  // namespace

// Copies the points into row layout on every call, because update_centroids_into reads float_rows.
// The result starts at zero, so no cell is ever indeterminate.
point_matrix update_centroids(const point_matrix& points, const index_lists& cluster_members,
                              std::uint32_t k, std::uint32_t d, const cluster_flags& changed,
                              std::uint32_t iteration, const point_matrix& old_centroids) {
  point_matrix result = point_matrix::Zero(k, d);
  float_rows rows;
  point_matrix_to_rows(points, rows);
  std::vector<float> sum;
  update_centroids_into(rows, cluster_members, k, d, changed, iteration, old_centroids, result, sum);
  return result;
}

// Recomputes the radius of each changed cluster, and of all k when iteration is 1. A skipped
// cluster keeps its radius and member_dists entry from earlier, so both must persist between
// calls. The count grows by one per member of a recomputed cluster: with sizes 4, 3 and 5 and only
// the second changed, iteration 3 adds 3, while iteration 1 adds 12.
void update_radius(const float_rows& point_rows, const index_lists& cluster_members,
                   const float_rows& centroid_rows, float_lists& member_dists,
                   cluster_floats& radii, const cluster_flags& changed, std::uint32_t iteration,
                   distance_counter& distance_count, std::uint32_t k, gathered_blocks& scratch) {
  for (std::uint32_t i = 0; i < k; ++i) {
    // changed[i] is read even in iteration 1, so changed needs k entries from the start.
    if (!(changed[i] || iteration == 1)) continue;
    radii[i] = cluster_radius(point_rows, cluster_members[i], centroid_rows, i, member_dists[i], scratch);
    distance_count += cluster_members[i].size();
  }
}

std::vector<Neighbor> get_sorted_neighbors_Ring(const cluster_floats& radii,
                                                const point_matrix& center_dists,
                                                std::uint32_t i, std::uint32_t k,
                                                const std::vector<std::uint32_t>& previous) {
  return sorted_neighbors(radii, center_dists, i, k, previous, true);
}

std::vector<Neighbor> get_sorted_neighbors_noRing(const cluster_floats& radii,
                                                  const point_matrix& center_dists,
                                                  std::uint32_t i, std::uint32_t k,
                                                  const std::vector<std::uint32_t>& previous) {
  return sorted_neighbors(radii, center_dists, i, k, previous, false);
}

point_matrix cal_ring_dist_Ring(std::uint32_t r, std::uint32_t m, std::uint32_t d,
                                const point_matrix& points, const point_matrix& neighbor_centroids,
                                const index_lists& rings) {
  // The ring number is 1-based, so ring r is rings[r - 1]. The tests run in this order so that r -
  // 1 cannot wrap at 0 and the index is in range before the ring's size is read.
  if (r == 0 || r > rings.size() || m > rings[r - 1].size())
    throw std::invalid_argument("cal_ring_dist_Ring: no ring " + std::to_string(r) +
                                " with that many points");
  // Ring 2 needs at least 3 centroid rows, since columns 0 to 2 are all measured.
  if (neighbor_centroids.rows() <= static_cast<Eigen::Index>(r) ||
      d > static_cast<std::uint32_t>(points.cols()) ||
      d > static_cast<std::uint32_t>(neighbor_centroids.cols()))
    throw std::invalid_argument("cal_ring_dist_Ring: too few neighbour centroids or features");
  // Measuring straight from the point rows gives the same bits as gathering them first.
  point_matrix out(m, r + 1);
  // Fills all m x (r + 1) cells, which matters because out was created without initial values.
  ring_distances_into(r, m, d, points, neighbor_centroids, rings[r - 1], out);
  return out;
}

}  // namespace quarvel
