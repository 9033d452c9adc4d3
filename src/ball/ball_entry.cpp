// The registered Ball k-means routine: R's matrix in, the result list out.
#include "ball/ball_convert.h"
#include "ball/ball_ring.h"
#include "ball/ball_seeding.h"
#include "binding/result_list.h"
#include "binding/routines.h"
#include "core/memory_guard.h"
#include "core/rng_scope.h"

using namespace quarvel;

Rcpp::List cpp_ball_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter,
                           std::string init, int int_option, bool return_cluster) {
  driver_rng_scope rng;
  const point_matrix points = matrix_to_point_matrix(data);
  const std::size_t n = static_cast<std::size_t>(points.rows()), d = static_cast<std::size_t>(points.cols());
  check_ball_run_shape(n, k);
  // The first assignment is one n x k product; the centroid distances are k x k. Members,
  // their distances, the snapshot of the memberships and the choices of a ring hold n entries
  // each. The points are held twice: the matrix and a copy row after row.
  const long long rows = static_cast<long long>(n), cols = static_cast<long long>(d);
  check_memory_request("Ball k-means", n, k, d,
                       {table_of<float>(rows, cols), table_of<float>(rows, cols), table_of<float>(rows, k),
                        table_of<float>(k, cols), table_of<float>(k, cols), table_of<float>(k, cols),
                        table_of<float>(k, cols), table_of<float>(k, k), table_of<float>(k, k),
                        table_of<int>(rows), table_of<std::uint32_t>(rows, 2),
                        table_of<float>(rows), table_of<float>(k, 4),
                        table_of<double>(k, cols), table_of<int>(rows), table_of<int>(rows)});
  // The statistics are never printed from R.
  const output_data out = ball_k_means_Ring(points, false, k, tol, max_iter, init, int_option);
  return make_result_list(data, point_matrix_to_matrix(out.centroids),
                          static_cast<int>(out.iterations),
                          static_cast<double>(out.distance_count), return_cluster);
}
