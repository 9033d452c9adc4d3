#include "ball/ball_convert.h"

namespace quarvel {

point_matrix point_matrix_from_view(const point_view& points) {
  const Eigen::Index n = static_cast<Eigen::Index>(points.n), d = static_cast<Eigen::Index>(points.d);
  point_matrix out(n, d);
  float* dst = out.data();
  // Both are column-major: element (i, j) sits at i + j * n in each.
  for (Eigen::Index e = 0; e < n * d; ++e) dst[e] = static_cast<float>(points.values[e]);
  return out;
}

point_matrix point_matrix_from_rows(const float_rows& rows) {
  point_matrix out(static_cast<Eigen::Index>(rows.rows()), static_cast<Eigen::Index>(rows.cols()));
  for (std::size_t i = 0; i < rows.rows(); ++i)
    for (std::size_t j = 0; j < rows.cols(); ++j)
      out(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows(i, j);
  return out;
}

float_rows rows_from_point_matrix(const point_matrix& m) {
  float_rows out(m.rows(), m.cols());
  for (Eigen::Index i = 0; i < m.rows(); ++i)
    for (Eigen::Index j = 0; j < m.cols(); ++j)
      out(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = m(i, j);
  return out;
}

}  // namespace quarvel
