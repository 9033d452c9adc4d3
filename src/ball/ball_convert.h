// Between the engine's tables and the float point_matrix of Ball k-means.
#ifndef QUARVEL_BALL_CONVERT_H
#define QUARVEL_BALL_CONVERT_H

#include "ball/ball_types.h"
#include "core/point_view.h"

namespace quarvel {

// Entry (i, j) := coordinate j of point i rounded to the nearest float.
point_matrix point_matrix_from_view(const point_view& points);

// The same values, row after row, and back; the first on up to `threads` threads.
point_matrix point_matrix_from_rows(const float_rows& rows, int threads = 1);
float_rows rows_from_point_matrix(const point_matrix& m);

}  // namespace quarvel

#endif
