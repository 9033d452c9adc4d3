/*
 * Forwards the bisector screen to the kernel set that fastest_block_kernels() picks on its first
 * call and reuses afterwards.
 */
#include "kernels/bisector_blocks.h"

namespace quarvel {

void crossed_bisectors(const float* const* x, const float* reach, const float* cut, std::size_t npoints,
                       std::size_t d, const float* blocks, std::size_t nblocks, unsigned* masks,
                       float* dists) {
  fastest_block_kernels().crossed(x, reach, cut, npoints, d, blocks, nblocks, masks, dists);
}

}  // namespace quarvel
