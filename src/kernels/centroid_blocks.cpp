#include "kernels/centroid_blocks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kernels/nearest_kernels.h"

namespace quarvel {

void centroid_blocks::load(const float* rows, std::size_t k, std::size_t d) {
  const std::size_t w = centroid_block_width;
  const std::size_t nblocks = (k + w - 1) / w;
  rows_ = k;
  cols_ = d;
  // assign() reuses the storage when the size is unchanged: no allocation from the second
  // load on.
  values_.assign(nblocks * w * d, std::numeric_limits<float>::quiet_NaN());
  for (std::size_t j = 0; j < k; ++j) {
    const float* c = rows + j * d;
    float* lane = values_.data() + (j / w) * d * w + j % w;
    for (std::size_t t = 0; t < d; ++t) lane[t * w] = c[t];
  }
}

namespace {
// The kernels of instruction set `set`; the bisector screen and the batched squares of the
// bound searches those of set `screens`.
#define QUARVEL_BLOCK_KERNELS(set, screens)                                                        \
  {#set, kernels::nearest_##set, kernels::nearest_two_##set, kernels::distances_##set,             \
   kernels::gathered_##set, kernels::gathered_nearest_##set, kernels::crossed_##screens,            \
   kernels::squares_##screens}
const block_kernels portable_kernels = QUARVEL_BLOCK_KERNELS(portable, portable);
#ifdef QUARVEL_SSE2_KERNEL
const block_kernels sse2_kernels = QUARVEL_BLOCK_KERNELS(sse2, sse2);
#endif
#ifdef QUARVEL_AVX2_KERNEL
const block_kernels avx2_kernels = QUARVEL_BLOCK_KERNELS(avx2, avx2);
#endif
#ifdef QUARVEL_AVX512_KERNEL
// AVX2's bisector screen and batched squares: a few points of one cluster at a time.
const block_kernels avx512_kernels = QUARVEL_BLOCK_KERNELS(avx512, avx2);
#endif
#undef QUARVEL_BLOCK_KERNELS

const block_kernels& pick_kernels() {
  // QUARVEL_KERNELS=name forces a set (for timing and testing the others); a name this
  // build or processor lacks is passed over.
  const char* forced = std::getenv("QUARVEL_KERNELS");
  if (forced && *forced) {
    if (const block_kernels* k = find_block_kernels(forced)) return *k;
  }
#ifdef QUARVEL_AVX512_KERNEL
  if (kernels::have_avx512()) return avx512_kernels;
#endif
#ifdef QUARVEL_AVX2_KERNEL
  if (kernels::have_avx2()) return avx2_kernels;
#endif
#ifdef QUARVEL_SSE2_KERNEL
  return sse2_kernels;
#else
  return portable_kernels;
#endif
}
}  // namespace

// Chosen once, from what the processor offers; every choice gives the same bits.
const block_kernels& fastest_block_kernels() {
  static const block_kernels& chosen = pick_kernels();
  return chosen;
}

const block_kernels* find_block_kernels(const char* name) {
  if (std::strcmp(name, "portable") == 0) return &portable_kernels;
#ifdef QUARVEL_SSE2_KERNEL
  if (std::strcmp(name, "sse2") == 0) return &sse2_kernels;
#endif
#ifdef QUARVEL_AVX2_KERNEL
  if (std::strcmp(name, "avx2") == 0 && kernels::have_avx2()) return &avx2_kernels;
#endif
#ifdef QUARVEL_AVX512_KERNEL
  if (std::strcmp(name, "avx512") == 0 && kernels::have_avx512()) return &avx512_kernels;
#endif
  return nullptr;
}

void nearest_centroids(const float* points, std::size_t n, const centroid_blocks& blocks,
                       int* chosen, float* best) {
  fastest_block_kernels().nearest(points, n, blocks.cols(), blocks.data(), blocks.rows(), chosen, best);
}

void nearest_two_centroids(const float* points, std::size_t n, const centroid_blocks& blocks, int* chosen,
                           float* least, float* second, const std::uint32_t* index) {
  fastest_block_kernels().nearest_two(points, index, n, blocks.cols(), blocks.data(), blocks.rows(), chosen, least,
                                      second);
}

void distances_from(const float* x, const centroid_blocks& blocks, std::size_t from, std::size_t to,
                    float* out) {
  if (to > blocks.rows()) to = blocks.rows();
  if (from >= to) return;
  fastest_block_kernels().distances(x, blocks.cols(), blocks.data(), from, to, out);
}

}  // namespace quarvel
