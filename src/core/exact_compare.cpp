#include "core/exact_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarvel {

namespace {

// A signed integer of any size: 32-bit limbs, least significant first, and a sign.
struct big {
  std::vector<std::uint32_t> limb;
  bool negative = false;

  bool zero() const { return limb.empty(); }
  void trim() {
    while (!limb.empty() && limb.back() == 0) limb.pop_back();
    if (limb.empty()) negative = false;
  }
};

// Compares magnitudes.
int compare_magnitude(const big& a, const big& b) {
  if (a.limb.size() != b.limb.size()) return a.limb.size() < b.limb.size() ? -1 : 1;
  for (std::size_t i = a.limb.size(); i-- > 0;)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

big add(const big& a, const big& b) {
  big out;
  if (a.negative == b.negative) {
    out.negative = a.negative;
    const std::size_t n = std::max(a.limb.size(), b.limb.size());
    out.limb.resize(n + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t s = carry + (i < a.limb.size() ? a.limb[i] : 0u) + (i < b.limb.size() ? b.limb[i] : 0u);
      out.limb[i] = static_cast<std::uint32_t>(s);
      carry = s >> 32;
    }
    out.limb[n] = static_cast<std::uint32_t>(carry);
  } else {
    const int c = compare_magnitude(a, b);
    if (c == 0) return out;
    const big& hi = c > 0 ? a : b;
    const big& lo = c > 0 ? b : a;
    out.negative = hi.negative;
    out.limb.resize(hi.limb.size(), 0);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < hi.limb.size(); ++i) {
      std::int64_t s = static_cast<std::int64_t>(hi.limb[i]) - (i < lo.limb.size() ? lo.limb[i] : 0u) - borrow;
      borrow = s < 0 ? 1 : 0;
      if (s < 0) s += std::int64_t{1} << 32;
      out.limb[i] = static_cast<std::uint32_t>(s);
    }
  }
  out.trim();
  return out;
}

big negate(big a) {
  if (!a.zero()) a.negative = !a.negative;
  return a;
}

big multiply(const big& a, const big& b) {
  big out;
  if (a.zero() || b.zero()) return out;
  out.limb.assign(a.limb.size() + b.limb.size(), 0);
  for (std::size_t i = 0; i < a.limb.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limb.size(); ++j) {
      const std::uint64_t t = static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + out.limb[i + j] + carry;
      out.limb[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    out.limb[i + b.limb.size()] = static_cast<std::uint32_t>(carry);
  }
  out.negative = a.negative != b.negative;
  out.trim();
  return out;
}

// A finite double's integer significand and the exponent of its lowest bit: v = m * 2^e.
void split(double v, std::uint64_t& m, int& e, bool& negative) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7ffu);
  m = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) {
    e = -1074;
  } else {
    m |= std::uint64_t{1} << 52;
    e = field - 1075;
  }
}

// v as an integer in units of 2^low (low at most v's lowest bit exponent).
big integer_of(double v, int low) {
  big out;
  std::uint64_t m;
  int e;
  bool negative;
  split(v, m, e, negative);
  if (m == 0) return out;
  const int shift = e - low;
  out.limb.assign(static_cast<std::size_t>(shift / 32) + 3, 0);
  const unsigned __int128 w = static_cast<unsigned __int128>(m) << (shift % 32);
  const std::size_t at = static_cast<std::size_t>(shift / 32);
  out.limb[at] = static_cast<std::uint32_t>(w);
  out.limb[at + 1] = static_cast<std::uint32_t>(w >> 32);
  out.limb[at + 2] = static_cast<std::uint32_t>(w >> 64);
  out.negative = negative;
  out.trim();
  return out;
}

int lowest_exponent(double v) {
  std::uint64_t m;
  int e;
  bool negative;
  split(v, m, e, negative);
  return m == 0 ? 1 << 20 : e;
}

}  // namespace

int compare_squared_distances_exactly(const double* x, std::size_t stride, const double* a,
                                      const double* b, std::size_t d) {
  int low = 1 << 20;
  for (std::size_t t = 0; t < d; ++t)
    low = std::min({low, lowest_exponent(x[t * stride]), lowest_exponent(a[t]), lowest_exponent(b[t])});
  if (low == 1 << 20) return 0;  // every value zero
  // The sum over t of (b - a)(2x - a - b), in units of 2^(2 low).
  big total;
  for (std::size_t t = 0; t < d; ++t) {
    const big X = integer_of(x[t * stride], low), A = integer_of(a[t], low), B = integer_of(b[t], low);
    const big u = add(B, negate(A));
    const big v = add(add(X, X), negate(add(A, B)));
    total = add(total, multiply(u, v));
  }
  if (total.zero()) return 0;
  return total.negative ? -1 : 1;
}

int compare_squared_distances(const double* x, std::size_t stride, const double* a, const double* b,
                              std::size_t d) {
  // Each square carries three roundings (the difference, the square, its addition to the
  // sum) and the sum d - 1: |fl(S) - S| <= (d + 2) u S / (1 - (d + 2) u) with u = 2^-53,
  // plus what underflow can lose (at most 2^-1075 an operation). (d + 3) 2^-53 covers the
  // relative part while d < 2^40.
  double sa = 0.0, sb = 0.0;
  for (std::size_t t = 0; t < d; ++t) {
    const double p = x[t * stride] - a[t], q = x[t * stride] - b[t];
    sa += p * p;
    sb += q * q;
  }
  if (std::isfinite(sa) && std::isfinite(sb)) {
    const double rel = static_cast<double>(d + 3) * 0x1p-53;
    const double bound = rel * (sa + sb) * (1 + 0x1p-20) + static_cast<double>(3 * d + 3) * 0x1p-1074;
    const double gap = sa - sb;  // one more rounding: |gap| itself is within u of the truth
    if (gap > bound * (1 + 0x1p-50) + gap * 0x1p-52) return 1;
    if (-gap > bound * (1 + 0x1p-50) - gap * 0x1p-52) return -1;
  }
  return compare_squared_distances_exactly(x, stride, a, b, d);
}

}  // namespace quarvel
