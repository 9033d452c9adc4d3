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

void nearest_portable(const float* points, std::size_t n, std::size_t d, const float* blocks,
                      std::size_t k, int* chosen, float* best);
void distances_portable(const float* x, std::size_t d, const float* blocks, std::size_t from,
                        std::size_t to, float* out);
void gathered_portable(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t to, float* out);
void gathered_nearest_portable(const float* points, const std::uint32_t* index, std::size_t n,
                      std::size_t d, const float* blocks, std::size_t to, int* chosen,
                      const std::uint32_t* ids);
void squares_portable(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t first, std::size_t last, float* out, std::size_t stride);
void crossed_portable(const float* const* x, const float* reach, const float* cut, std::size_t npoints, std::size_t d,
                   const float* blocks, std::size_t nblocks, unsigned* masks, float* dists);
#ifdef QUARVEL_SSE2_KERNEL
void nearest_sse2(const float* points, std::size_t n, std::size_t d, const float* blocks,
                  std::size_t k, int* chosen, float* best);
void distances_sse2(const float* x, std::size_t d, const float* blocks, std::size_t from,
                    std::size_t to, float* out);
void gathered_sse2(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t to, float* out);
void gathered_nearest_sse2(const float* points, const std::uint32_t* index, std::size_t n,
                      std::size_t d, const float* blocks, std::size_t to, int* chosen,
                      const std::uint32_t* ids);
void squares_sse2(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t first, std::size_t last, float* out, std::size_t stride);
void crossed_sse2(const float* const* x, const float* reach, const float* cut, std::size_t npoints, std::size_t d,
                   const float* blocks, std::size_t nblocks, unsigned* masks, float* dists);
#endif
#ifdef QUARVEL_AVX2_KERNEL
void nearest_avx2(const float* points, std::size_t n, std::size_t d, const float* blocks,
                  std::size_t k, int* chosen, float* best);
void distances_avx2(const float* x, std::size_t d, const float* blocks, std::size_t from,
                    std::size_t to, float* out);
void gathered_avx2(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t to, float* out);
void gathered_nearest_avx2(const float* points, const std::uint32_t* index, std::size_t n,
                      std::size_t d, const float* blocks, std::size_t to, int* chosen,
                      const std::uint32_t* ids);
void squares_avx2(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t first, std::size_t last, float* out, std::size_t stride);
void crossed_avx2(const float* const* x, const float* reach, const float* cut, std::size_t npoints, std::size_t d,
                   const float* blocks, std::size_t nblocks, unsigned* masks, float* dists);
bool have_avx2();
#endif
#ifdef QUARVEL_AVX512_KERNEL
void nearest_avx512(const float* points, std::size_t n, std::size_t d, const float* blocks,
                    std::size_t k, int* chosen, float* best);
void distances_avx512(const float* x, std::size_t d, const float* blocks, std::size_t from,
                      std::size_t to, float* out);
void gathered_avx512(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                     const float* blocks, std::size_t to, float* out);
void gathered_nearest_avx512(const float* points, const std::uint32_t* index, std::size_t n,
                             std::size_t d, const float* blocks, std::size_t to, int* chosen,
                             const std::uint32_t* ids);
void crossed_avx512(const float* const* x, const float* reach, const float* cut, std::size_t npoints,
                    std::size_t d, const float* blocks, std::size_t nblocks, unsigned* masks,
                    float* dists);
bool have_avx512();
#endif

}  // namespace kernels
}  // namespace quarvel

#endif
