// Conversion of R's matrix into a point table, and the seeding of the centroid table.
#ifndef QUARVEL_CORE_SEEDING_H
#define QUARVEL_CORE_SEEDING_H

#include <Rcpp.h>

#include <cstdint>
#include <string>

#include "core/float_rows.h"

namespace quarvel {

// IN data (n x d, column-major doubles); returns n rows of d floats, each rounded to nearest.
float_rows matrix_to_rows(const Rcpp::NumericMatrix& data);

// Forward Fisher-Yates over v[0..m), exactly m - 1 draws of unif_rand (none for m <= 1).
// The third argument is accepted for callers that pass one and is ignored.
void shuffle(int* v, std::uint64_t m, int unused = 0);

// Number of points "random" seeding picks from: all of them, or the first 10,000 once there
// are a million or more.
std::size_t random_seed_candidates(std::size_t n);

// Rejects, before any table is built, the runs whose seeding or assignment would read
// outside the tables: no points, fewer than one cluster, or more clusters than the seeding
// has points to pick. A negative k fails with the length error of the table it would size.
void check_run_shape(std::size_t n, int k, const std::string& init);

// The part of the check every routine shares: n >= 1 and k >= 1 (negative k: length error).
void check_points_and_clusters(std::size_t n, int k);

// INOUT centroids (k rows of d); IN points; fills the first k rows from "random",
// "sequential" or the centroid file named by init.
void init_centroids(float_rows& centroids, const float_rows& points, int k, std::string init);

}  // namespace quarvel

#endif
