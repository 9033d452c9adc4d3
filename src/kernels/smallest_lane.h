// The smallest of the eight floats of an AVX register, by pairwise minima: the reduction of
// the AVX2 and the AVX-512 kernels. min_ps(a, b) is a < b ? a : b, so the order of the
// minima is the kernels' own and a NaN lane is passed over as they pass it.
#ifndef QUARVEL_KERNELS_SMALLEST_LANE_H
#define QUARVEL_KERNELS_SMALLEST_LANE_H

#include <immintrin.h>

namespace {

// AVX2 only: inlined into the AVX-512 kernels too, whose target includes it.
__attribute__((target("avx2"))) inline float smallest_lane(__m256 a) {
  __m256 m = _mm256_min_ps(a, _mm256_permute2f128_ps(a, a, 1));
  m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_cvtss_f32(m);
}

}  // namespace

#endif
