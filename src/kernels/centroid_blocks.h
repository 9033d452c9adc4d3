// Blocked nearest-centroid search: the same result as nearest_centroid, bit for bit, computed
// for eight centroids at a time.
//
// The centroids are copied into blocks of eight, coordinate-major inside a block, so that the
// squared distances of one point to the eight centroids of a block are accumulated side by
// side in the lanes of one vector register. Each lane still sums its squared differences in
// ascending coordinate order from 0, one rounding per operation, exactly as squared_distance
// does. The square root is only taken where it can matter: every squared distance s whose
// root is below the best distance so far has s < squared_bound(best), so a block none of
// whose lanes is below that bound cannot hold a closer centroid and is passed over; in any
// other block the lanes below the bound go through the scalar comparison of nearest_centroid
// (root, then best > dist), in index order. Ties, NaN distances and the returned best are
// therefore those of the scalar loop.
#ifndef QUARVEL_KERNELS_CENTROID_BLOCKS_H
#define QUARVEL_KERNELS_CENTROID_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>


namespace quarvel {

constexpr std::size_t centroid_block_width = 8;

// Rows of a table in blocks of centroid_block_width, coordinate-major inside a block: block
// b is cols() groups of centroid_block_width floats, group t holding coordinate t of rows
// b*8 .. b*8+7. What the kernels read of centroid_blocks and gathered_blocks.
class block_table {
 public:
  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  const float* data() const { return values_.data(); }

 protected:
  std::vector<float> values_;
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
};

// A transposed copy of a centroid table. Lanes past the last centroid hold NaN, so that
// their distances never pass the bound test. Reusable: load() refills it without allocating
// as long as the table keeps its shape.
class centroid_blocks : public block_table {
 public:
  centroid_blocks() = default;
  template <class Table>
  explicit centroid_blocks(const Table& centroids) {
    load(centroids);
  }

  // IN k centroids of d floats, row after row.
  void load(const float* rows, std::size_t k, std::size_t d);
  // Any table with rows(), cols() and contiguous data(), row after row.
  template <class Table>
  void load(const Table& centroids) {
    load(centroids.data(), centroids.rows(), centroids.cols());
  }
};

// A screen for the comparison best > sqrt(s): every float s that passes it has
// s < squared_bound(best). The bound is the float just above best * best (rounded), at most
// one step beyond the tightest such bound; it is 0 when best is not positive or is NaN, as
// nothing passes then, and infinite when best * best overflows.
inline float squared_bound(float best) {
  if (!(best > 0.0f)) return 0.0f;
  // best * best is exact in double; rounded to float it is g. sqrt(s) < best forces
  // s < best * best exactly, and s < the float above g follows. Rounding g up by one step
  // is an increment of its bits (float_max steps to infinity, infinity stays).
  const float g = static_cast<float>(static_cast<double>(best) * static_cast<double>(best));
  std::uint32_t bits;
  std::memcpy(&bits, &g, sizeof bits);
  if (bits < 0x7f800000u) ++bits;
  float up;
  std::memcpy(&up, &bits, sizeof up);
  return up;
}

// nearest_centroid (core/assign.h) for n consecutive points of a table of width
// blocks.cols(), over a blocked table: for each point i, chosen[i] and best[i] are INOUT and
// keep the meaning of the scalar version (centroid j replaces the current one only when
// strictly closer). Counts nothing; the caller adds n * k.
void nearest_centroids(const float* points, std::size_t n, const centroid_blocks& blocks,
                       int* chosen, float* best);

// For each of n points (consecutive rows, or rows index[0 .. n) when an index is given): chosen[i], the first centroid at the least squared
// distance, that distance least[i], and second[i], the least of the others' (equal to least[i]
// when two centroids share it). NaN distances are passed over; where every distance is NaN or
// infinite, chosen[i] is -1 and both are infinite. Unlike nearest_centroids this is no scalar
// loop's result: it is the filter of a run decided in exact arithmetic, which settles a point
// only when second[i] lies clearly above least[i]. OUT chosen, least, second; counts nothing.
void nearest_two_centroids(const float* points, std::size_t n, const centroid_blocks& blocks, int* chosen,
                           float* least, float* second, const std::uint32_t* index = nullptr);

// The least and second least of some squared distances joined with those of others, (a, b):
// none NaN, b >= a.
inline void join_two_least(float& least, float& second, float a, float b) {
  const float larger = a < least ? least : a;
  if (b < second) second = b;
  if (larger < second) second = larger;
  if (a < least) least = a;
}

// distance(x, c_j) for every centroid j in [from, to), into out[0 .. to - from): the same
// bits as the scalar distance. Counts nothing.
void distances_from(const float* x, const centroid_blocks& blocks, std::size_t from, std::size_t to,
                    float* out);

// The kernels behind the functions above, by instruction set: "portable" (plain arrays of
// lanes, for any compiler and processor), "sse2", "avx2" and "avx512" (x86-64; "avx2" and
// "avx512" only where the processor has them). The fastest available set is used, unless the
// environment variable QUARVEL_KERNELS names another one; the others are reachable for the
// tests that compare them with the scalar loops.
struct block_kernels {
  const char* name;
  void (*nearest)(const float* points, std::size_t n, std::size_t d, const float* blocks,
                  std::size_t k, int* chosen, float* best);
  // nearest_two_centroids.
  void (*nearest_two)(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                      const float* blocks, std::size_t k, int* chosen, float* least, float* second);
  void (*distances)(const float* x, std::size_t d, const float* blocks, std::size_t from,
                    std::size_t to, float* out);
  // gathered_distances (kernels/gathered_blocks.h).
  void (*gathered)(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                   const float* blocks, std::size_t to, float* out);
  // gathered_nearest (kernels/gathered_blocks.h).
  void (*gathered_nearest)(const float* points, const std::uint32_t* index, std::size_t n,
                           std::size_t d, const float* blocks, std::size_t to, int* chosen,
                           const std::uint32_t* ids);
  // The bisector screen of kernels/bisector_blocks.h.
  void (*crossed)(const float* const* x, const float* reach, const float* cut, std::size_t npoints,
                  std::size_t d, const float* blocks, std::size_t nblocks, unsigned* masks, float* dists);
  // gathered_squares (kernels/gathered_squares.h).
  void (*squares)(const float* points, const std::uint32_t* index, std::size_t n, std::size_t d,
                  const float* blocks, std::size_t first, std::size_t last, float* out,
                  std::size_t stride);
};
const block_kernels* find_block_kernels(const char* name);  // nullptr when not available here
const block_kernels& fastest_block_kernels();

}  // namespace quarvel

#endif
