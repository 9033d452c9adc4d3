// R's numeric matrices as the core's tables.
#ifndef QUARVEL_BINDING_R_TABLES_H
#define QUARVEL_BINDING_R_TABLES_H

#include <Rcpp.h>

#include "core/float_rows.h"
#include "core/point_view.h"

namespace quarvel {

// The matrix's values in place; "Not a matrix." for a value without dimensions.
inline point_view view_of(const Rcpp::NumericMatrix& data) {
  if (!Rf_isMatrix(data)) throw Rcpp::not_a_matrix();
  return point_view{data.begin(), static_cast<std::size_t>(data.nrow()),
                    static_cast<std::size_t>(data.ncol())};
}

// n rows of d floats, each rounded to nearest.
inline float_rows matrix_to_rows(const Rcpp::NumericMatrix& data) {
  return rows_from_view(view_of(data));
}

}  // namespace quarvel

#endif
