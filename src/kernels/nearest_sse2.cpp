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

#undef QUARVEL_LANES_TARGET

namespace quarvel {
namespace kernels {
void nearest_sse2(const float* points, std::size_t n, std::size_t d, const float* blocks,
                  std::size_t k, int* chosen, float* best) {
  nearest_all(points, n, d, blocks, k, chosen, best);
}
void distances_sse2(const float* x, std::size_t d, const float* blocks, std::size_t from,
                      std::size_t to, float* out) {
  row_distances(x, d, blocks, from, to, out);
}
void gathered_sse2(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t to, float* out) {
  gathered_distances_all(points, index, n, d, blocks, to, out);
}
void gathered_nearest_sse2(const float* points, const std::uint32_t* index, std::size_t n,
                      std::size_t d, const float* blocks, std::size_t to, int* chosen,
                      const std::uint32_t* ids) {
  gathered_nearest_all(points, index, n, d, blocks, to, chosen, ids);
}
void squares_sse2(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t first, std::size_t last, float* out, std::size_t stride) {
  gathered_squares_all(points, index, n, d, blocks, first, last, out, stride);
}
void crossed_sse2(const float* const* x, const float* reach, const float* cut, std::size_t npoints, std::size_t d,
                   const float* blocks, std::size_t nblocks, unsigned* masks, float* dists) {
  crossed_all(x, reach, cut, npoints, d, blocks, nblocks, masks, dists);
}
}  // namespace kernels
}  // namespace quarvel
#endif
