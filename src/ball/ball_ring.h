// Ball k-means with dividing rings.
#ifndef QUARVEL_BALL_RING_H
#define QUARVEL_BALL_RING_H

#include <Rcpp.h>

#include <string>

#include "ball/ball_types.h"

namespace quarvel {

// Seeds with init_ball_centroids (init: "random", "sequential" or a Ball centroid file) and
// iterates until tol (as a float) reaches the root mean square centroid shift or max_iter
// iterations have run (0 or less: none). The centroids returned are the means of the last
// iteration; with no iteration they are all zero, not the seeds. Counts n * k for the first
// assignment, k * k per completed iteration, one per member of each recomputed cluster and
// (j + 2) per point measured in ring j. With print set, writes the run's statistics.
output_data ball_k_means_Ring(const point_matrix& points, bool print, int k, double tol,
                              int max_iter, std::string init, int seeding_option);

// The same run for a caller that hands over its point matrix together with R's matrix it was
// converted from. Seeding and the first assignment read the point matrix; it is then released
// and the iterations get their rows from data, converted again, so that the two float copies
// of the points never coexist. points is left empty.
output_data ball_k_means_Ring(point_matrix&& points, const Rcpp::NumericMatrix& data, bool print,
                              int k, double tol, int max_iter, std::string init,
                              int seeding_option);

}  // namespace quarvel

#endif
