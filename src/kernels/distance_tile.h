// distance(x[p], c) for a few points at once: each point keeps its own running sum, in
// ascending coordinate order from 0 as distance() sums it, so every result has its bits;
// the sums are interleaved only so that one need not wait for the additions of another.
#ifndef QUARVEL_KERNELS_DISTANCE_TILE_H
#define QUARVEL_KERNELS_DISTANCE_TILE_H

#include <cmath>
#include <cstddef>

namespace quarvel {

template <int P>
inline void distances_to_centroid(const float* const* x, const float* c, std::size_t d, float* out) {
  float sum[P];
  for (int p = 0; p < P; ++p) sum[p] = 0.0f;
  for (std::size_t t = 0; t < d; ++t) {
    const float ct = c[t];
    for (int p = 0; p < P; ++p) {
      const float diff = x[p][t] - ct;
      sum[p] += diff * diff;
    }
  }
  for (int p = 0; p < P; ++p) out[p] = std::sqrt(sum[p]);
}

}  // namespace quarvel

#endif
