#include "core/centroid_blocks.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/nearest_kernels.h"

namespace quarvel {

void centroid_blocks::load(const float_rows& centroids) {
  const std::size_t k = centroids.rows(), d = centroids.cols(), w = centroid_block_width;
  const std::size_t nblocks = (k + w - 1) / w;
  rows_ = k;
  cols_ = d;
  // assign() reuses the storage when the size is unchanged: no allocation from the second
  // load on.
  values_.assign(checked_table_size(static_cast<long long>(nblocks * w), static_cast<long long>(d)),
                 std::numeric_limits<float>::quiet_NaN());
  for (std::size_t j = 0; j < k; ++j) {
    const float* c = centroids.row(j);
    float* lane = values_.data() + (j / w) * d * w + j % w;
    for (std::size_t t = 0; t < d; ++t) lane[t * w] = c[t];
  }
}

namespace {
nearest_kernel pick_kernel() {
#ifdef QUARVEL_AVX2_KERNEL
  if (kernels::have_avx2()) return kernels::nearest_avx2;
#endif
#ifdef QUARVEL_SSE2_KERNEL
  return kernels::nearest_sse2;
#else
  return kernels::nearest_portable;
#endif
}

// Chosen once, from what the processor offers; every choice gives the same bits.
nearest_kernel fastest_kernel() {
  static const nearest_kernel kernel = pick_kernel();
  return kernel;
}
}  // namespace

nearest_kernel find_nearest_kernel(const char* name) {
  if (std::strcmp(name, "portable") == 0) return kernels::nearest_portable;
#ifdef QUARVEL_SSE2_KERNEL
  if (std::strcmp(name, "sse2") == 0) return kernels::nearest_sse2;
#endif
#ifdef QUARVEL_AVX2_KERNEL
  if (std::strcmp(name, "avx2") == 0 && kernels::have_avx2()) return kernels::nearest_avx2;
#endif
  return nullptr;
}

const char* default_nearest_kernel() {
  const nearest_kernel kernel = fastest_kernel();
#ifdef QUARVEL_AVX2_KERNEL
  if (kernel == kernels::nearest_avx2) return "avx2";
#endif
#ifdef QUARVEL_SSE2_KERNEL
  if (kernel == kernels::nearest_sse2) return "sse2";
#endif
  return "portable";
}

void nearest_centroids(const float* points, std::size_t n, const centroid_blocks& blocks,
                       int* chosen, float* best) {
  fastest_kernel()(points, n, blocks.cols(), blocks.data(), blocks.rows(), chosen, best);
}

int nearest_centroid(const float* x, const centroid_blocks& blocks, int chosen, float& best,
                     distance_counter& count) {
  fastest_kernel()(x, 1, blocks.cols(), blocks.data(), blocks.rows(), &chosen, &best);
  count += blocks.rows();
  return chosen;
}

}  // namespace quarvel
