#include "binding/result_list.h"

#include <algorithm>
#include <vector>

#include "binding/unwind_guard.h"
#include "door/nearest_sums.h"

namespace quarvel {

Rcpp::NumericMatrix rows_to_matrix(const float_rows& table) {
  const std::size_t r = table.rows();
  if (r == 0) return Rcpp::NumericMatrix(0, 0);
  const std::size_t d = table.cols();
  Rcpp::NumericMatrix out(
      allocate_matrix_protected(REALSXP, static_cast<int>(r), static_cast<int>(d)));
  std::fill(out.begin(), out.end(), 0.0);
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < d; ++j) out(i, j) = static_cast<double>(table(i, j));
  return out;
}

Rcpp::List make_result_list(const Rcpp::NumericMatrix& data, const Rcpp::NumericMatrix& centroids,
                            int iterations, double distance_calculations, bool return_cluster) {
  Rcpp::List out = Rcpp::List::create(Rcpp::Named("centroids") = centroids,
                                      Rcpp::Named("iterations") = Rcpp::IntegerVector::create(iterations),
                                      Rcpp::Named("distance_calculations") =
                                          Rcpp::NumericVector::create(distance_calculations));
  if (!return_cluster) return out;

  if (!Rf_isMatrix(data)) throw Rcpp::not_a_matrix();
  const std::size_t n = static_cast<std::size_t>(data.nrow()), d = static_cast<std::size_t>(data.ncol());
  const std::size_t k = static_cast<std::size_t>(centroids.nrow());
  column_view points;
  points.n = n;
  for (std::size_t t = 0; t < d; ++t) points.columns.push_back(data.begin() + t * n);
  std::vector<double> rows(k * d);
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t t = 0; t < d; ++t) rows[j * d + t] = centroids(static_cast<int>(j), static_cast<int>(t));
  Rcpp::IntegerVector cluster(allocate_protected(INTSXP, static_cast<R_xlen_t>(n)));
  nearest_centres_double(points, rows.data(), k, cluster.begin(), 1, open_points::first_centre);
  for (int& c : cluster) ++c;
  out["cluster"] = cluster;
  return out;
}

}  // namespace quarvel
