// Test entry points of the tolva building blocks: find_neighbors and the reassignment pass on
// centroids, radii and labels chosen by the test, with every table they write returned.
#include <Rcpp.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "algorithms/find_neighbors.h"
#include "algorithms/tolva.h"
#include "binding/result_list.h"
#include "binding/test/test_routines.h"
#include "binding/r_tables.h"

using namespace quarvel;

namespace {

float_rows stats_table(SEXP stats_sexp, std::size_t k) {
  Rcpp::NumericMatrix stats(stats_sexp);
  if (static_cast<std::size_t>(stats.nrow()) != k || stats.ncol() != 3)
    throw std::invalid_argument("`stats` must be a k x 3 matrix (count, radius, neighbours)");
  return matrix_to_rows(stats);
}

// A k x k x d R array of a pair table, [j + 1, l + 1, m + 1] = entry [j][l][m].
Rcpp::NumericVector pair_array(const pair_table<float>& table) {
  const std::size_t k = table.clusters(), d = table.cols();
  Rcpp::NumericVector out(k * k * d);
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t l = 0; l < k; ++l)
      for (std::size_t m = 0; m < d; ++m) out[j + k * l + k * k * m] = table.at(j, l)[m];
  out.attr("dim") = Rcpp::IntegerVector::create(static_cast<int>(k), static_cast<int>(k),
                                                static_cast<int>(d));
  return out;
}

Rcpp::List neighbor_list(const tolva_tables& t) {
  Rcpp::List out(t.neighbor_lists.size());
  for (std::size_t j = 0; j < t.neighbor_lists.size(); ++j)
    out[j] = Rcpp::IntegerVector(t.neighbor_lists[j].begin(), t.neighbor_lists[j].end());
  return out;
}

}  // namespace

extern "C" SEXP quarvel_test_find_neighbors(SEXP centroids_sexp, SEXP stats_sexp) {
  BEGIN_RCPP
  const float_rows centroids = matrix_to_rows(Rcpp::NumericMatrix(centroids_sexp));
  const std::size_t k = centroids.rows(), d = centroids.cols();
  float_rows stats = stats_table(stats_sexp, k);
  tolva_tables t(static_cast<long long>(k), static_cast<long long>(d));
  // Stale contents that find_neighbors must replace (lists) or leave alone (non-neighbour
  // pairs of the midpoint and direction tables).
  for (auto& list : t.neighbor_lists) list.assign(1, 42);
  const std::size_t cells = k * k * d;
  for (std::size_t i = 0; i < cells; ++i) {
    t.midpoints.data()[i] = NAN;
    t.bisector_dirs.data()[i] = NAN;
  }
  distance_counter count = 0;
  find_neighbors<float, int>(centroids, t.half_dist, t.nearest_half_dist, stats, t.neighbor_lists,
                             t.midpoints, t.bisector_dirs, count, t.pair_blocks);
  return Rcpp::List::create(
      Rcpp::Named("neighbors") = neighbor_list(t),
      Rcpp::Named("half_dist") = rows_to_matrix(t.half_dist),
      Rcpp::Named("nearest_half_dist") =
          Rcpp::NumericVector(t.nearest_half_dist.begin(), t.nearest_half_dist.end()),
      Rcpp::Named("stats") = rows_to_matrix(stats),
      Rcpp::Named("midpoints") = pair_array(t.midpoints),
      Rcpp::Named("bisector_dirs") = pair_array(t.bisector_dirs),
      Rcpp::Named("distance_calculations") = static_cast<double>(count));
  END_RCPP
}

extern "C" SEXP quarvel_test_tolva_pass(SEXP points_sexp, SEXP centroids_sexp, SEXP labels_sexp,
                                         SEXP stats_sexp) {
  BEGIN_RCPP
  const float_rows points = matrix_to_rows(Rcpp::NumericMatrix(points_sexp));
  const float_rows centroids = matrix_to_rows(Rcpp::NumericMatrix(centroids_sexp));
  const std::size_t k = centroids.rows(), d = centroids.cols();
  if (points.cols() != d) throw std::invalid_argument("`points` and `centroids` differ in columns");
  Rcpp::IntegerVector labels_in(labels_sexp);
  if (static_cast<std::size_t>(labels_in.size()) != points.rows())
    throw std::invalid_argument("one label per point is needed");
  labels_t labels(labels_in.begin(), labels_in.end());
  for (int a : labels)
    if (a < 0 || static_cast<std::size_t>(a) >= k)
      throw std::invalid_argument("labels must lie in 0 .. k - 1");
  float_rows stats = stats_table(stats_sexp, k);
  tolva_tables t(static_cast<long long>(k), static_cast<long long>(d));
  distance_counter count = 0;
  find_neighbors<float, int>(centroids, t.half_dist, t.nearest_half_dist, stats, t.neighbor_lists,
                             t.midpoints, t.bisector_dirs, count, t.pair_blocks);
  tolva_pass_scratch scratch(points.rows(), static_cast<long long>(k), static_cast<long long>(d));
  tolva_pass(points, centroids, t, labels, stats, count, scratch);
  return Rcpp::List::create(Rcpp::Named("labels") = Rcpp::IntegerVector(labels.begin(), labels.end()),
                            Rcpp::Named("stats") = rows_to_matrix(stats),
                            Rcpp::Named("neighbors") = neighbor_list(t),
                            Rcpp::Named("distance_calculations") = static_cast<double>(count));
  END_RCPP
}
