// A certified front-door run is Lloyd's algorithm in exact arithmetic on the caller's
// doubles: every point goes to the centre at the smallest exact squared distance (ties to the
// lower index) and every centre is the correctly rounded double of its members' exact mean.
// The float table the algorithms search is these points moved and scaled (conditioned) and
// rounded; this is what the loop needs to keep the two in step.
#ifndef QUARVEL_CORE_EXACT_DOOR_H
#define QUARVEL_CORE_EXACT_DOOR_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/exact_sums.h"
#include "core/float_rows.h"
#include "core/point_view.h"

namespace quarvel {

// A value of column j as the float table holds it: (v - offset) * 2^scale, rounded to
// float, -0 made +0.
inline float conditioned_value(double v, double offset, int scale) {
  return static_cast<float>(std::ldexp(v - offset, scale)) + 0.0f;
}

struct exact_points {
  point_view data;                    // the caller's doubles
  const exact_layout* layout = nullptr;  // the words of their exact sums
  const double* offset = nullptr;     // per column, and the power of two, of the float table
  int scale = 0;
  const double* seeds = nullptr;      // k x d, row-major, in the data's units
  std::size_t seeds_rows = 0;         // k

  // OUT rows (k x d floats): centres (k x d doubles, row-major) as the float table sees them.
  void condition(const double* centres, float_rows& rows) const {
    for (std::size_t c = 0; c < rows.rows(); ++c)
      for (std::size_t j = 0; j < data.d; ++j) rows(c, j) = conditioned_value(centres[c * data.d + j], offset[j], scale);
  }
};

}  // namespace quarvel

#endif
