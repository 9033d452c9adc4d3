// The points as the caller holds them: n rows of d doubles stored column after column (R's
// matrix layout). The drivers read it once into a float table of their own.
#ifndef QUARVEL_CORE_POINT_VIEW_H
#define QUARVEL_CORE_POINT_VIEW_H

#include <cstddef>

#include "core/float_rows.h"

namespace quarvel {

struct point_view {
  const double* values;
  std::size_t n;
  std::size_t d;

  // Coordinate j of point i rounded to the nearest float.
  float at(std::size_t i, std::size_t j) const { return static_cast<float>(values[i + j * n]); }
};

// n rows of d floats, each value rounded to nearest.
inline float_rows rows_from_view(const point_view& v) {
  float_rows rows(static_cast<long long>(v.n), static_cast<long long>(v.d));
  for (std::size_t i = 0; i < v.n; ++i) {
    float* row = rows.row(i);
    for (std::size_t j = 0; j < v.d; ++j) row[j] = v.at(i, j);
  }
  return rows;
}

}  // namespace quarvel

#endif
