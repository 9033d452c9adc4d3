// The registered Ball k-means routine: R's matrix in, the result list out.
#include "ball/ball_convert.h"
#include "ball/ball_ring.h"
#include "ball/ball_routines.h"
#include "ball/ball_seeding.h"
#include "binding/result_list.h"
#include "binding/routines.h"
#include "core/memory_guard.h"
#include "core/rng_scope.h"

#include <utility>

using namespace quarvel;

Rcpp::List cpp_ball_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter,
                           std::string init, int int_option, bool return_cluster) {
  driver_rng_scope rng;
  point_matrix points = matrix_to_point_matrix(data);
  const std::size_t n = static_cast<std::size_t>(points.rows()), d = static_cast<std::size_t>(points.cols());
  check_ball_run_shape(n, k);
  // Two stages that never overlap. Seeding and the first assignment hold the point matrix and
  // one row block of the n x k assignment; the matrix is then released, and the iterations hold
  // the points row after row instead. Both hold the centroid tables (centroids, new centroids,
  // neighbour centroids and the same row after row), the k x k centroid distances, labels and
  // a membership (n entries). The iterations add a second membership (the snapshot), the
  // member distances, the choices of a ring and the rings themselves (n entries each), the
  // neighbour lists (up to k x k) and the neighbour centroids in blocks, and the k x d result
  // comes after them. Each stage is checked on its own.
  const long long rows = static_cast<long long>(n), cols = static_cast<long long>(d);
  const long long block = static_cast<long long>(
      largest_block_rows(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(d), k,
                         assignment_block_rows(k)));
  check_memory_request("Ball k-means", n, k, d,
                       {table_of<float>(rows, cols), table_of<float>(block, k),
                        table_of<float>(k, cols), table_of<float>(k, cols), table_of<float>(k, cols),
                        table_of<float>(k, cols), table_of<float>(k, k), table_of<float>(k, 4),
                        table_of<int>(rows), table_of<std::uint32_t>(rows)});
  check_memory_request("Ball k-means", n, k, d,
                       {table_of<float>(rows, cols), table_of<float>(k, cols), table_of<float>(k, cols),
                        table_of<float>(k, cols), table_of<float>(k, cols), table_of<float>(k, cols),
                        table_of<float>(k, k), table_of<std::uint32_t>(k, k), table_of<float>(k, 4),
                        table_of<int>(rows), table_of<std::uint32_t>(rows, 2), table_of<float>(rows),
                        table_of<int>(rows), table_of<std::uint32_t>(rows),
                        table_of<double>(k, cols)});
  // The statistics are never printed from R.
  const output_data out =
      ball_k_means_Ring(std::move(points), data, false, k, tol, max_iter, init, int_option);
  return make_result_list(data, point_matrix_to_matrix(out.centroids),
                          static_cast<int>(out.iterations),
                          static_cast<double>(out.distance_count), return_cluster);
}
