// The fit's double sums (door/nearest_sums.h) over a table split into shards: each pass
// continues the sums where the shard before it left them, so that every sum keeps the
// stacked table's order and rounding, and the sharded fit has the stacked fit's bits. The
// running sums are held in long double; with wide false every step is rounded to double, as
// the stacked sums are then.
#ifndef QUARVEL_DOOR_SHARD_SUMS_H
#define QUARVEL_DOOR_SHARD_SUMS_H

#include <cstddef>
#include <vector>

#include "door/nearest_sums.h"

namespace quarvel {

// INOUT sums (k x d, row-major): per cluster and column, this shard's values added in point
// order; size (k): its members counted. labels are 1-based in 1..k.
void chain_cluster_sums(const column_view& points, const int* labels, std::size_t k,
                        double* sums, double* size);

// INOUT within (k): per cluster, this shard's squared distances to its centre (k x d,
// row-major) added in point order, each summed over its coordinates first.
void chain_within_sums(const column_view& points, const int* labels, const double* centres,
                       std::size_t k, bool wide, long double* within);

// INOUT column (d): per column, this shard's values added in point order (colMeans's sums).
void chain_column_sums(const column_view& points, bool wide, long double* column);

// INOUT total: this shard's (x - mean)^2 of column t added in point order, one chain over
// the columns in turn (sum(scale(x, scale = FALSE)^2)).
void chain_total(const column_view& points, std::size_t t, double mean, bool wide,
                 long double& total);

// The column means from the column sums of n points, and a long double sum as R's sum()
// returns it, as nearest_sums.h forms them.
double column_mean(long double sum, double n, bool wide);
double sum_as_double(long double sum, bool wide);

}  // namespace quarvel

#endif
