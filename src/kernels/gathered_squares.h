// Squared distances of a list of points to runs of centroid blocks, eight centroids per vector
// and several points sharing each load of a block, as Lloyd's pass measures them. The
// bound-based searches take a root only where a squared distance passes their screen, so
// every distance they use has the bits of distance().
#ifndef QUARVEL_KERNELS_GATHERED_SQUARES_H
#define QUARVEL_KERNELS_GATHERED_SQUARES_H

#include <cstddef>
#include <cstdint>

#include "kernels/centroid_blocks.h"

namespace quarvel {

// Floats in one row of squares against all of a table's blocks (k rounded up to eight).
inline std::size_t square_row_width(std::size_t k) {
  return (k + centroid_block_width - 1) / centroid_block_width * centroid_block_width;
}

// For p < n and blocks b in [first, last) of `blocks`: out[p * stride + (b - first) * 8 + l]
// := squared_distance(points + index[p] * blocks.cols(), centroid 8 b + l), in the same
// order of additions (NaN in the lanes past the last centroid, 0 when d is 0). Counts nothing.
inline void gathered_squares(const float* points, const std::uint32_t* index, std::size_t n,
                             const centroid_blocks& blocks, std::size_t first, std::size_t last,
                             float* out, std::size_t stride, const block_kernels& kernels = fastest_block_kernels()) {
  if (n == 0 || first >= last) return;
  kernels.squares(points, index, n, blocks.cols(), blocks.data(), first, last, out, stride);
}

}  // namespace quarvel

#endif
