// Which instruction-set versions of the blocked nearest-centroid kernel this build has.
#ifndef QUARVEL_KERNELS_NEAREST_KERNELS_H
#define QUARVEL_KERNELS_NEAREST_KERNELS_H

#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QUARVEL_SSE2_KERNEL 1
#endif
// No AVX2 on Windows: the compiler there does not align the stack for spilled 32-byte
// registers.
#if defined(QUARVEL_SSE2_KERNEL) && !defined(_WIN32)
#define QUARVEL_AVX2_KERNEL 1
#endif
// AVX-512 under the same conditions as AVX2, whose kernels it falls back on.
#if defined(QUARVEL_AVX2_KERNEL)
#define QUARVEL_AVX512_KERNEL 1
#endif

namespace quarvel {
namespace kernels {

// The kernels of one instruction set, named <kernel>_<set>: the lane-based sets define them
// all in kernel_set.inc; AVX-512 its own first five (it takes AVX2's squares and crossed).
#define QUARVEL_DECLARE_BLOCK_KERNELS(set)                                                          \
  void nearest_##set(const float* points, std::size_t n, std::size_t d, const float* blocks,      \
                     std::size_t k, int* chosen, float* best);                                    \
  void nearest_two_##set(const float* points, const std::uint32_t* index, std::size_t n,         \
                         std::size_t d, const float* blocks, std::size_t k, int* chosen,          \
                         float* least, float* second);                                            \
  void distances_##set(const float* x, std::size_t d, const float* blocks, std::size_t from,      \
                       std::size_t to, float* out);                                               \
  void gathered_##set(const float* points, const std::uint32_t* index, std::size_t n,             \
                      std::size_t d, const float* blocks, std::size_t to, float* out);            \
  void gathered_nearest_##set(const float* points, const std::uint32_t* index, std::size_t n,     \
                              std::size_t d, const float* blocks, std::size_t to, int* chosen,    \
                              const std::uint32_t* ids);
#define QUARVEL_DECLARE_LANE_KERNELS(set)                                                           \
  QUARVEL_DECLARE_BLOCK_KERNELS(set)                                                              \
  void squares_##set(const float* points, const std::uint32_t* index, std::size_t n,              \
                     std::size_t d, const float* blocks, std::size_t first, std::size_t last,     \
                     float* out, std::size_t stride);                                             \
  void crossed_##set(const float* const* x, const float* reach, const float* cut,                 \
                     std::size_t npoints, std::size_t d, const float* blocks,                     \
                     std::size_t nblocks, unsigned* masks, float* dists);

QUARVEL_DECLARE_LANE_KERNELS(portable)
#ifdef QUARVEL_SSE2_KERNEL
QUARVEL_DECLARE_LANE_KERNELS(sse2)
#endif
#ifdef QUARVEL_AVX2_KERNEL
QUARVEL_DECLARE_LANE_KERNELS(avx2)
bool have_avx2();
#endif
#ifdef QUARVEL_AVX512_KERNEL
QUARVEL_DECLARE_BLOCK_KERNELS(avx512)
bool have_avx512();
#endif

#undef QUARVEL_DECLARE_LANE_KERNELS
#undef QUARVEL_DECLARE_BLOCK_KERNELS

}  // namespace kernels
}  // namespace quarvel

#endif
