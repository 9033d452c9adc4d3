#include "core/bisector_blocks.h"

namespace quarvel {

void crossed_bisectors(const float* x, std::size_t d, float reach, const float* blocks,
                       std::size_t nblocks, unsigned* masks, float* dists) {
  fastest_block_kernels().crossed(x, d, reach, blocks, nblocks, masks, dists);
}

}  // namespace quarvel
