#include "door/chained_total.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/parallel.h"

namespace quarvel {

namespace {

// The chain's term, written as the plain chain writes it.
inline double square_term(const double* column, double m, std::size_t i) {
  const double e = column[i] - m;
  const double sq = e * e;
  return sq;
}

// A block of terms: rows [from, to) of one column.
struct term_block {
  std::size_t column, from, to;
  double estimate;           // the terms' sum in double
  int binade;                // e of the binade the running sum was foretold to start in
  bool foretold;             // binade was foretold (the sum before the block is positive)
  // The terms rounded to multiples of g = 2^(binade - p + 1), summed, for a running sum
  // that enters the block an even (units[0]) or odd (units[1]) multiple of g: a tie goes to
  // the even sum.
  unsigned __int128 units[2];
  bool rounded;              // units hold: every term finite and below 2^(binade + 1)
};

// t (>= 0, finite) as a count of units 2^lg, rounded to nearest; on a tie (t an odd
// multiple of half a unit), the count below and true. The caller has checked
// t < 2^(lg + p), so the count stays below 2^p.
inline bool units_of(double t, int lg, unsigned __int128& out) {
  std::uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ffu);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int low;  // t = m * 2^low
  if (biased == 0) {
    low = -1074;
  } else {
    m |= std::uint64_t{1} << 52;
    low = biased - 1075;
  }
  const int shift = lg - low;
  if (m == 0 || shift > 63) {  // zero, or below half a unit (m < 2^53 <= 2^(shift - 1))
    out = 0;
    return false;
  }
  if (shift <= 0) {
    out = static_cast<unsigned __int128>(m) << (-shift);
    return false;
  }
  const std::uint64_t q = m >> shift, rest = m & ((std::uint64_t{1} << shift) - 1),
                      half = std::uint64_t{1} << (shift - 1);
  out = q + (rest > half ? 1u : 0u);
  return rest == half;
}

// Whether an addition keeps Acc's every digit: 1 + 2^(1 - p) is exact in that format.
template <typename Acc>
bool rounds_to_digits() {
  volatile Acc one = 1;
  volatile Acc last = std::ldexp(static_cast<Acc>(1), 1 - std::numeric_limits<Acc>::digits);
  const Acc sum = one + last;
  return sum != one;
}

}  // namespace

template <typename Acc>
Acc chained_sum(const column_view& points, const double* mean, int threads) {
  const int p = std::numeric_limits<Acc>::digits;
  const std::size_t n = points.n, d = points.d();
  const double values = static_cast<double>(n) * static_cast<double>(d);
  // About a nanosecond a term in each threaded pass.
  const thread_team team = threads_for_work(threads, 2.0 * values);
  const int t_count = team_size(team);
  Acc s = 0;
  // The chain itself where it cannot be shared, or where the arithmetic is not one whose
  // rounding the units above describe (a format of more than 64 bits, or an x87 unit set to
  // round long doubles to fewer bits than they hold).
  const bool binary = std::numeric_limits<Acc>::radix == 2 && std::numeric_limits<Acc>::is_iec559 && p <= 64 &&
                      rounds_to_digits<Acc>();
  if (t_count == 1 || !binary || n == 0) {
    for (std::size_t t = 0; t < d; ++t)
      for (std::size_t i = 0; i < n; ++i) s += square_term(points.columns[t], mean[t], i);
    return s;
  }
  // Many blocks per thread, so that the few the chain must take term by term stay short.
  const std::size_t size = std::max<std::size_t>(
      64, std::min<std::size_t>(8192, static_cast<std::size_t>(values) / (16 * static_cast<std::size_t>(t_count))));
  std::vector<term_block> blocks;
  for (std::size_t t = 0; t < d; ++t)
    for (std::size_t from = 0; from < n; from += size)
      blocks.push_back(term_block{t, from, std::min(n, from + size), 0.0, 0, false, {0, 0}, false});
  const std::size_t count = blocks.size();
#pragma omp parallel for schedule(dynamic, 4) num_threads(team_size(team))
  for (std::size_t b = 0; b < count; ++b) {
    term_block& k = blocks[b];
    double sum = 0.0;
    for (std::size_t i = k.from; i < k.to; ++i) sum += square_term(points.columns[k.column], mean[k.column], i);
    k.estimate = sum;
  }
  // Each block's foretold binade: that of the estimated sum before it (terms >= 0, so the
  // estimate is off by a relative 2^-40 or so; a wrong foresight only costs the chain).
  double before = 0.0;
  for (term_block& k : blocks) {
    if (before >= DBL_MIN && before <= DBL_MAX) {
      k.foretold = true;
      k.binade = std::ilogb(before);
    }
    before += k.estimate;
  }
#pragma omp parallel for schedule(dynamic, 4) num_threads(team_size(team))
  for (std::size_t b = 0; b < count; ++b) {
    term_block& k = blocks[b];
    if (!k.foretold) continue;
    const int lg = k.binade - p + 1;
    const double above = std::ldexp(1.0, k.binade + 1);  // +Inf past double's range
    unsigned __int128 even = 0, odd = 0;
    bool rounded = true;
    for (std::size_t i = k.from; i < k.to && rounded; ++i) {
      const double term = square_term(points.columns[k.column], mean[k.column], i);
      rounded = term < above;
      unsigned __int128 u = 0;
      const bool tie = rounded && units_of(term, lg, u);
      // On a tie u is the count below; the sum takes u + 1 where u would leave it odd.
      even += u + (tie ? static_cast<unsigned>((even + u) & 1u) : 0u);
      odd += u + (tie ? static_cast<unsigned>((odd + 1u + u) & 1u) : 0u);
    }
    k.units[0] = even;
    k.units[1] = odd;
    k.rounded = rounded;
  }
  const unsigned __int128 whole = static_cast<unsigned __int128>(1) << p;
  for (const term_block& k : blocks) {
    bool taken = false;
    if (k.rounded && s >= std::numeric_limits<Acc>::min() && s <= std::numeric_limits<Acc>::max()) {
      int e;
      std::frexp(s, &e);
      --e;  // s in [2^e, 2^(e + 1))
      // s / g, an integer below 2^p: its last bit picks the block's sum.
      const Acc in_units = std::ldexp(s, p - 1 - e);
      const unsigned __int128 units = k.units[static_cast<unsigned long long>(in_units) & 1u];
      if (e == k.binade && units < whole) {
        // Units of g left below 2^(e + 1), and the block's: integers below 2^p, exact in Acc,
        // as are their products with g and the sum below 2^(e + 1).
        const Acc left = std::ldexp(std::ldexp(static_cast<Acc>(1), e + 1) - s, p - 1 - e);
        const Acc add = static_cast<Acc>(units);
        if (add < left) {
          s += std::ldexp(add, e - p + 1);
          taken = true;
        }
      }
    }
    if (!taken)
      for (std::size_t i = k.from; i < k.to; ++i) s += square_term(points.columns[k.column], mean[k.column], i);
  }
  return s;
}

template double chained_sum<double>(const column_view&, const double*, int);
template long double chained_sum<long double>(const column_view&, const double*, int);

double chained_total(const column_view& points, const double* mean, bool wide, int threads) {
  return wide ? sum_to_double(chained_sum<long double>(points, mean, threads))
              : sum_to_double(chained_sum<double>(points, mean, threads));
}

}  // namespace quarvel
