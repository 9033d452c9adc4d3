#include "door/conditioned_points.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

namespace {

// The rows of thread t's share of n, in whole blocks, so that no two threads write into one
// cache line of a float table.
std::size_t share_start(int t, int threads, std::size_t n) {
  const std::size_t blocks = (n + parallel_block - 1) / parallel_block;
  return std::min(n, blocks * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads) * parallel_block);
}

}  // namespace

column_ranges ranges_of(const point_view& view, int threads) {
  const std::size_t n = view.n, d = view.d;
  column_ranges out;
  out.lo.assign(d, 0.0);
  out.hi.assign(d, 0.0);
  if (n == 0) return out;
  // Priced by what a value costs on one thread, about 1 ns (2 units) to read and test: at a
  // fraction of a unit the pass stayed on one thread from a cold pool at a million rows.
  const thread_team team = threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) * 2.0);
  const int t_count = team_size(team);
  std::vector<double> lo(static_cast<std::size_t>(t_count) * d), hi(lo.size());
  std::vector<unsigned char> nan(static_cast<std::size_t>(t_count), 0), infinite(nan.size(), 0);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (int t = 0; t < t_count; ++t) {
    const std::size_t from = share_start(t, t_count, n), to = share_start(t + 1, t_count, n);
    bool has_nan = false, has_infinite = false;
    for (std::size_t j = 0; j < d; ++j) {
      const double* col = view.values + j * n;
      double a = std::numeric_limits<double>::infinity(), b = -a;
      bool odd = false;  // NaN or infinite
      for (std::size_t i = from; i < to; ++i) {
        const double v = col[i];
        odd = odd || !(std::fabs(v) < std::numeric_limits<double>::infinity());
        a = v < a ? v : a;
        b = v > b ? v : b;
      }
      if (odd)
        for (std::size_t i = from; i < to; ++i) {
          has_nan = has_nan || col[i] != col[i];
          has_infinite = has_infinite || std::fabs(col[i]) == std::numeric_limits<double>::infinity();
        }
      lo[static_cast<std::size_t>(t) * d + j] = a;
      hi[static_cast<std::size_t>(t) * d + j] = b;
    }
    nan[static_cast<std::size_t>(t)] = has_nan;
    infinite[static_cast<std::size_t>(t)] = has_infinite;
  }
  for (std::size_t j = 0; j < d; ++j) {
    double a = std::numeric_limits<double>::infinity(), b = -a;
    for (int t = 0; t < t_count; ++t) {
      a = std::min(a, lo[static_cast<std::size_t>(t) * d + j]);
      b = std::max(b, hi[static_cast<std::size_t>(t) * d + j]);
    }
    // -0 and +0 compare equal: which a share met first must not matter.
    out.lo[j] = a + 0.0;
    out.hi[j] = b + 0.0;
  }
  for (int t = 0; t < t_count; ++t) {
    out.nan = out.nan || nan[static_cast<std::size_t>(t)];
    out.infinite = out.infinite || infinite[static_cast<std::size_t>(t)];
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
                                    bool condition, const std::function<void()>* side, double side_work) {
  const std::size_t n = view.n, d = view.d;
  if (by.offset.size() != d) throw std::invalid_argument("the conditioning has another number of columns than the data.");
  conditioned_points out;
  out.offset = by.offset;
  out.scale = by.scale;
  // Priced by what a value costs on one thread, measured: about 6 ns (12 work units) at
  // 1,000,000 x 8, most of it the first touch of the float table (page faults, each clearing
  // its page) and the writes, not the rounding. At 1/8 of a unit it stayed on one thread
  // from a cold pool at a million rows (50 ms at any thread count).
  const thread_team team =
      threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) * 8.0 + side_work);
  const int t_count = team_size(team);
  // The side job takes the last thread of a team; the rows go to the others.
  const int sharers = side != nullptr && t_count > 1 ? t_count - 1 : t_count;
  // Every value is written below, each row by the thread that will read it first.
  out.points = float_rows(static_cast<long long>(n), static_cast<long long>(d), unset_values);
  float_rows& rows = out.points;
  const int scale = out.scale;
  // A product by a power of two rounds once, as ldexp does, and costs no call; ldexp remains
  // for a scale whose power does not fit a double.
  const bool by_product = scale > -1000 && scale < 1000;
  const double factor = by_product ? std::ldexp(1.0, scale) : 1.0;
  const double* offset = out.offset.data();
  // Per thread and column, the lowest and highest exponent positions of the doubles and of
  // their floats: the words of both exact layouts, gathered in the same pass.
  const std::size_t slots = static_cast<std::size_t>(t_count) * d;
  std::vector<int> data_lo(slots, 2045), data_hi(slots, -1), float_lo(slots, 2045), float_hi(slots, -1);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (int t = 0; t < t_count; ++t) {
    if (t == sharers) {
      (*side)();
      continue;
    }
    const std::size_t from = share_start(t, sharers, n), to = share_start(t + 1, sharers, n);
    int* dl = data_lo.data() + static_cast<std::size_t>(t) * d;
    int* dh = data_hi.data() + static_cast<std::size_t>(t) * d;
    int* fl = float_lo.data() + static_cast<std::size_t>(t) * d;
    int* fh = float_hi.data() + static_cast<std::size_t>(t) * d;
    for (std::size_t i0 = from; i0 < to; i0 += parallel_block) {
      const std::size_t end = std::min(to, i0 + parallel_block);
      for (std::size_t j = 0; j < d; ++j) {
        const double* col = view.values + j * n;
        int a = dl[j], b = dh[j], fa = fl[j], fb = fh[j];
        for (std::size_t i = i0; i < end; ++i) {
          const double v = col[i];
          float f;
          if (!condition) f = static_cast<float>(v);
          else if (by_product) f = static_cast<float>((v - offset[j]) * factor) + 0.0f;
          else f = static_cast<float>(std::ldexp(v - offset[j], scale)) + 0.0f;
          rows.row(i)[j] = f;
          const int p = exact_position(v), q = exact_position(static_cast<double>(f));
          a = std::min(a, p < 0 ? 2045 : p);
          b = std::max(b, p);
          fa = std::min(fa, q < 0 ? 2045 : q);
          fb = std::max(fb, q);
        }
        dl[j] = a;
        dh[j] = b;
        fl[j] = fa;
        fh[j] = fb;
      }
    }
  }
  if (side != nullptr && sharers == t_count) (*side)();
  std::vector<int> lo(d, 2045), hi(d, -1), flo(d, 2045), fhi(d, -1);
  for (std::size_t s = 0; s < slots; ++s) {
    const std::size_t j = s % d;
    lo[j] = std::min(lo[j], data_lo[s]);
    hi[j] = std::max(hi[j], data_hi[s]);
    flo[j] = std::min(flo[j], float_lo[s]);
    fhi[j] = std::max(fhi[j], float_hi[s]);
  }
  out.layout = exact_layout::of_positions(flo, fhi);
  out.data_layout = exact_layout::of_positions(lo, hi);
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
