#include "ball/ball_convert.h"

namespace quarvel {

point_matrix matrix_to_point_matrix(const Rcpp::NumericMatrix& data) {
  if (!Rf_isMatrix(data)) throw Rcpp::not_a_matrix();
  const Eigen::Index n = data.nrow(), d = data.ncol();
  point_matrix out(n, d);
  const double* src = data.begin();
  float* dst = out.data();
  // Both are column-major: element (i, j) sits at i + j * n in each.
  for (Eigen::Index e = 0; e < n * d; ++e) dst[e] = static_cast<float>(src[e]);
  return out;
}

Rcpp::NumericMatrix point_matrix_to_matrix(const point_matrix& m) {
  Rcpp::NumericMatrix out(static_cast<int>(m.rows()), static_cast<int>(m.cols()));
  const float* src = m.data();
  double* dst = out.begin();
  for (Eigen::Index e = 0; e < m.size(); ++e) dst[e] = static_cast<double>(src[e]);
  return out;
}

}  // namespace quarvel
