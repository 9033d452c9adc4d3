// The nearest-centre test of a certified run decided exactly on doubles: the sign of
// |x - a|^2 - |x - b|^2 = (b - a) . (2x - a - b). A double evaluation with a proven error
// bound settles almost every call; the rest are evaluated in integers (every double is an
// integer times a power of two), which is exact whatever the magnitudes (Shewchuk 1997: a
// filter, then exact arithmetic only where the filter is unsure).
#ifndef QUARVEL_CORE_EXACT_COMPARE_H
#define QUARVEL_CORE_EXACT_COMPARE_H

#include <cstddef>

namespace quarvel {

// -1, 0 or 1 as |x - a|^2 is below, equal to or above |x - b|^2, exactly: x is d doubles
// x[0], x[stride], ...; a and b are d doubles each. All values finite.
int compare_squared_distances(const double* x, std::size_t stride, const double* a, const double* b,
                              std::size_t d);

// Whether the comparison needed the integers (for tests).
int compare_squared_distances_exactly(const double* x, std::size_t stride, const double* a,
                                      const double* b, std::size_t d);

}  // namespace quarvel

#endif
