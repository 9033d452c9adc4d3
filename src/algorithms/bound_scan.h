// The bound helpers of the certified searches that the scans of kernels/bound_scan.h leave
// out: the outward-rounded loosening and the squared screen with room for rounding.
#ifndef QUARVEL_ALGORITHMS_BOUND_SCAN_H
#define QUARVEL_ALGORITHMS_BOUND_SCAN_H

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/float_slack.h"
#include "kernels/bound_scan.h"
#include "kernels/centroid_blocks.h"

namespace quarvel {

// l[c] := (l[c] - m[c]) rounded downward (slack.carry_down): the certified loosening.
inline void subtract_each_down(float* l, const float* m, std::size_t k, const float_slack& slack) {
  for (std::size_t c = 0; c < k; ++c) l[c] = slack.carry_down(l[c] - m[c]);
}

// A squared bound below which every squared distance whose root could change either bound of
// a one-lower-bound search lies (root < tie_cut(u) or root < l): no root of a squared
// distance at or above it is taken. Each part is 0 where its bound can take nothing (NaN or
// not positive), as in squared_bound.
inline float square_screen(float u, float l, const float_slack& slack) {
  const float a = squared_bound(slack.tie_cut(u)), b = squared_bound(l);
  return a > b ? a : b;
}

// A published search over a whole row of squares (its own centroid a at distance u, whose
// lane is passed over) ends with u the least distance of the row and l the least of the rest, whatever else it
// offers on the way. Both come from the two least squares (a root is monotone); the screen
// returned admits every square whose root is at most that l, so the nearest and the
// second-nearest are still offered, in the scan's order with the rest that pass, and the
// scan ends where the unscreened one would, after a few offers instead of every new minimum.
inline float whole_row_screen(const float* sq, std::size_t width, std::size_t a, float u) {
  float least, next;
  two_least(sq, width, a, least, next);
  const float r1 = std::sqrt(least), r2 = std::sqrt(next);
  const float final_l = u <= r1 ? r1 : (u < r2 ? u : r2);  // the second least of u, r1, r2
  return squared_bound(std::nextafter(final_l, std::numeric_limits<float>::infinity()));
}

}  // namespace quarvel

#endif
