// The result list every registered routine returns.
#ifndef QUARVEL_BINDING_RESULT_LIST_H
#define QUARVEL_BINDING_RESULT_LIST_H

#include <Rcpp.h>

#include "core/float_rows.h"

namespace quarvel {

// A k x d double matrix of the table, each float widened exactly; 0 x 0 for no rows.
Rcpp::NumericMatrix rows_to_matrix(const float_rows& table);

// list(centroids, iterations, distance_calculations[, cluster]). The cluster of each input
// row is recomputed in double precision against the returned centroids (ties to the lowest
// index), independently of the float labels the driver used.
Rcpp::List make_result_list(const Rcpp::NumericMatrix& data, const Rcpp::NumericMatrix& centroids,
                            int iterations, double distance_calculations, bool return_cluster);

}  // namespace quarvel

#endif
