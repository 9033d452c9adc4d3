#include "binding/result_list.h"

#include <algorithm>

#include "binding/unwind_guard.h"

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
  const R_xlen_t n = data.nrow();
  const R_xlen_t d = data.ncol();
  const R_xlen_t kc = centroids.nrow();
  const double* x = data.begin();
  const double* c = centroids.begin();
  Rcpp::IntegerVector cluster(allocate_protected(INTSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) {
    double best = R_PosInf;
    int index = 0;
    if (kc > 0) {
      for (R_xlen_t j = 0; j < kc; ++j) {
        double dist = 0.0;
        for (R_xlen_t t = 0; t < d; ++t) {
          const double diff = x[i + t * n] - c[j + t * kc];
          dist += diff * diff;
        }
        if (best > dist) {
          index = static_cast<int>(j);
          best = dist;
        }
      }
    }
    cluster[i] = index + 1;
  }
  out["cluster"] = cluster;
  return out;
}

}  // namespace quarvel
