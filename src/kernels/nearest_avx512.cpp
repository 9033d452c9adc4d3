// The blocked kernels with AVX-512. The block layout stays that of every other set (blocks
// of eight centroids): one 16-lane register holds the eight lanes of a block for two points
// at once, point 2q in the low half and point 2q + 1 in the high half. The points of a tile
// are interleaved once into a small buffer of such pairs, which every block of the table
// then reuses, so the inner loop is a load, a subtract, a multiply and an add per register,
// as in the other sets. Each lane still sums in ascending coordinate order, one rounding per
// operation: no fused multiply-add (the attribute does not ask for it, and the package is
// compiled with -ffp-contract=off; bench/limit_probe.cpp is built the same way).
//
// Widening the blocks to sixteen would leave more padding lanes at common k (k = 100 takes
// 13 blocks of 8 but 7 of 16) and would change the layout every set shares.
//
// Where two points per register buys nothing, the AVX2 kernel is called instead (same bits):
// single points and the last points of a call that do not fill a tile, distances_from (one
// point), the bisector screen (a few points of one cluster), and tables wider than
// max_cols, whose interleaved tile would not fit the level-1 cache.
#include "kernels/nearest_kernels.h"
#ifdef QUARVEL_AVX512_KERNEL
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kernels/centroid_blocks.h"
#include "kernels/smallest_lane.h"

#define QUARVEL_512 __attribute__((target("avx512f,avx512dq,avx512bw,avx2,bmi")))

namespace {

using quarvel::centroid_block_width;

// Pairs of points per tile: four independent sums keep both adders busy.
const int tile_pairs = 4;
// Blocks computed together, sharing each load of the points.
const int tile_blocks = 2;
const int tile_points = 2 * tile_pairs;
const std::size_t max_cols = 128;
// As in nearest_kernel.inc: runs of blocks, and below how many blocks a block is settled at
// once.
const std::size_t run_blocks = 32;
const std::size_t few_blocks = 6;

#if defined(__GNUC__) || defined(__clang__)
#define QUARVEL_UNROLL _Pragma("GCC unroll 8")
#else
#define QUARVEL_UNROLL
#endif

QUARVEL_512 inline __m256 half_of(__m512 a, int h) {
  return h ? _mm512_extractf32x8_ps(a, 1) : _mm512_castps512_ps256(a);
}

// Two floats spread over the two halves of a register.
QUARVEL_512 inline __m512 pair_of(float lo, float hi) {
  return _mm512_insertf32x8(_mm512_set1_ps(lo), _mm256_set1_ps(hi), 1);
}

// xt[t * Q + q]: coordinate t of points 2q and 2q + 1.
template <int Q>
QUARVEL_512 inline void interleave(const float* const* x, std::size_t d, __m512* xt) {
  for (std::size_t t = 0; t < d; ++t) {
    QUARVEL_UNROLL
    for (int q = 0; q < Q; ++q) xt[t * Q + q] = pair_of(x[2 * q][t], x[2 * q + 1][t]);
  }
}

// The squared distances of the 2Q points of xt to the eight centroids of each of the B
// blocks from `block` on (blocks of d * 8 floats). B blocks at once share each load of the
// points: loads, not arithmetic, would bound a single block.
template <int Q, int B>
QUARVEL_512 inline void pair_distances(const __m512* xt, std::size_t d, const float* block, __m512 (*acc)[Q]) {
  const std::size_t stride = d * centroid_block_width;
  QUARVEL_UNROLL
  for (int c = 0; c < B; ++c) {
    QUARVEL_UNROLL
    for (int q = 0; q < Q; ++q) acc[c][q] = _mm512_setzero_ps();
  }
  for (std::size_t t = 0; t < d; ++t) {
    __m512 ct[B];
    QUARVEL_UNROLL
    for (int c = 0; c < B; ++c)
      ct[c] = _mm512_broadcast_f32x8(_mm256_loadu_ps(block + c * stride + t * centroid_block_width));
    QUARVEL_UNROLL
    for (int q = 0; q < Q; ++q) {
      const __m512 xq = xt[t * Q + q];
      QUARVEL_UNROLL
      for (int c = 0; c < B; ++c) {
        const __m512 diff = _mm512_sub_ps(xq, ct[c]);
        acc[c][q] = _mm512_add_ps(acc[c][q], _mm512_mul_ps(diff, diff));
      }
    }
  }
}

// pair_distances for the blocks from `first` on: tile_blocks of them when `left` (the blocks
// still to do) allows, else one. Returns how many.
template <int Q>
QUARVEL_512 inline int tile_distances(const __m512* xt, std::size_t d, const float* blocks, std::size_t first,
                                      std::size_t left, __m512 (*acc)[Q]) {
  const float* block = blocks + first * d * centroid_block_width;
  if (left >= static_cast<std::size_t>(tile_blocks)) {
    pair_distances<Q, tile_blocks>(xt, d, block, acc);
    return tile_blocks;
  }
  pair_distances<Q, 1>(xt, d, block, acc);
  return 1;
}

// nearest_kernel.inc's first_with_root for both points of a pair at once, without a branch
// per block. sq: `nblocks` blocks of sixteen squared distances (the pair's halves); for each
// half h with want[h], least[h] is its smallest squared distance and root[h] its root, and
// found[h] becomes the first centroid (from `first`) of that half whose root is root[h].
// Every such squared distance lies below squared_bound of the float above root[h], the
// screen of half h in `screens`: the screen marks the few candidates, one bit per centroid,
// and they are tried in index order (one equal to least[h] has the root without taking it).
QUARVEL_512 inline void first_with_root_pair(const float* sq, std::size_t nblocks, std::size_t first,
                                             const float* least, const float* root, const bool* want,
                                             __m512 screens, int* found) {
  // Word w holds blocks 4w .. 4w + 3, sixteen bits each: bit 16i + 8h + l is set when lane
  // l of half h of block 4w + i passes the screen of half h.
  std::uint64_t marks[run_blocks / 4];
  const std::size_t words = (nblocks + 3) / 4;
  // The blocks past nblocks in the last word are masked off, loads and comparisons both, so
  // that the comparisons stay in mask registers without a branch.
  for (std::size_t w = 0; w < words; ++w) {
    const float* at = sq + w * 64;
    const std::size_t left = nblocks - w * 4;
    const __mmask16 k1 = left > 1 ? 0xffff : 0, k2 = left > 2 ? 0xffff : 0, k3 = left > 3 ? 0xffff : 0;
    const __mmask16 m0 = _mm512_cmp_ps_mask(_mm512_load_ps(at), screens, _CMP_LT_OQ);
    const __mmask16 m1 = _mm512_mask_cmp_ps_mask(k1, _mm512_maskz_load_ps(k1, at + 16), screens, _CMP_LT_OQ);
    const __mmask16 m2 = _mm512_mask_cmp_ps_mask(k2, _mm512_maskz_load_ps(k2, at + 32), screens, _CMP_LT_OQ);
    const __mmask16 m3 = _mm512_mask_cmp_ps_mask(k3, _mm512_maskz_load_ps(k3, at + 48), screens, _CMP_LT_OQ);
    marks[w] = _cvtmask64_u64(_mm512_kunpackd(_mm512_kunpackw(m3, m2), _mm512_kunpackw(m1, m0)));
  }
  for (int h = 0; h < 2; ++h) {
    if (!want[h]) continue;
    found[h] = -1;  // not kept: the smallest squared distance itself passes the screen
    const std::uint64_t half = h ? 0xff00ff00ff00ff00ull : 0x00ff00ff00ff00ffull;
    // Nearly always the first marked centroid is the answer: it is found without a branch
    // per word (tzcnt gives 64 for a word without marks), and the loop below is left for
    // the rare other cases.
    std::size_t pos = 0;
    bool any = false;
    for (std::size_t w = words; w-- > 0;) {
      const std::uint64_t z = _tzcnt_u64(marks[w] & half);
      pos = z < 64 ? w * 64 + z : pos;
      any = any || z < 64;
    }
    if (any) {
      const std::size_t b = pos / 16, lane = pos % 8;
      const float s = sq[b * 16 + h * 8 + lane];
      if (s == least[h] || std::sqrt(s) == root[h]) {
        found[h] = static_cast<int>(first + b * centroid_block_width + lane);
        continue;
      }
    }
    for (std::size_t w = 0; w < words && found[h] < 0; ++w) {
      std::uint64_t bits = marks[w] & half;
      while (bits) {
        const unsigned pos = static_cast<unsigned>(__builtin_ctzll(bits));
        const std::size_t b = w * 4 + pos / 16, lane = pos % 8;
        const float s = sq[b * 16 + h * 8 + lane];
        if (s == least[h] || std::sqrt(s) == root[h]) {
          found[h] = static_cast<int>(first + b * centroid_block_width + lane);
          break;
        }
        bits &= bits - 1;
      }
    }
  }
}

// The settling of a run for the eight points of a tile (Q = 4 pairs): each point whose
// smallest root beats its best takes the first centroid with that root. The smallest squared
// distances, their roots and screens are taken for the eight points together.
template <int Q>
QUARVEL_512 inline void settle_tile(const float (*sq)[run_blocks * 2 * centroid_block_width], std::size_t count,
                                    std::size_t first, const __m512* least, int* chosen, float* best) {
  static_assert(Q == 4, "eight points to a tile");
  // Each half's least lane, spread over its half (min is exact, so the order is free; least
  // holds no NaN).
  alignas(64) float halves[Q][2 * centroid_block_width];
  for (int q = 0; q < Q; ++q) {
    __m512 m = _mm512_min_ps(least[q], _mm512_shuffle_f32x4(least[q], least[q], _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm512_min_ps(m, _mm512_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm512_min_ps(m, _mm512_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    _mm512_store_ps(halves[q], m);
  }
  alignas(32) float small[2 * Q], root[2 * Q], screen[2 * Q];
  for (int p = 0; p < 2 * Q; ++p) small[p] = halves[p / 2][(p % 2) * centroid_block_width];
  const __m256 smallv = _mm256_load_ps(small);
  const __m256 rootv = _mm256_sqrt_ps(smallv);
  // best > root, false for NaN on either side, as the scalar comparison.
  const unsigned want_mask = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(best), rootv, _CMP_GT_OQ)));
  if (!want_mask) return;
  // squared_bound of the float above each root, eight at once: where a point wants, its root
  // is finite and not negative, so the float above is the next bit pattern and positive; the
  // square is exact in double, rounded once to float, then stepped up unless infinite.
  const __m256 above = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(rootv), _mm256_set1_epi32(1)));
  const __m512d wide = _mm512_cvtps_pd(above);
  const __m256i g = _mm256_castps_si256(_mm512_cvtpd_ps(_mm512_mul_pd(wide, wide)));
  const __m256i finite = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7f800000), g);
  _mm256_store_ps(screen, _mm256_castsi256_ps(_mm256_sub_epi32(g, finite)));
  _mm256_store_ps(root, rootv);
  for (int q = 0; q < Q; ++q) {
    const bool want[2] = {((want_mask >> (2 * q)) & 1u) != 0, ((want_mask >> (2 * q + 1)) & 1u) != 0};
    if (!want[0] && !want[1]) continue;
    int found[2];
    first_with_root_pair(sq[q], count, first, small + 2 * q, root + 2 * q, want,
                         pair_of(screen[2 * q], screen[2 * q + 1]), found);
    for (int h = 0; h < 2; ++h) {
      if (!want[h]) continue;
      chosen[2 * q + h] = found[h];
      best[2 * q + h] = root[2 * q + h];
    }
  }
}

// nearest_tile_by_block of nearest_kernel.inc, for the 2Q points of xt.
template <int Q>
QUARVEL_512 inline void nearest_pairs_by_block(const __m512* xt, std::size_t d, const float* blocks,
                                               std::size_t k, int* chosen, float* best) {
  const std::size_t width = centroid_block_width;
  const std::size_t nblocks = (k + width - 1) / width;
  const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
  __m512 bound[Q];
  QUARVEL_UNROLL
  for (int q = 0; q < Q; ++q)
    bound[q] = pair_of(quarvel::squared_bound(best[2 * q]), quarvel::squared_bound(best[2 * q + 1]));
  for (std::size_t b = 0; b < nblocks;) {
    __m512 acc[tile_blocks][Q];
    const int here = tile_distances<Q>(xt, d, blocks, b, nblocks - b, acc);
    // Block b is settled before block b + 1, as the scalar loop goes.
    for (int c = 0; c < here; ++c) {
      QUARVEL_UNROLL
      for (int q = 0; q < Q; ++q) {
        const unsigned mask = _mm512_cmp_ps_mask(acc[c][q], bound[q], _CMP_LT_OQ);
        if (!mask) continue;
        for (int h = 0; h < 2; ++h) {
          if (!((mask >> (8 * h)) & 0xffu)) continue;
          const int p = 2 * q + h;
          // NaN roots, of padding lanes too, become +inf, which never beats a best.
          const __m256 roots = _mm256_min_ps(_mm256_sqrt_ps(half_of(acc[c][q], h)), inf);
          const float root = smallest_lane(roots);
          if (!(best[p] > root)) continue;
          const unsigned eq = static_cast<unsigned>(
              _mm256_movemask_ps(_mm256_cmp_ps(roots, _mm256_set1_ps(root), _CMP_EQ_OQ)));
          chosen[p] = static_cast<int>((b + c) * width + static_cast<unsigned>(__builtin_ctz(eq)));
          best[p] = root;
          bound[q] = pair_of(quarvel::squared_bound(best[2 * q]), quarvel::squared_bound(best[2 * q + 1]));
        }
      }
    }
    b += static_cast<std::size_t>(here);
  }
}

// The squared distances of the 2Q points of xt to blocks start .. start + count - 1 (count
// at most run_blocks), sq[q] holding those of the pair block by block, and their least per
// lane; tail (or null) is added to block padded first, NaN-ing its lanes past the table.
template <int Q>
QUARVEL_512 inline void run_squares(const __m512* xt, std::size_t d, const float* blocks, std::size_t start,
                                    std::size_t count, const __m512* tail, std::size_t padded,
                                    float (*sq)[run_blocks * 2 * centroid_block_width], __m512* least) {
  const std::size_t width = centroid_block_width;
  QUARVEL_UNROLL
  for (int q = 0; q < Q; ++q) least[q] = _mm512_set1_ps(std::numeric_limits<float>::infinity());
  for (std::size_t b = 0; b < count;) {
    __m512 acc[tile_blocks][Q];
    const int here = tile_distances<Q>(xt, d, blocks, start + b, count - b, acc);
    for (int c = 0; c < here; ++c) {
      const bool pad = tail != nullptr && start + b + static_cast<std::size_t>(c) == padded;
      QUARVEL_UNROLL
      for (int q = 0; q < Q; ++q) {
        if (pad) acc[c][q] = _mm512_add_ps(acc[c][q], *tail);
        _mm512_store_ps(sq[q] + (b + c) * 2 * width, acc[c][q]);
        // min_ps(a, m) is a < m ? a : m: a NaN squared distance is passed over.
        least[q] = _mm512_min_ps(acc[c][q], least[q]);
      }
    }
    b += static_cast<std::size_t>(here);
  }
}

// nearest_tile_by_run of nearest_kernel.inc, for the 2Q points of xt. sq[q] keeps, block by
// block, the sixteen squared distances of the pair.
template <int Q>
QUARVEL_512 inline void nearest_pairs_by_run(const __m512* xt, std::size_t d, const float* blocks,
                                             std::size_t k, int* chosen, float* best) {
  const std::size_t width = centroid_block_width;
  const std::size_t nblocks = (k + width - 1) / width;
  alignas(64) float sq[Q][run_blocks * 2 * centroid_block_width];
  for (std::size_t start = 0; start < nblocks; start += run_blocks) {
    const std::size_t count = nblocks - start < run_blocks ? nblocks - start : run_blocks;
    __m512 least[Q];
    run_squares<Q>(xt, d, blocks, start, count, nullptr, 0, sq, least);
    settle_tile<Q>(sq, count, start * width, least, chosen, best);
  }
}

template <int Q>
QUARVEL_512 inline void nearest_pairs(const float* const* x, std::size_t d, const float* blocks, std::size_t k,
                                      int* chosen, float* best) {
  alignas(64) __m512 xt[max_cols * Q];
  interleave<Q>(x, d, xt);
  if (k <= few_blocks * centroid_block_width)
    nearest_pairs_by_block<Q>(xt, d, blocks, k, chosen, best);
  else
    nearest_pairs_by_run<Q>(xt, d, blocks, k, chosen, best);
}

// Two lane sets' (least, second) joined lane by lane, as quarvel::join_two_least does.
QUARVEL_512 inline void join_lanes(__m512& low, __m512& next, __m512 other_low, __m512 other_next) {
  next = _mm512_min_ps(_mm512_min_ps(next, other_next), _mm512_max_ps(low, other_low));
  low = _mm512_min_ps(low, other_low);
}

// nearest_two_tile of nearest_kernel.inc for the 2Q points of x, without a branch per point:
// each lane keeps its least squared distance, the next, and the block of its least (the first
// on a tie); at the end of a run the lanes of each half are joined by shuffles, and the
// centroid is the lowest among the lanes that hold the half's least.
template <int Q>
QUARVEL_512 inline void nearest_two_pairs(const float* const* x, std::size_t d, const float* blocks, std::size_t k,
                                          int* chosen, float* least, float* second) {
  const std::size_t width = centroid_block_width;
  const std::size_t nblocks = (k + width - 1) / width;
  const float inf = std::numeric_limits<float>::infinity();
  alignas(64) __m512 xt[max_cols * Q];
  interleave<Q>(x, d, xt);
  // Lane l of either half is centroid l of its block.
  const __m512i lane_of = _mm512_set_epi32(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0);
  for (int p = 0; p < 2 * Q; ++p) {
    chosen[p] = -1;
    least[p] = second[p] = inf;
  }
  for (std::size_t start = 0; start < nblocks; start += run_blocks) {
    const std::size_t count = nblocks - start < run_blocks ? nblocks - start : run_blocks;
    __m512 low[Q], next[Q];
    __m512i at[Q];
    QUARVEL_UNROLL
    for (int q = 0; q < Q; ++q) {
      low[q] = next[q] = _mm512_set1_ps(inf);
      at[q] = _mm512_set1_epi32(-1);
    }
    for (std::size_t b = 0; b < count;) {
      __m512 acc[tile_blocks][Q];
      const int here = tile_distances<Q>(xt, d, blocks, start + b, count - b, acc);
      for (int c = 0; c < here; ++c) {
        const __m512i block = _mm512_set1_epi32(static_cast<int>(start + b + c));
        QUARVEL_UNROLL
        for (int q = 0; q < Q; ++q) {
          // max_ps(m, a) is m > a ? m : a and min_ps(a, m) a < m ? a : m: a NaN squared
          // distance is passed over by all three.
          const __mmask16 lower = _mm512_cmp_ps_mask(acc[c][q], low[q], _CMP_LT_OQ);
          at[q] = _mm512_mask_mov_epi32(at[q], lower, block);
          next[q] = _mm512_min_ps(_mm512_max_ps(low[q], acc[c][q]), next[q]);
          low[q] = _mm512_min_ps(acc[c][q], low[q]);
        }
      }
      b += static_cast<std::size_t>(here);
    }
    for (int q = 0; q < Q; ++q) {
      // Each half's eight lanes joined: its (least, second) in every lane of the half.
      __m512 lo = low[q], hi = next[q];
      join_lanes(lo, hi, _mm512_shuffle_f32x4(lo, lo, _MM_SHUFFLE(2, 3, 0, 1)),
                 _mm512_shuffle_f32x4(hi, hi, _MM_SHUFFLE(2, 3, 0, 1)));
      join_lanes(lo, hi, _mm512_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)),
                 _mm512_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
      join_lanes(lo, hi, _mm512_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 3, 0, 1)),
                 _mm512_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 3, 0, 1)));
      // The lanes holding their half's least, and their centroids (blocks never exceed
      // 2^28 here, so block * 8 + lane fits).
      const __mmask16 holds = _mm512_cmp_ps_mask(low[q], lo, _CMP_EQ_OQ);
      const __m512i centroid = _mm512_add_epi32(_mm512_slli_epi32(at[q], 3), lane_of);
      alignas(64) float los[2 * centroid_block_width], his[2 * centroid_block_width];
      _mm512_store_ps(los, lo);
      _mm512_store_ps(his, hi);
      for (int h = 0; h < 2; ++h) {
        const int p = 2 * q + h;
        const float a = los[h * width];
        if (a < least[p])
          chosen[p] = _mm512_mask_reduce_min_epi32(static_cast<__mmask16>(holds & (h ? 0xff00u : 0x00ffu)), centroid);
        quarvel::join_two_least(least[p], second[p], a, his[h * width]);
      }
    }
  }
}

// gathered_tile of nearest_kernel.inc for 2Q points; `rows` of them are written.
template <int Q>
QUARVEL_512 inline void gathered_pairs(const float* const* x, std::size_t d, const float* blocks, std::size_t to,
                                       float* out, std::size_t rows) {
  const std::size_t width = centroid_block_width;
  alignas(64) __m512 xt[max_cols * Q];
  interleave<Q>(x, d, xt);
  for (std::size_t b = 0; b * width < to; ++b) {
    __m512 acc[1][Q];
    pair_distances<Q, 1>(xt, d, blocks + b * d * width, acc);
    const std::size_t hi = to - b * width < width ? to - b * width : width;
    for (int q = 0; q < Q; ++q) {
      alignas(64) float roots[2 * centroid_block_width];
      _mm512_store_ps(roots, _mm512_sqrt_ps(acc[0][q]));
      for (int h = 0; h < 2; ++h) {
        const std::size_t p = static_cast<std::size_t>(2 * q + h);
        if (p >= rows) break;
        for (std::size_t l = 0; l < hi; ++l) out[p * to + b * width + l] = roots[h * width + l];
      }
    }
  }
}

// gathered_nearest_tile of nearest_kernel.inc for 2Q points: the lanes from `to` on are NaN'd
// by adding `tail` (0 below `to`, NaN from it) to the last block.
template <int Q>
QUARVEL_512 inline void gathered_nearest_pairs(const float* const* x, std::size_t d, const float* blocks,
                                               std::size_t to, const float* pad, int* chosen) {
  const std::size_t width = centroid_block_width;
  const std::size_t nblocks = (to + width - 1) / width;
  const __m512 tail = _mm512_broadcast_f32x8(_mm256_loadu_ps(pad + (nblocks * width - to)));
  alignas(64) __m512 xt[max_cols * Q];
  interleave<Q>(x, d, xt);
  alignas(64) float sq[Q][run_blocks * 2 * centroid_block_width];
  float best[2 * Q];
  for (std::size_t start = 0; start < nblocks; start += run_blocks) {
    const std::size_t count = nblocks - start < run_blocks ? nblocks - start : run_blocks;
    __m512 least[Q];
    run_squares<Q>(xt, d, blocks, start, count, &tail, nblocks - 1, sq, least);
    if (start == 0) {
      for (int p = 0; p < 2 * Q; ++p) {
        chosen[p] = 0;
        best[p] = std::sqrt(sq[p / 2][(p % 2) * width]);
      }
    }
    settle_tile<Q>(sq, count, start * width, least, chosen, best);
  }
}

// x: the rows of the tile of points (n x d) from point i. The next tile's rows are asked for
// now: they arrive while this tile is computed.
QUARVEL_512 inline void tile_rows(const float* points, std::size_t n, std::size_t d, std::size_t i, const float** x) {
  for (int p = 0; p < tile_points; ++p) x[p] = points + (i + p) * d;
  if (i + 2 * tile_points <= n) {
    const char* next = reinterpret_cast<const char*>(points + (i + tile_points) * d);
    for (std::size_t line = 0; line < tile_points * d * sizeof(float); line += 64)
      _mm_prefetch(next + line, _MM_HINT_T0);
  }
}

#undef QUARVEL_UNROLL

}  // namespace

namespace quarvel {
namespace kernels {

QUARVEL_512 void nearest_avx512(const float* points, std::size_t n, std::size_t d, const float* blocks,
                                std::size_t k, int* chosen, float* best) {
  std::size_t i = 0;
  if (d > 0 && d <= max_cols && k > 0) {
    for (; i + tile_points <= n; i += tile_points) {
      const float* x[tile_points];
      tile_rows(points, n, d, i, x);
      nearest_pairs<tile_pairs>(x, d, blocks, k, chosen + i, best + i);
    }
  }
  if (i < n) nearest_avx2(points + i * d, n - i, d, blocks, k, chosen + i, best + i);
}

QUARVEL_512 void nearest_two_avx512(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                                    const float* blocks, std::size_t k, int* chosen, float* least, float* second) {
  std::size_t i = 0;
  if (d > 0 && d <= max_cols && k > 0) {
    for (; i + tile_points <= n; i += tile_points) {
      const float* x[tile_points];
      if (index != nullptr) {
        for (int p = 0; p < tile_points; ++p) x[p] = points + static_cast<std::size_t>(index[i + p]) * d;
      } else {
        tile_rows(points, n, d, i, x);
      }
      nearest_two_pairs<tile_pairs>(x, d, blocks, k, chosen + i, least + i, second + i);
    }
  }
  if (i < n) {
    if (index != nullptr)
      nearest_two_avx2(points, index + i, n - i, d, blocks, k, chosen + i, least + i, second + i);
    else
      nearest_two_avx2(points + i * d, nullptr, n - i, d, blocks, k, chosen + i, least + i, second + i);
  }
}

void distances_avx512(const float* x, std::size_t d, const float* blocks, std::size_t from, std::size_t to,
                      float* out) {
  distances_avx2(x, d, blocks, from, to, out);
}

QUARVEL_512 void gathered_avx512(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                                 const float* blocks, std::size_t to, float* out) {
  std::size_t i = 0;
  if (d > 0 && d <= max_cols) {
    for (; i + tile_points <= n; i += tile_points) {
      const float* x[tile_points];
      for (int p = 0; p < tile_points; ++p) x[p] = points + static_cast<std::size_t>(index[i + p]) * d;
      gathered_pairs<tile_pairs>(x, d, blocks, to, out + i * to, tile_points);
    }
  }
  if (i < n) gathered_avx2(points, index + i, n - i, d, blocks, to, out + i * to);
}

QUARVEL_512 void gathered_nearest_avx512(const float* points, const std::uint32_t* index, std::size_t n,
                                         std::size_t d, const float* blocks, std::size_t to, int* chosen,
                                         const std::uint32_t* ids) {
  // Ties to the lowest cluster id (certified runs) go through AVX2's code.
  if (ids != nullptr) {
    gathered_nearest_avx2(points, index, n, d, blocks, to, chosen, ids);
    return;
  }
  // pad + (8 - r) gives r zero lanes, then NaN lanes.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  alignas(32) const float pad[2 * centroid_block_width] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                           nan, nan, nan, nan, nan, nan, nan, nan};
  std::size_t i = 0;
  if (d > 0 && d <= max_cols) {
    for (; i + tile_points <= n; i += tile_points) {
      const float* x[tile_points];
      for (int p = 0; p < tile_points; ++p) x[p] = points + static_cast<std::size_t>(index[i + p]) * d;
      gathered_nearest_pairs<tile_pairs>(x, d, blocks, to, pad, chosen + i);
    }
  }
  if (i < n) gathered_nearest_avx2(points, index + i, n - i, d, blocks, to, chosen + i, nullptr);
}

// __builtin_cpu_supports also asks the operating system whether it saves the 512-bit state.
bool have_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}

}  // namespace kernels
}  // namespace quarvel
#endif
