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

column_ranges ranges_of(const point_view& view, int threads) {
  const std::size_t n = view.n, d = view.d;
  column_ranges out;
  out.lo.assign(d, 0.0);
  out.hi.assign(d, 0.0);
  // Reading a value costs a fraction of a distance coordinate.
  const thread_team team = threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) / 8.0);
  // Each column on one thread, so no thread count changes them.
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (std::size_t j = 0; j < (n > 0 ? d : 0); ++j) {
    const double* col = view.values + j * n;
    double a = col[0], b = col[0];
    for (std::size_t i = 1; i < n; ++i) {
      a = std::min(a, col[i]);
      b = std::max(b, col[i]);
    }
    out.lo[j] = a;
    out.hi[j] = b;
  }
  return out;
}

conditioning conditioning_for(const column_ranges& ranges) {
  const std::size_t d = ranges.lo.size();
  conditioning out;
  out.offset.assign(d, 0.0);
  double largest = 0.0;
  for (std::size_t j = 0; j < d; ++j) {
    const double lo = ranges.lo[j], hi = ranges.hi[j];
    if (!std::isfinite(hi - lo))
      throw std::invalid_argument(
          "the data's range does not fit in double precision (values near +-1.8e308); rescale "
          "the data, e.g. with scale().");
    // The middle of the range, exact where lo + hi does not overflow.
    const double mid = lo / 2 + hi / 2;
    out.offset[j] = mid;
    largest = std::max({largest, std::fabs(hi - mid), std::fabs(lo - mid)});
  }
  out.scale = scale_for(largest);
  return out;
}

conditioned_points condition_points(const point_view& view, int threads, bool condition) {
  if (!condition) {
    conditioning none;
    none.offset.assign(view.d, 0.0);
    return condition_points(view, none, threads, false);
  }
  return condition_points(view, conditioning_for(ranges_of(view, threads)), threads);
}

conditioned_points condition_points(const point_view& view, const conditioning& by, int threads,
                                    bool condition) {
  const std::size_t n = view.n, d = view.d;
  if (by.offset.size() != d) throw std::invalid_argument("the conditioning has another number of columns than the data.");
  conditioned_points out;
  out.offset = by.offset;
  out.scale = by.scale;
  // Reading and rounding a value costs a fraction of a distance coordinate.
  const thread_team team = threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) / 8.0);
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
