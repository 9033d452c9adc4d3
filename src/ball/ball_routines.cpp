#include "ball/ball_routines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/parallel.h"
#include "core/row_add.h"
#include "core/steps.h"

namespace quarvel {

void initialize(const point_matrix& points, const point_matrix& centroids, ball_labels& labels,
                index_lists& cluster_members, index_lists& cluster_neighbors,
                float_lists& member_dists, int threads) {
  const Eigen::Index n = points.rows(), k = centroids.rows();
  if (points.cols() != centroids.cols())
    throw std::invalid_argument("initialize: points and centroids differ in their column count");
  if (k == 0 && n > 0) throw std::invalid_argument("initialize: no centroid to assign points to");
  cluster_members.assign(static_cast<std::size_t>(k), {});
  cluster_neighbors.assign(static_cast<std::size_t>(k), {});
  member_dists.assign(static_cast<std::size_t>(k), {});

  labels.resize(n);
  const thread_team team = threads_for_work(
      threads, distance_work(static_cast<double>(n) * static_cast<double>(k),
                             static_cast<std::size_t>(points.cols())));
  std::vector<point_matrix> blocks(static_cast<std::size_t>(team_size(team)));
  expanded_squared_distances_by_rows(
      points, centroids, assignment_block_rows(k), team, blocks,
      [&](Eigen::Index first, const point_matrix& s) {
        for (Eigen::Index r = 0; r < s.rows(); ++r) labels[first + r] = static_cast<int>(row_argmin(s, r));
      });
  for (Eigen::Index x = 0; x < n; ++x)
    cluster_members[static_cast<std::size_t>(labels[x])].push_back(static_cast<std::uint32_t>(x));
}

Eigen::Index assignment_block_rows(Eigen::Index k) {
  const Eigen::Index per_piece = (Eigen::Index{1} << 20) / std::max<Eigen::Index>(k, 1);
  return std::max<Eigen::Index>(48, per_piece / 48 * 48);
}

namespace {
// How the matrix library would block a rows x depth times depth x cols float product: the
// depth of one pass, and whether its row blocks are whole register blocks (or all the rows),
// so that which rows take a tail path depends only on the row count.
struct product_blocking {
  Eigen::Index depth;
  bool rows_in_register_blocks;
};

product_blocking blocking_of(Eigen::Index rows, Eigen::Index depth, Eigen::Index cols) {
  Eigen::Index kc = depth, mc = rows, nc = cols;
  Eigen::internal::computeProductBlockingSizes<float, float, 1, Eigen::Index>(kc, mc, nc, 1);
  const Eigen::Index mr = Eigen::internal::gebp_traits<float, float>::mr;
  return {kc, mc >= rows || mc % mr == 0};
}

// The rows of the last piece: the remainder, or a whole piece and the remainder when the
// remainder alone would be under 48 rows.
Eigen::Index last_piece_rows(Eigen::Index n, Eigen::Index step) {
  const Eigen::Index rest = n % step;
  return rest < 48 ? step + rest : rest;
}
}  // namespace

Eigen::Index checked_block_rows(Eigen::Index n, Eigen::Index d, Eigen::Index k,
                                Eigen::Index block_rows) {
  if (!eigen_blocks_checked) return n;
  const Eigen::Index mr = Eigen::internal::gebp_traits<float, float>::mr;
  if (block_rows < 48 || block_rows % 48 != 0 || 48 % mr != 0) return n;
  if (n - block_rows < 48) return n;
  const product_blocking whole = blocking_of(n, d, k);
  if (!whole.rows_in_register_blocks) return n;
  for (Eigen::Index rows : {block_rows, last_piece_rows(n, block_rows)}) {
    const product_blocking piece = blocking_of(rows, d, k);
    if (piece.depth != whole.depth || !piece.rows_in_register_blocks) return n;
  }
  return block_rows;
}

Eigen::Index largest_block_rows(Eigen::Index n, Eigen::Index d, Eigen::Index k,
                                Eigen::Index block_rows) {
  const Eigen::Index step = checked_block_rows(n, d, k, block_rows);
  return step == n ? n : std::max(step, last_piece_rows(n, step));
}

void update_centroid_into(const float_rows& point_rows, const std::vector<std::uint32_t>& members,
                          std::uint32_t d, std::uint32_t i, bool recompute,
                          const point_matrix& old_centroids, point_matrix& result,
                          std::vector<float>& sum, bool keep_empty) {
  if (!recompute) {
    for (std::uint32_t t = 0; t < d; ++t) result(i, t) = old_centroids(i, t);
    return;
  }
  // Members are added in list order from 0, each coordinate on its own.
  sum.resize(d);
  for (std::uint32_t t = 0; t < d; ++t) sum[t] = 0.0f;
  for (std::uint32_t x : members) add_row(sum.data(), point_rows.row(x), d);
  if (!members.empty()) {
    const float m = static_cast<float>(members.size());
    for (std::uint32_t t = 0; t < d; ++t) sum[t] /= m;
  } else if (keep_empty) {
    for (std::uint32_t t = 0; t < d; ++t) sum[t] = old_centroids(i, t);
  }
  for (std::uint32_t t = 0; t < d; ++t) result(i, t) = sum[t];
}

void update_centroids_into(const float_rows& point_rows, const index_lists& cluster_members,
                           std::uint32_t k, std::uint32_t d, const cluster_flags& changed,
                           std::uint32_t iteration, const point_matrix& old_centroids,
                           point_matrix& result, std::vector<float>& sum, bool keep_empty) {
  for (std::uint32_t i = 0; i < k; ++i)
    update_centroid_into(point_rows, cluster_members[i], d, i, changed[i] || iteration == 1,
                         old_centroids, result, sum, keep_empty);
}

float cluster_radius(const float_rows& point_rows, const std::vector<std::uint32_t>& members,
                     const float_rows& centroid_rows, std::uint32_t i, std::vector<float>& dists,
                     gathered_blocks& scratch) {
  const std::size_t d = point_rows.cols();
  dists.resize(members.size());
  scratch.load(centroid_rows.data(), d, 1, d, &i, 1);
  gathered_distances(point_rows.data(), members.data(), members.size(), scratch, 1, dists.data());
  float radius = 0.0f;
  for (float dist : dists)
    if (dist > radius) radius = dist;
  return radius;
}

void point_matrix_to_rows(const point_matrix& m, float_rows& rows) {
  if (rows.rows() != static_cast<std::size_t>(m.rows()) || rows.cols() != static_cast<std::size_t>(m.cols()))
    rows = float_rows(m.rows(), m.cols());
  const std::size_t r = rows.rows(), c = rows.cols();
  for (std::size_t t = 0; t < c; ++t) {
    const float* col = m.data() + t * r;
    for (std::size_t i = 0; i < r; ++i) rows(i, t) = col[i];
  }
}

void cal_centers_dist(const point_matrix& centroids, std::uint32_t iteration, std::uint32_t k,
                      const cluster_floats& radii, const cluster_floats& shifts,
                      point_matrix& center_dists, const float_slack* slack,
                      const thread_team& team) {
  // Certified: every distance direct, and carried bounds rounded downward.
  const bool certified = slack != nullptr && slack->certified;
  // Every entry stands on its own: columns are shared among the threads.
  const thread_team columns = threads_within(
      team, distance_work(static_cast<double>(k) * k, static_cast<std::size_t>(centroids.cols())));
  if (iteration == 1 && certified) {
    center_dists.resize(k, k);
#pragma omp parallel for schedule(static) num_threads(team_size(columns))
    for (std::int64_t c = 0; c < static_cast<std::int64_t>(k); ++c) {
      const std::uint32_t j = static_cast<std::uint32_t>(c);
      for (std::uint32_t i = 0; i < k; ++i) center_dists(i, j) = row_distance(centroids, i, centroids, j);
    }
    return;
  }
  if (iteration == 1) {
    center_dists.resize(k, k);
    expanded_squared_distances(centroids, centroids, center_dists);
    // std::sqrt per entry: exact, and NaN for an entry that rounded below zero.
    float* v = center_dists.data();
    for (Eigen::Index e = 0; e < center_dists.size(); ++e) v[e] = std::sqrt(v[e]);
    return;
  }
  // Column by column, the order of the matrix in memory.
#pragma omp parallel for schedule(static) num_threads(team_size(columns))
  for (std::int64_t c = 0; c < static_cast<std::int64_t>(k); ++c) {
    const std::uint32_t j = static_cast<std::uint32_t>(c);
    for (std::uint32_t i = 0; i < k; ++i) {
      const float f = center_dists(i, j);
      // Only the row cluster's radius decides: (i, j) and (j, i) may differ.
      if (f >= 2.0f * radii[i] + shifts[i] + shifts[j])
        center_dists(i, j) = certified ? slack->carry_down((f - shifts[i]) - shifts[j])
                                       : (f - shifts[i]) - shifts[j];
      else
        center_dists(i, j) = row_distance(centroids, i, centroids, j);
    }
  }
}

void collect_neighbors(const cluster_floats& radii, const point_matrix& center_dists,
                       std::uint32_t i, std::uint32_t k, const std::vector<std::uint32_t>& previous,
                       bool sorted, std::vector<Neighbor>& neighbors,
                       std::vector<unsigned char>& seen, bool keep_on_top) {
  neighbors.clear();
  neighbors.push_back({0.0f, i});
  seen.assign(k, 0);
  seen[i] = 1;
  const float two_r = 2.0f * radii[i];
  for (std::size_t p = 1; p < previous.size(); ++p) {
    const std::uint32_t c = previous[p];
    seen[c] = 1;
    const float dist = center_dists(i, c);
    if ((dist != 0.0f || keep_on_top) && two_r - dist >= 0.0f) neighbors.push_back({dist, c});
  }
  for (std::uint32_t c = 0; c < k; ++c) {
    if (seen[c]) continue;
    const float dist = center_dists(i, c);
    if ((dist != 0.0f || keep_on_top) && two_r - dist >= 0.0f) neighbors.push_back({dist, c});
  }
  // The cluster itself stays in front even if a carried lower bound rounded below zero.
  if (sorted) std::sort(neighbors.begin() + 1, neighbors.end(), LessSort);
}

void ring_piece_bounds(const float* bounds, std::size_t last, std::vector<float>& breaks,
                       std::vector<int>& piece_ring) {
  breaks.clear();
  for (std::size_t j = 0; j <= last; ++j)
    if (!std::isnan(bounds[j])) breaks.push_back(bounds[j]);
  std::sort(breaks.begin(), breaks.end());
  // -0 and +0 compare equal: either one stands for both.
  breaks.erase(std::unique(breaks.begin(), breaks.end(), [](float a, float b) { return a == b; }),
               breaks.end());
  const std::size_t u = breaks.size();
  piece_ring.assign(u + 1, -1);
  // Later rings first, so that the first ring containing a piece has the last word. A piece
  // lies inside (lo, hi] exactly when its lower end is lo or above and its upper end hi or
  // below; values_below(lo) is the position of lo among the breaks.
  for (std::size_t j = last + 1; j-- > 0;) {
    const float lo = bounds[j];
    if (std::isnan(lo)) continue;
    const std::size_t from = values_below(breaks.data(), u, lo) + 1;
    std::size_t to = u;
    if (j < last) {
      const float hi = bounds[j + 1];
      if (std::isnan(hi)) continue;
      to = values_below(breaks.data(), u, hi);
    }
    for (std::size_t s = from; s <= to; ++s) piece_ring[s] = static_cast<int>(j);
  }
}

void centroid_shift_vector(const point_matrix& after, const point_matrix& before,
                           cluster_floats& shifts) {
  shifts.resize(after.rows());
  for (Eigen::Index i = 0; i < after.rows(); ++i) shifts[i] = row_distance(after, i, before, i);
}

}  // namespace quarvel
