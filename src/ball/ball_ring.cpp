#include "ball/ball_ring.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "ball/ball_run.h"
#include "ball/ball_seeding.h"

namespace quarvel {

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
  std::vector<int> ring_choice(run.n);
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
    // A point goes to the first ring j with bounds[j] < dist <= bounds[j + 1] (the last ring
    // has no upper end). When the bounds ascend, that ring sits just below the first bound
    // not under dist, found by bisection; the transposed entries need not ascend, and then
    // every ring is tried in turn.
    bool ascending = true;
    for (std::size_t j = 0; j < last; ++j) ascending = ascending && ring_bounds[j] <= ring_bounds[j + 1];
    if (ascending) {
      const float* lo = ring_bounds.data();
      for (std::size_t p = 0; p < dists.size(); ++p) {
        const float dist = dists[p];
        const std::size_t above = static_cast<std::size_t>(
            std::lower_bound(lo, lo + last + 1, dist, [](float b, float v) { return b < v; }) - lo);
        if (above > 0) rings[above - 1].push_back(list[p]);
      }
    } else {
      for (std::size_t p = 0; p < dists.size(); ++p) {
        const float dist = dists[p];
        for (std::size_t j = 0; j <= last; ++j) {
          if (ring_bounds[j] < dist && (j == last || dist <= ring_bounds[j + 1])) {
            rings[j].push_back(list[p]);
            break;
          }
        }
      }
    }

    for (std::size_t j = 0; j <= last; ++j) {
      const std::vector<std::uint32_t>& ring = rings[j];
      const std::uint32_t q = static_cast<std::uint32_t>(ring.size());
      if (q == 0) continue;
      const std::uint32_t cols = static_cast<std::uint32_t>(j) + 2;
      // Column 0 is the cluster's own centroid, so a tie keeps the point where it is.
      gathered_nearest(run.point_rows.data(), ring.data(), q, run.neighbor_blocks, cols,
                       ring_choice.data());
      run.distance_count += cols * q;
      for (std::uint32_t p = 0; p < q; ++p) {
        const std::uint32_t target = run.cluster_neighbors[i][static_cast<std::size_t>(ring_choice[p])];
        const std::uint32_t x = ring[p];
        if (static_cast<std::uint32_t>(run.labels[x]) != target) run.move_point(x, i, target);
      }
    }
  };

  return run.run_timed(max_iter, static_cast<float>(tol), true, print,
                       "ball-k-means with dividing ring:", pass);
}

}  // namespace quarvel
