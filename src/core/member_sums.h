// Adding one point to the running sum of its cluster, shared by accumulate_sums and the
// bound-based drivers, which add each point as soon as its label is final.
#ifndef QUARVEL_CORE_MEMBER_SUMS_H
#define QUARVEL_CORE_MEMBER_SUMS_H

#include <cstddef>
#include <cstring>

namespace quarvel {

// s[t] += x[t] for every t. Eight coordinates at a time through local copies, which the
// compiler turns into vector additions (the tables could overlap as far as it knows); each
// coordinate is still one float addition, as in the plain loop.
inline void add_row(float* s, const float* x, std::size_t d) {
  std::size_t t = 0;
  for (; t + 8 <= d; t += 8) {
    float a[8], b[8];
    std::memcpy(a, s + t, sizeof a);
    std::memcpy(b, x + t, sizeof b);
    for (int l = 0; l < 8; ++l) a[l] += b[l];
    std::memcpy(s + t, a, sizeof a);
  }
  for (; t < d; ++t) s[t] += x[t];
}

}  // namespace quarvel

#endif
