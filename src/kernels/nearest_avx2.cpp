// The blocked kernel with AVX2: a block of eight lanes is one register. Compiled for AVX2
// through function attributes only, and called only after the processor has been found to
// have it (find_block_kernels). No fused multiply-add: the attribute does not enable FMA,
// and the package is compiled with -ffp-contract=off besides.
#include "kernels/nearest_kernels.h"
#ifdef QUARVEL_AVX2_KERNEL
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernels/bisector_blocks.h"
#include "kernels/centroid_blocks.h"

#define QUARVEL_LANES_TARGET __attribute__((target("avx2")))

namespace {

struct lanes {
  static const int tile = 4;
  typedef __m256 v;
  QUARVEL_LANES_TARGET static v zero() { return _mm256_setzero_ps(); }
  QUARVEL_LANES_TARGET static v load(const float* p) { return _mm256_loadu_ps(p); }
  QUARVEL_LANES_TARGET static v set1(float a) { return _mm256_set1_ps(a); }
  QUARVEL_LANES_TARGET static v sub(v a, v b) { return _mm256_sub_ps(a, b); }
  QUARVEL_LANES_TARGET static v mul(v a, v b) { return _mm256_mul_ps(a, b); }
  QUARVEL_LANES_TARGET static v add(v a, v b) { return _mm256_add_ps(a, b); }
  QUARVEL_LANES_TARGET static v root(v a) { return _mm256_sqrt_ps(a); }
  QUARVEL_LANES_TARGET static unsigned equal(v a, v b) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_EQ_OQ)));
  }
  // max_ps(m, a) is m > a ? m : a: a NaN in a stays.
  QUARVEL_LANES_TARGET static v upper(v a, v m) { return _mm256_max_ps(m, a); }
  // min_ps(a, m) is a < m ? a : m, lane by lane.
  QUARVEL_LANES_TARGET static v keep_min(v a, v m) { return _mm256_min_ps(a, m); }
  QUARVEL_LANES_TARGET static float smallest(v a) {
    __m256 m = _mm256_min_ps(a, _mm256_permute2f128_ps(a, a, 1));
    m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_cvtss_f32(m);
  }
  QUARVEL_LANES_TARGET static unsigned below(v a, v b) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LT_OQ)));
  }
  QUARVEL_LANES_TARGET static void store(float* p, v a) { _mm256_storeu_ps(p, a); }
};

#include "kernels/nearest_kernel.inc"
#include "kernels/bisector_kernel.inc"
#include "kernels/squares_kernel.inc"

}  // namespace

#define QUARVEL_KERNEL_SET avx2
#include "kernels/kernel_set.inc"
#undef QUARVEL_KERNEL_SET
#undef QUARVEL_LANES_TARGET

namespace quarvel {
namespace kernels {
bool have_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
}  // namespace kernels
}  // namespace quarvel
#endif
