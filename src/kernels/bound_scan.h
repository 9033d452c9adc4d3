// Inner loops of the bound-based searches that run over all k bounds or distances of a point
// and are worth four lanes at a time. Each lane does exactly what the scalar loop does (one subtraction,
// or one comparison), so the results are those of the plain loops, bit for bit.
#ifndef QUARVEL_KERNELS_BOUND_SCAN_H
#define QUARVEL_KERNELS_BOUND_SCAN_H

#include <cstddef>
#include <limits>

#include "kernels/centroid_blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel {

// l[c] -= m[c] for c in [0, k). l and m do not overlap.
inline void subtract_each(float* l, const float* m, std::size_t k) {
  std::size_t c = 0;
#if defined(__SSE2__)
  for (; c + 4 <= k; c += 4)
    _mm_storeu_ps(l + c, _mm_sub_ps(_mm_loadu_ps(l + c), _mm_loadu_ps(m + c)));
#endif
  for (; c < k; ++c) l[c] -= m[c];
}

// The first j in [from, k) that neither bound rules out: !(l[j] >= u) and !(half[j] >= u),
// so a NaN bound, as in the scalar test, rules nothing out. k when there is none.
inline std::size_t next_unpruned(const float* l, const float* half, float u, std::size_t from,
                                 std::size_t k) {
  std::size_t j = from;
#if defined(__SSE2__)
  const __m128 uu = _mm_set1_ps(u);
  for (; j + 4 <= k; j += 4) {
    // cmpnge is true where l >= u is false, unordered lanes included.
    const __m128 keep = _mm_and_ps(_mm_cmpnge_ps(_mm_loadu_ps(l + j), uu),
                                   _mm_cmpnge_ps(_mm_loadu_ps(half + j), uu));
    const int mask = _mm_movemask_ps(keep);
    if (mask != 0) return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; j < k; ++j)
    if (!(l[j] >= u) && !(half[j] >= u)) return j;
  return k;
}

// The first j in [from, k) with v[j] < u or v[j] < l: the first distance that could change
// either bound of a one-lower-bound search (offer_candidate does nothing with any other,
// NaN included). k when there is none.
inline std::size_t next_below(const float* v, float u, float l, std::size_t from, std::size_t k) {
  std::size_t j = from;
#if defined(__SSE2__)
  const __m128 uu = _mm_set1_ps(u), ll = _mm_set1_ps(l);
  for (; j + 4 <= k; j += 4) {
    const __m128 x = _mm_loadu_ps(v + j);
    const int mask = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(x, uu), _mm_cmplt_ps(x, ll)));
    if (mask != 0) return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; j < k; ++j)
    if (v[j] < u || v[j] < l) return j;
  return k;
}

// The first j in [from, to) with sq[j] < bound (NaN never is); to when there is none.
inline std::size_t next_square_below(const float* sq, float bound, std::size_t from, std::size_t to) {
  std::size_t j = from;
#if defined(__SSE2__)
  const __m128 bb = _mm_set1_ps(bound);
  for (; j + 4 <= to; j += 4) {
    const int mask = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(sq + j), bb));
    if (mask != 0) return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; j < to; ++j)
    if (sq[j] < bound) return j;
  return to;
}

// The two least values of v[0 .. width) but v[skip], NaN passed over (each infinity when
// there is none): second is the least of what remains once first is taken out, so two equal
// values give first == second.
inline void two_least(const float* v, std::size_t width, std::size_t skip, float& first, float& second) {
  const float inf = std::numeric_limits<float>::infinity();
  std::size_t j = 0;
  float a = inf, b = inf;
  auto take = [&](float x) {
    if (!(x < b)) return;  // NaN too
    if (x < a) {
      b = a;
      a = x;
    } else {
      b = x;
    }
  };
#if defined(__SSE2__)
  const __m128 ii = _mm_set1_ps(inf);
  __m128 m1 = ii, m2 = ii;
  for (; j + 4 <= width; j += 4) {
    __m128 x = _mm_loadu_ps(v + j);
    __m128 ord = _mm_cmpord_ps(x, x);
    if (skip - j < 4) {
      alignas(16) float keep[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      keep[skip - j] = std::numeric_limits<float>::quiet_NaN();
      const __m128 k = _mm_load_ps(keep);
      ord = _mm_and_ps(ord, _mm_cmpord_ps(k, k));
    }
    x = _mm_or_ps(_mm_and_ps(ord, x), _mm_andnot_ps(ord, ii));
    m2 = _mm_min_ps(m2, _mm_max_ps(m1, x));
    m1 = _mm_min_ps(m1, x);
  }
  float lanes[8];
  _mm_storeu_ps(lanes, m1);
  _mm_storeu_ps(lanes + 4, m2);
  for (float x : lanes) take(x);
#endif
  for (; j < width; ++j)
    if (j != skip) take(v[j]);
  first = a;
  second = b;
}

// l[c] := (l[c] - m[c]) * down - tau for c in [0, k): each lane does the scalar steps in the
// same order, one rounding each, so the bounds have the scalar loop's bits. The factors come
// as values: through a reference the compiler must assume a store to l can change them, and
// keeps the loop scalar.
inline void subtract_scaled_down(float* l, const float* m, std::size_t k, float down, float tau) {
  std::size_t c = 0;
#if defined(__SSE2__)
  const __m128 dk = _mm_set1_ps(down), tt = _mm_set1_ps(tau);
  for (; c + 4 <= k; c += 4) {
    const __m128 gap = _mm_sub_ps(_mm_loadu_ps(l + c), _mm_loadu_ps(m + c));
    _mm_storeu_ps(l + c, _mm_sub_ps(_mm_mul_ps(gap, dk), tt));
  }
#endif
  for (; c < k; ++c) l[c] = (l[c] - m[c]) * down - tau;
}

// The least of v[from .. to), NaN passed over; infinity when there is none.
inline float least_of(const float* v, std::size_t from, std::size_t to) {
  float least = std::numeric_limits<float>::infinity();
  std::size_t j = from;
#if defined(__SSE2__)
  if (to - from >= 8) {
    // minps(x, m) is x < m ? x : m, so a NaN lane keeps m.
    __m128 m0 = _mm_set1_ps(least), m1 = m0;
    for (; j + 8 <= to; j += 8) {
      m0 = _mm_min_ps(_mm_loadu_ps(v + j), m0);
      m1 = _mm_min_ps(_mm_loadu_ps(v + j + 4), m1);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_min_ps(m0, m1));
    for (float x : lanes) least = x < least ? x : least;
  }
#endif
  for (; j < to; ++j) least = v[j] < least ? v[j] : least;
  return least;
}

// How many of v[0 .. k) are <= r (NaN never is).
inline std::size_t count_at_most(const float* v, float r, std::size_t k) {
  std::size_t j = 0, n = 0;
#if defined(__SSE2__)
  const __m128 rr = _mm_set1_ps(r);
  for (; j + 4 <= k; j += 4)
    n += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(v + j), rr)))));
#endif
  for (; j < k; ++j) n += v[j] <= r ? 1 : 0;
  return n;
}

}  // namespace quarvel

#endif
