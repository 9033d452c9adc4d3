// Between R's double matrices and the float point_matrix of Ball k-means.
#ifndef QUARVEL_BALL_CONVERT_H
#define QUARVEL_BALL_CONVERT_H

#include "ball/ball_types.h"

#include <Rcpp.h>

namespace quarvel {

// Entry (i, j) := data(i, j) rounded to the nearest float. Fails with "Not a matrix." for a
// value without dimensions.
point_matrix matrix_to_point_matrix(const Rcpp::NumericMatrix& data);

// The same shape in double, each float widened exactly (rows_to_matrix for point_matrix).
Rcpp::NumericMatrix point_matrix_to_matrix(const point_matrix& m);

}  // namespace quarvel

#endif
