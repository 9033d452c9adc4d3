// The registered Ball k-means routine: R's matrix in, the result list out.
#include "ball/ball_convert.h"
#include "ball/ball_ring.h"
#include "ball/ball_seeding.h"
#include "binding/result_list.h"
#include "binding/routines.h"
#include "core/rng_scope.h"

using namespace quarvel;

Rcpp::List cpp_ball_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter,
                           std::string init, int int_option, bool return_cluster) {
  driver_rng_scope rng;
  const point_matrix points = matrix_to_point_matrix(data);
  check_ball_run_shape(static_cast<std::size_t>(points.rows()), k);
  // The statistics are never printed from R.
  const output_data out = ball_k_means_Ring(points, false, k, tol, max_iter, init, int_option);
  return make_result_list(data, point_matrix_to_matrix(out.centroids),
                          static_cast<int>(out.iterations),
                          static_cast<double>(out.distance_count), return_cluster);
}
