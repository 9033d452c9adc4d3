// The blocked kernel with SSE2, the baseline of every x86-64 processor: a block of eight
// lanes is two registers of four.
#include "core/nearest_kernels.h"
#ifdef QUARVEL_SSE2_KERNEL
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/centroid_blocks.h"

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
  static bool any_less(v a, v b) {
    return _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(a.lo, b.lo), _mm_cmplt_ps(a.hi, b.hi))) != 0;
  }
  // Lanes at or past `used`, and NaN roots, become +inf, which is never below best, never
  // the smallest unless all are, and never equal to a finite smallest root.
  static int first_smallest_root(v sq, std::size_t used, float& best) {
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 count = _mm_set1_ps(static_cast<float>(used));
    const __m128 lo_index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 hi_index = _mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f);
    __m128 lo = _mm_sqrt_ps(sq.lo), hi = _mm_sqrt_ps(sq.hi);
    const __m128 lo_ok = _mm_and_ps(_mm_cmpord_ps(lo, lo), _mm_cmplt_ps(lo_index, count));
    const __m128 hi_ok = _mm_and_ps(_mm_cmpord_ps(hi, hi), _mm_cmplt_ps(hi_index, count));
    lo = _mm_or_ps(_mm_and_ps(lo_ok, lo), _mm_andnot_ps(lo_ok, inf));
    hi = _mm_or_ps(_mm_and_ps(hi_ok, hi), _mm_andnot_ps(hi_ok, inf));
    __m128 m = _mm_min_ps(lo, hi);
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    const float smallest = _mm_cvtss_f32(m);
    if (!(best > smallest)) return -1;
    best = smallest;
    const int mask = _mm_movemask_ps(_mm_cmpeq_ps(lo, m)) | (_mm_movemask_ps(_mm_cmpeq_ps(hi, m)) << 4);
    return __builtin_ctz(static_cast<unsigned>(mask));
  }
};

#include "core/nearest_kernel.inc"

}  // namespace

#undef QUARVEL_LANES_TARGET

namespace quarvel {
namespace kernels {
void nearest_sse2(const float* points, std::size_t n, std::size_t d, const float* blocks,
                  std::size_t k, int* chosen, float* best) {
  nearest_all(points, n, d, blocks, k, chosen, best);
}
}  // namespace kernels
}  // namespace quarvel
#endif
