#include "ball/ball_convert.h"

#include <cstdint>

#include "core/parallel.h"

namespace quarvel {

point_matrix point_matrix_from_view(const point_view& points) {
  const Eigen::Index n = static_cast<Eigen::Index>(points.n), d = static_cast<Eigen::Index>(points.d);
  point_matrix out(n, d);
  float* dst = out.data();
  // Both are column-major: element (i, j) sits at i + j * n in each.
  for (Eigen::Index e = 0; e < n * d; ++e) dst[e] = static_cast<float>(points.values[e]);
  return out;
}

point_matrix point_matrix_from_rows(const float_rows& rows, int threads) {
  const std::size_t n = rows.rows(), d = rows.cols();
  point_matrix out(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(d));
  // A fresh table: its first touch is a page fault every 4 KiB, some 15 ns a value here, far
  // above the copy itself (about 30 units of distance work).
  const thread_team team = threads_for_work(threads, 30.0 * static_cast<double>(n) * static_cast<double>(d));
  const std::int64_t blocks = static_cast<std::int64_t>((n + parallel_block - 1) / parallel_block);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (std::int64_t b = 0; b < blocks; ++b) {
    const std::size_t first = static_cast<std::size_t>(b) * parallel_block;
    const std::size_t last = first + parallel_block < n ? first + parallel_block : n;
    for (std::size_t j = 0; j < d; ++j)
      for (std::size_t i = first; i < last; ++i)
        out(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows(i, j);
  }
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
