// tolva k-means: Lloyd's means, but after every update each cluster learns which clusters
// could take points from it (find_neighbors), and a point is measured against its own
// centroid and only those neighbours whose bisector with its cluster it has crossed.
#include "algorithms/tolva.h"

#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>

#include "binding/result_list.h"
#include "binding/routines.h"
#include "core/assign.h"
#include "core/distance.h"
#include "core/memory_guard.h"
#include "core/rng_scope.h"
#include "core/seeding.h"
#include "core/steps.h"

namespace quarvel {

template void find_neighbors<float, int>(const float_rows&, float_rows&, std::vector<float>&,
                                         float_rows&, std::vector<std::vector<int>>&,
                                         pair_table<float>&, pair_table<float>&,
                                         distance_counter&, centroid_blocks&);

tolva_tables::tolva_tables(long long k, long long d)
    : half_dist(k, k),
      nearest_half_dist(static_cast<std::size_t>(k), float_max),
      neighbor_lists(static_cast<std::size_t>(k)),
      midpoints(k, d),
      bisector_dirs(k, d) {
  // A list holds at most k - 1 neighbours, or the marker alone; reserving it here keeps the
  // iterations free of allocation.
  for (auto& list : neighbor_lists) list.reserve(k > 1 ? static_cast<std::size_t>(k - 1) : 1);
}

namespace {

// Positive when x lies strictly on l's side of the hyperplane bisecting centroids a and l.
inline float bisector_side(const float* x, const float* mid, const float* dir, std::size_t d) {
  float dot = 0.0f;
  for (std::size_t m = 0; m < d; ++m) dot += (x[m] - mid[m]) * dir[m];
  return dot;
}

}  // namespace

void tolva_pass(const float_rows& points, const float_rows& centroids, const tolva_tables& t,
                labels_t& labels, float_rows& stats, distance_counter& count) {
  const std::size_t k = centroids.rows(), d = centroids.cols();
  for (std::size_t c = 0; c < k; ++c) stats(c, 1) = 0.0f;
  for (std::size_t i = 0; i < points.rows(); ++i) {
    const float* x = points.row(i);
    const std::size_t a = static_cast<std::size_t>(labels[i]);
    const float d_a = distance(x, centroids.row(a), d);
    ++count;
    if (d_a > stats(a, 1)) stats(a, 1) = d_a;
    if (d_a <= t.nearest_half_dist[a]) continue;
    float best = d_a;
    // The filters use d_a and cluster a's tables even after the point has moved during
    // this walk: a neighbour of a is only worth measuring if the point crossed a's bisector.
    for (int l : t.neighbor_lists[a]) {
      if (l == no_neighbor_marker) continue;
      const std::size_t ul = static_cast<std::size_t>(l);
      if (!(d_a > t.half_dist(a, ul))) continue;
      if (!(bisector_side(x, t.midpoints.at(a, ul), t.bisector_dirs.at(a, ul), d) > 0.0f)) continue;
      const float d_l = distance(x, centroids.row(ul), d);
      ++count;
      // A radius bounds every distance computed to the centroid, members or not.
      if (d_l > stats(ul, 1)) stats(ul, 1) = d_l;
      if (best > d_l) {
        best = d_l;
        stats(static_cast<std::size_t>(labels[i]), 0) -= 1.0f;
        labels[i] = l;
        stats(ul, 0) += 1.0f;
      }
    }
  }
}

}  // namespace quarvel

using namespace quarvel;

namespace {

struct tolva_driver_tables {
  tolva_driver_tables(std::size_t n, int k, std::size_t d)
      : centroids(k, static_cast<long long>(d)),
        new_centroids(k, static_cast<long long>(d)),
        stats(k, 3),
        neighbors(k, static_cast<long long>(d)),
        labels(n, 0),
        counts(static_cast<std::size_t>(k)),
        shift(static_cast<std::size_t>(k)) {}
  float_rows centroids, new_centroids;
  float_rows stats;  // member count, radius, number of neighbours
  tolva_tables neighbors;
  labels_t labels;
  std::vector<int> counts;
  std::vector<float> shift;
};

// Besides Lloyd's tables: the k x k half distances and neighbour lists, and the two k x k x d
// tables of midpoints and bisector directions, allocated in full once per call however
// few pairs are neighbours (memory grows with k^2 * d), and the blocked centroids of the pairs.
std::vector<table_size> tolva_run_tables(std::size_t n, long long k, std::size_t d) {
  const long long rows = static_cast<long long>(n), cols = static_cast<long long>(d);
  return {table_of<float>(rows, cols), table_of<float>(k, cols), table_of<float>(k, cols),
          table_of<float>(k, 3),       table_of<int>(rows),      table_of<int>(k),
          table_of<float>(k),          table_of<float>(k, k),    table_of<float>(k),
          table_of<int>(k, k),         table_of<float>(k * k, cols), table_of<float>(k * k, cols),
          table_of<double>(k, cols),   table_of<int>(rows),      table_of<float>(k + 7, cols)};
}

}  // namespace

Rcpp::List cpp_tolva_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter,
                            std::string init, int /*int_option*/, bool return_cluster) {
  driver_rng_scope rng;
  const float_rows points = matrix_to_rows(data);
  const std::size_t n = points.rows(), d = points.cols();
  const float tol_f = static_cast<float>(tol);
  check_run_shape(n, k, init);
  check_memory_request("tolva k-means", n, k, d, tolva_run_tables(n, k, d));

  tolva_driver_tables t(n, k, d);
  distance_counter distance_count = 0;
  int iteration = 0;

  init_centroids(t.centroids, points, k, init);
  assign_points(points, t.centroids, k, t.labels, t.stats, distance_count);

  while (max_iter > 0) {
    ++iteration;
    clear_rows(t.new_centroids);
    accumulate_sums(points, t.labels, t.new_centroids);
    counts_from_stats(t.stats, t.counts);
    divide_by_counts(t.new_centroids, t.counts);
    // Tested before find_neighbors, so the converging iteration counts no distance at all.
    centroid_shifts(t.new_centroids, t.centroids, t.shift);
    if (converged(rms_shift(t.shift), tol_f, iteration)) break;
    // The radii read here are those of the previous pass (or of the first assignment).
    find_neighbors<float, int>(t.new_centroids, t.neighbors.half_dist,
                               t.neighbors.nearest_half_dist, t.stats, t.neighbors.neighbor_lists,
                               t.neighbors.midpoints, t.neighbors.bisector_dirs, distance_count,
                               t.neighbors.pair_blocks);
    tolva_pass(points, t.new_centroids, t.neighbors, t.labels, t.stats, distance_count);
    t.centroids = t.new_centroids;
    if (iteration == max_iter) break;
  }

  // The means of the last iteration; all zeros when no iteration ran.
  return make_result_list(data, rows_to_matrix(t.new_centroids), iteration,
                          static_cast<double>(distance_count), return_cluster);
}
