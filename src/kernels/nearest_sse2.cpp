// The blocked kernel with SSE2, the baseline of every x86-64 processor: a block of eight
// lanes is two registers of four.
#include "kernels/nearest_kernels.h"
#ifdef QUARVEL_SSE2_KERNEL
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernels/bisector_blocks.h"
#include "kernels/centroid_blocks.h"

#define QUARVEL_LANES_TARGET

namespace {

struct lanes {
  static const int tile = 2;
  struct v {
    __m128 lo, hi;
  };
  static v zero() { return {_mm_setzero_ps(), _mm_setzero_ps()}; }
  static v load(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
  static v set1(float a) { return {_mm_set1_ps(a), _mm_set1_ps(a)}; }
  static v sub(v a, v b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
  static v mul(v a, v b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
  static v add(v a, v b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
  static v root(v a) { return {_mm_sqrt_ps(a.lo), _mm_sqrt_ps(a.hi)}; }
  static unsigned equal(v a, v b) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(a.lo, b.lo)) |
                                 (_mm_movemask_ps(_mm_cmpeq_ps(a.hi, b.hi)) << 4));
  }
  // max_ps(m, a) is m > a ? m : a: a NaN in a stays.
  static v upper(v a, v m) { return {_mm_max_ps(m.lo, a.lo), _mm_max_ps(m.hi, a.hi)}; }
  static v keep_min(v a, v m) { return {_mm_min_ps(a.lo, m.lo), _mm_min_ps(a.hi, m.hi)}; }
  static float smallest(v a) {
    __m128 m = _mm_min_ps(a.lo, a.hi);
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(m);
  }
  static unsigned below(v a, v b) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(a.lo, b.lo)) |
                                 (_mm_movemask_ps(_mm_cmplt_ps(a.hi, b.hi)) << 4));
  }
  static void store(float* p, v a) {
    _mm_storeu_ps(p, a.lo);
    _mm_storeu_ps(p + 4, a.hi);
  }
};

#include "kernels/nearest_kernel.inc"
#include "kernels/bisector_kernel.inc"
#include "kernels/squares_kernel.inc"

}  // namespace

#define QUARVEL_KERNEL_SET sse2
#include "kernels/kernel_set.inc"
#undef QUARVEL_KERNEL_SET
#undef QUARVEL_LANES_TARGET

#endif
