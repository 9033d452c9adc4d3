// The row addition of every mean update: s[t] += x[t], coordinate by coordinate.
#ifndef QUARVEL_CORE_ROW_ADD_H
#define QUARVEL_CORE_ROW_ADD_H

#include <cstddef>
#include <cstring>

namespace quarvel {

// Eight coordinates at a time through local copies, which the compiler turns into vector
// additions (the tables could overlap as far as it knows); each coordinate is still one float
// addition, as in the plain loop.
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
