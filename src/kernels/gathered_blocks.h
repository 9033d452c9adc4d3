// Chosen rows of a table in the blocked, transposed layout of centroid_blocks, and the
// distances of many points to them: the same bits as distance(), eight centroids per vector
// and several points sharing each load of a block.
#ifndef QUARVEL_KERNELS_GATHERED_BLOCKS_H
#define QUARVEL_KERNELS_GATHERED_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/centroid_blocks.h"

namespace quarvel {

class gathered_blocks : public block_table {
 public:
  // Rows rows[0 .. count) of a table with d columns whose entry (r, t) sits at
  // src[r * row_step + t * col_step] (so either storage order will do), in that order.
  // Storage grows to the largest count seen and is then reused without allocating.
  void load(const float* src, std::size_t row_step, std::size_t col_step, std::size_t d,
            const std::uint32_t* rows, std::size_t count);
};

// out[p * to + j] := distance(points + index[p] * blocks.cols(), row j of blocks) for p < n
// and j < to (at most blocks.rows()); points is a table of rows of blocks.cols() floats.
// Counts nothing.
void gathered_distances(const float* points, const std::uint32_t* index, std::size_t n,
                        const gathered_blocks& blocks, std::size_t to, float* out);

// chosen[p] := the position, among rows 0 .. to - 1 of blocks, of the first row whose distance
// to point p (as above) is strictly below those of all rows before it, starting from row 0:
// the argmin of the row out[p * to ..] of gathered_distances, ties and a NaN distance to row
// 0 keeping the lower position. Roots are only taken where they can decide. Counts nothing.
// With ids (one per row), a tie of roots goes to the row of lowest ids[j] instead, as Lloyd's
// scan over the clusters those rows are would have it.
void gathered_nearest(const float* points, const std::uint32_t* index, std::size_t n,
                      const gathered_blocks& blocks, std::size_t to, int* chosen,
                      const std::uint32_t* ids = nullptr);

}  // namespace quarvel

#endif
