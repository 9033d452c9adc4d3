// The blocked kernel on plain arrays of lanes: any compiler, any processor. Compilers
// usually turn the lane loops into vector instructions; either way every lane is rounded as
// the scalar loop rounds it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernels/bisector_blocks.h"
#include "kernels/centroid_blocks.h"
#include "kernels/nearest_kernels.h"

#define QUARVEL_LANES_TARGET

namespace {

struct lanes {
  static const int tile = 4;
  struct v {
    float f[quarvel::centroid_block_width];
  };
  static v zero() {
    v r;
    for (float& x : r.f) x = 0.0f;
    return r;
  }
  static v load(const float* p) {
    v r;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) r.f[l] = p[l];
    return r;
  }
  static v set1(float a) {
    v r;
    for (float& x : r.f) x = a;
    return r;
  }
  static v sub(const v& a, const v& b) {
    v r;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) r.f[l] = a.f[l] - b.f[l];
    return r;
  }
  static v mul(const v& a, const v& b) {
    v r;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) r.f[l] = a.f[l] * b.f[l];
    return r;
  }
  static v add(const v& a, const v& b) {
    v r;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) r.f[l] = a.f[l] + b.f[l];
    return r;
  }
  static v root(const v& a) {
    v r;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) r.f[l] = std::sqrt(a.f[l]);
    return r;
  }
  static unsigned equal(const v& a, const v& b) {
    unsigned mask = 0;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) mask |= static_cast<unsigned>(a.f[l] == b.f[l]) << l;
    return mask;
  }
  static v upper(const v& a, const v& m) {
    v r;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) r.f[l] = a.f[l] < m.f[l] ? m.f[l] : a.f[l];
    return r;
  }
  static v keep_min(const v& a, const v& m) {
    v r;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) r.f[l] = a.f[l] < m.f[l] ? a.f[l] : m.f[l];
    return r;
  }
  static float smallest(const v& a) {
    float m = a.f[0];
    for (std::size_t l = 1; l < quarvel::centroid_block_width; ++l) m = a.f[l] < m ? a.f[l] : m;
    return m;
  }
  static unsigned below(const v& a, const v& b) {
    unsigned mask = 0;
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) mask |= static_cast<unsigned>(a.f[l] < b.f[l]) << l;
    return mask;
  }
  static void store(float* p, const v& a) {
    for (std::size_t l = 0; l < quarvel::centroid_block_width; ++l) p[l] = a.f[l];
  }
};

#include "kernels/nearest_kernel.inc"
#include "kernels/bisector_kernel.inc"
#include "kernels/squares_kernel.inc"

}  // namespace

#define QUARVEL_KERNEL_SET portable
#include "kernels/kernel_set.inc"
#undef QUARVEL_KERNEL_SET
#undef QUARVEL_LANES_TARGET
