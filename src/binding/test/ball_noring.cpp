/*
 * Runs Ball k-means with a lambda that handles one cluster per call, driven by run_ball_loop. Each
 * call picks out the members that might be nearer to another centroid, measures them in one matrix
 * product and moves those whose nearest centroid belongs to another cluster. The gather and
 * distance buffers live outside the lambda and are reused by every call, which relies on the loop
 * using one thread.
 */
#include "binding/test/ball_noring.h"

#include <stdexcept>
#include <vector>

#include "ball/ball_run.h"
#include "binding/test/ball_loop.h"

namespace quarvel {

output_data ball_k_means_noRing_run(const point_matrix& points, const point_matrix& centroids,
                                    bool print, double tol, int max_iter) {
  if (centroids.rows() == 0)
    throw std::invalid_argument("ball_k_means_noRing: at least one seed centroid is needed");
  if (centroids.cols() != points.cols())
    throw std::invalid_argument("ball_k_means_noRing: the seeds and the points differ in their column count");

  ball_run run(points, centroids);
  const std::uint32_t d = run.d;

  std::vector<std::uint32_t> active;
  std::vector<float> active_buf, dist_buf;
  active.reserve(run.n);

  // One thread: the active points and neighbour centroids are the run's own scratch.
  auto pass = [&](std::uint32_t i, cluster_scratch& w) {
    const std::size_t m = run.open_cluster(i, false, w);
    if (m == 0) return;
    // One threshold: the smaller of the radius and every half-distance to a neighbour.
    float t = run.radii[i];
    // With radius 5 and centres at distances 6 and 12, t becomes 3. By the triangle inequality, a
    // member within 3 of its own centroid is at least 3 from the others, so it can stay
    // unmeasured.
    for (std::size_t j = 1; j < m; ++j) {
      const float h = 0.5f * run.center_dists(w.neighbors[j].index, i);
      if (h < t) t = h;
    }
    active.clear();
    const std::vector<float>& dists = run.member_dists[i];
    // Position p must mean the same point in this list and in dists.
    const std::vector<std::uint32_t>& list = run.snapshot()[i];
    for (std::size_t p = 0; p < dists.size(); ++p)
      if (dists[p] > t) active.push_back(list[p]);
    if (active.empty()) return;
    run.load_neighbor_centroids(i, m);

    const Eigen::Index q = static_cast<Eigen::Index>(active.size());
    active_buf.resize(static_cast<std::size_t>(q) * d);
    dist_buf.resize(static_cast<std::size_t>(q) * m);
    Eigen::Map<point_matrix> a(active_buf.data(), q, d);
    for (Eigen::Index p = 0; p < q; ++p) {
      const float* x = run.point_rows().row(active[static_cast<std::size_t>(p)]);
      // This t counts coordinates and hides the threshold t above.
      for (std::uint32_t t = 0; t < d; ++t) a(p, t) = x[t];
    }
    Eigen::Map<point_matrix> dist(dist_buf.data(), q, static_cast<Eigen::Index>(m));
    expanded_squared_distances(a, run.neighbor_centroids.topRows(static_cast<Eigen::Index>(m)),
                               dist);
    w.distances += static_cast<distance_counter>(q) * m;
    for (Eigen::Index p = 0; p < q; ++p) {
      const Eigen::Index c = row_argmin(dist, p);
      // Column c of the distance table stands for entry c of the neighbour list, so the centroids
      // must be loaded in that list's order.
      const std::uint32_t target = run.cluster_neighbors[i][static_cast<std::size_t>(c)];
      const std::uint32_t x = active[static_cast<std::size_t>(p)];
      if (static_cast<std::uint32_t>(run.labels[x]) != target) run.move_point(x, i, target);
    }
  };

  return run_ball_loop(run, max_iter, static_cast<float>(tol), false, print,
                       "ball-k-means without dividing ring:", pass);
}

point_matrix ball_k_means_noRing(const point_matrix& points, const point_matrix& centroids,
                                 bool print, double tol, int max_iter) {
  return ball_k_means_noRing_run(points, centroids, print, tol, max_iter).centroids;
}

}  // namespace quarvel
