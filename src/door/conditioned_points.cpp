#include "door/conditioned_points.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/exact_door.h"
#include "core/parallel.h"

namespace quarvel {

namespace {

// The largest magnitude a conditioned value takes lies in [1, 2): squares of differences of
// d such values stay far below the float maximum, and the finest differences the data hold
// (2^-24 of the largest) square to about 2^-48, far above the smallest normal float.
int scale_for(double largest) {
  if (!(largest > 0.0)) return 0;
  return -std::ilogb(largest);
}

}  // namespace

conditioned_points condition_points(const point_view& view, int threads, bool condition) {
  const std::size_t n = view.n, d = view.d;
  conditioned_points out;
  out.offset.assign(d, 0.0);
  // Reading and rounding a value costs a fraction of a distance coordinate.
  const thread_team team = threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) / 8.0);
  // Column ranges: each column on one thread, so no thread count changes them.
  std::vector<double> lo(d, 0.0), hi(d, 0.0);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (std::size_t j = 0; j < (condition && n > 0 ? d : 0); ++j) {
    const double* col = view.values + j * n;
    double a = col[0], b = col[0];
    for (std::size_t i = 1; i < n; ++i) {
      a = std::min(a, col[i]);
      b = std::max(b, col[i]);
    }
    lo[j] = a;
    hi[j] = b;
  }
  double largest = 0.0;
  for (std::size_t j = 0; condition && j < d; ++j) {
    if (!std::isfinite(hi[j] - lo[j]))
      throw std::invalid_argument(
          "the data's range does not fit in double precision (values near +-1.8e308); rescale "
          "the data, e.g. with scale().");
    // The middle of the range, exact where lo + hi does not overflow.
    const double mid = lo[j] / 2 + hi[j] / 2;
    out.offset[j] = mid;
    largest = std::max({largest, std::fabs(hi[j] - mid), std::fabs(lo[j] - mid)});
  }
  out.scale = condition ? scale_for(largest) : 0;
  out.points = float_rows(static_cast<long long>(n), static_cast<long long>(d));
  const std::size_t blocks = (n + parallel_block - 1) / parallel_block;
  float_rows& rows = out.points;
  const int scale = out.scale;
  // A product by a power of two rounds once, as ldexp does, and costs no call; ldexp remains
  // for a scale whose power does not fit a double.
  const bool by_product = scale > -1000 && scale < 1000;
  const double factor = by_product ? std::ldexp(1.0, scale) : 1.0;
  const double* offset = out.offset.data();
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t end = std::min(n, (b + 1) * parallel_block);
    for (std::size_t i = b * parallel_block; i < end; ++i) {
      float* row = rows.row(i);
      if (!condition) {
        for (std::size_t j = 0; j < d; ++j) row[j] = static_cast<float>(view.values[i + j * n]);
        continue;
      }
      if (by_product) {
        for (std::size_t j = 0; j < d; ++j)
          row[j] = static_cast<float>((view.values[i + j * n] - offset[j]) * factor) + 0.0f;
      } else {
        for (std::size_t j = 0; j < d; ++j)
          row[j] = static_cast<float>(std::ldexp(view.values[i + j * n] - offset[j], scale)) + 0.0f;
      }
    }
  }
  out.layout = exact_layout::of(out.points, threads);
  std::vector<const double*> columns(d);
  for (std::size_t j = 0; j < d; ++j) columns[j] = view.values + j * n;
  out.data_layout = exact_layout::of(columns.data(), n, d, threads);
  return out;
}

float_rows conditioned_points::condition(const double* rows, std::size_t k) const {
  const std::size_t d = offset.size();
  float_rows out(static_cast<long long>(k), static_cast<long long>(d));
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j)
      out(c, j) = conditioned_value(rows[c * d + j], offset[j], scale);
  return out;
}

void conditioned_points::restore(const float_rows& rows, double* out) const {
  const std::size_t d = offset.size();
  for (std::size_t c = 0; c < rows.rows(); ++c)
    for (std::size_t j = 0; j < d; ++j)
      out[c * d + j] = std::ldexp(static_cast<double>(rows(c, j)), -scale) + offset[j];
}

}  // namespace quarvel
