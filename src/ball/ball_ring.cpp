#include "ball/ball_ring.h"

#include <ctime>
#include <vector>

#include "ball/ball_run.h"
#include "ball/ball_seeding.h"

namespace quarvel {

namespace {
// The distances of a ring's points, one row per point.
using ring_table = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
}  // namespace

output_data ball_k_means_Ring(const point_matrix& points, bool print, int k, double tol,
                              int max_iter, std::string init, int seeding_option) {
  check_ball_run_shape(static_cast<std::size_t>(points.rows()), k);
  point_matrix seeds(k, points.cols());
  init_ball_centroids(points, seeds, k, seeding_option, init);

  ball_run run(points, std::move(seeds));
  run.distance_count = static_cast<distance_counter>(run.n) * run.k;

  // Per processed cluster, rebuilt from scratch each time; allocated once for the run.
  std::vector<float> ring_bounds;
  index_lists rings(run.k);
  std::vector<float> ring_dist;
  ring_bounds.reserve(run.k);

  auto pass = [&](std::uint32_t i) {
    const std::size_t m = run.open_cluster(i, true);
    if (m <= 1) return;
    run.load_neighbor_blocks(i, m);
    // Bounds from the neighbour's row, column i: the transposed entry of the one the
    // neighbour test read. Both are lower bounds of the same distance, so a member within
    // half of it cannot be closer to that neighbour.
    ring_bounds.resize(m - 1);
    for (std::size_t j = 1; j < m; ++j)
      ring_bounds[j - 1] = 0.5f * run.center_dists(run.neighbors[j].index, i);
    const std::size_t last = m - 2;
    for (std::size_t j = 0; j <= last; ++j) rings[j].clear();

    const std::vector<float>& dists = run.member_dists[i];
    const std::vector<std::uint32_t>& list = run.snapshot[i];
    for (std::size_t p = 0; p < dists.size(); ++p) {
      const float dist = dists[p];
      for (std::size_t j = 0; j <= last; ++j) {
        if (ring_bounds[j] < dist && (j == last || dist <= ring_bounds[j + 1])) {
          rings[j].push_back(list[p]);
          break;
        }
      }
    }

    for (std::size_t j = 0; j <= last; ++j) {
      const std::vector<std::uint32_t>& ring = rings[j];
      const std::uint32_t q = static_cast<std::uint32_t>(ring.size());
      if (q == 0) continue;
      const std::uint32_t cols = static_cast<std::uint32_t>(j) + 2;
      ring_dist.resize(static_cast<std::size_t>(q) * cols);
      gathered_distances(run.point_rows.data(), ring.data(), q, run.neighbor_blocks, cols,
                         ring_dist.data());
      const Eigen::Map<const ring_table> dist_matrix(ring_dist.data(), q, cols);
      run.distance_count += cols * q;
      for (std::uint32_t p = 0; p < q; ++p) {
        // Column 0 is the cluster's own centroid, so a tie keeps the point where it is.
        const Eigen::Index c = row_argmin(dist_matrix, p);
        const std::uint32_t target = run.cluster_neighbors[i][static_cast<std::size_t>(c)];
        const std::uint32_t x = ring[p];
        if (static_cast<std::uint32_t>(run.labels[x]) != target) run.move_point(x, i, target);
      }
    }
  };

  return run.run_timed(max_iter, static_cast<float>(tol), true, print,
                       "ball-k-means with dividing ring:", pass);
}

}  // namespace quarvel
