// Lloyd k-means: move every centroid to the mean of its members, then reassign every point
// by brute force. No pruning; the baseline the accelerated drivers are measured against.
#include "binding/result_list.h"
#include "binding/routines.h"
#include "core/assign.h"
#include "core/memory_guard.h"
#include "core/rng_scope.h"
#include "core/seeding.h"
#include "core/steps.h"

using namespace quarvel;

Rcpp::List cpp_lloyd_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter,
                            std::string init, int /*int_option*/, bool return_cluster) {
  driver_rng_scope rng;
  const float_rows points = matrix_to_rows(data);
  const std::size_t n = points.rows(), d = points.cols();
  const float tol_f = static_cast<float>(tol);
  check_run_shape(n, k, init);
  // The tables below, plus the points already read and the centroid matrix and cluster
  // vector R will receive.
  check_memory_request("Lloyd k-means", n, k, d,
                       {table_of<float>(n, d), table_of<float>(k, d), table_of<float>(k, d),
                        table_of<float>(k, 2), table_of<int>(n), table_of<int>(k),
                        table_of<float>(k), table_of<double>(k, d), table_of<int>(n)});

  float_rows centroids(k, d), new_centroids(k, d), stats(k, 2);
  labels_t labels(n, 0);
  std::vector<int> counts(k);
  std::vector<float> shift(k);
  centroid_blocks blocks;
  distance_counter distance_count = 0;
  int iteration = 0;

  init_centroids(centroids, points, k, init);
  assign_points(points, centroids, k, labels, stats, distance_count, blocks);

  while (max_iter > 0) {
    ++iteration;
    accumulate_sums(points, labels, new_centroids);
    counts_from_stats(stats, counts);
    divide_by_counts(new_centroids, counts);
    // The shifts only decide convergence; they are not counted as distance evaluations.
    // On convergence the centroids the labels were computed against are returned.
    centroid_shifts(new_centroids, centroids, shift);
    if (converged(rms_shift(shift), tol_f, iteration)) break;
    assign_points(points, new_centroids, k, labels, stats, distance_count, blocks);
    centroids = new_centroids;
    clear_rows(new_centroids);
    if (iteration == max_iter) break;
  }

  return make_result_list(data, rows_to_matrix(centroids), iteration,
                          static_cast<double>(distance_count), return_cluster);
}
