// Bisector screens of one cluster against its neighbours, eight neighbours at a time.
//
// For a point x of cluster a and a neighbour l, the tolva pass measures x against l only when
// x lies farther from a than the half distance of a and l, and strictly on l's side of their
// bisector: (x - mid) . dir > 0, summed in ascending coordinate order from 0. The neighbours
// of a cluster are copied into blocks of eight lanes, coordinate-major inside a block, so that
// one vector register holds the running dot products (or squared distances) of eight
// neighbours; each lane still rounds every step exactly as the scalar loop does, so every
// sign, and every distance, has the bits of the scalar one.
#ifndef QUARVEL_KERNELS_BISECTOR_BLOCKS_H
#define QUARVEL_KERNELS_BISECTOR_BLOCKS_H

#include <cstddef>
#include <limits>

#include "kernels/centroid_blocks.h"

namespace quarvel {

// One block, in floats: centroid_block_width limits (the half distances; NaN in unused
// lanes, so that they never pass), then d groups of midpoint coordinates, d groups of
// direction coordinates and d groups of neighbour centroid coordinates, group t holding
// coordinate t of the eight neighbours.
inline std::size_t bisector_block_floats(std::size_t d) {
  return centroid_block_width * (1 + 3 * d);
}

// Writes neighbour number `lane` (counting over all blocks) into its lane: its limit, and
// coordinates of its midpoint, direction and centroid.
inline void set_bisector_lane(float* blocks, std::size_t d, std::size_t lane, float limit, const float* mid,
                              const float* dir, const float* centre) {
  const std::size_t w = centroid_block_width;
  float* block = blocks + (lane / w) * bisector_block_floats(d) + lane % w;
  block[0] = limit;
  float* bmid = block + w;
  float* bdir = bmid + d * w;
  float* bcentre = bdir + d * w;
  for (std::size_t j = 0; j < d; ++j) {
    bmid[j * w] = mid[j];
    bdir[j * w] = dir[j];
    bcentre[j * w] = centre[j];
  }
}

// After lanes 0 .. lanes - 1 were set: the rest of the last block gets NaN limits, so that
// whatever its other floats hold never passes. Returns the number of blocks in use.
inline std::size_t close_bisector_blocks(float* blocks, std::size_t d, std::size_t lanes) {
  const std::size_t w = centroid_block_width, stride = bisector_block_floats(d);
  const std::size_t nblocks = (lanes + w - 1) / w;
  for (std::size_t lane = lanes; lane < nblocks * w; ++lane)
    blocks[(lane / w) * stride + lane % w] = std::numeric_limits<float>::quiet_NaN();
  return nblocks;
}

// Points screened together by one call, sharing every load of the blocks.
constexpr std::size_t bisector_tile = 4;

// For every point p < npoints and block b < nblocks, bit l of masks[p * nblocks + b] is set
// when reach[p] > the limit of lane l and the dot product of x[p] in lane l is > cut[p] (both
// false for NaN); for each set bit, dists[(p * nblocks + b) * 8 + l] is distance(x[p], centroid
// of lane l). Other entries of dists are left as they were. The tolva pass as defined cuts at
// 0; a certified pass cuts a little below 0, by what rounding can hide of the side.
void crossed_bisectors(const float* const* x, const float* reach, const float* cut, std::size_t npoints,
                       std::size_t d, const float* blocks, std::size_t nblocks, unsigned* masks,
                       float* dists);

}  // namespace quarvel

#endif
