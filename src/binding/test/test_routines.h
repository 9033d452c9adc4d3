// Native building blocks reached by the test suite through .Call; not part of the user API.
#ifndef QUARVEL_BINDING_TEST_ROUTINES_H
#define QUARVEL_BINDING_TEST_ROUTINES_H

#include <Rcpp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/r_tables.h"

extern "C" {
// Centroid file parsing and the data utilities (util_entries.cpp).
SEXP quarvel_test_parse_centroid_lines(SEXP text, SEXP k);
SEXP quarvel_test_load_data(SEXP path);
SEXP quarvel_test_trim(SEXP x, SEXP which);
SEXP quarvel_test_permute(SEXP values, SEXP which);
SEXP quarvel_test_extract_ball_data(SEXP source, SEXP destination, SEXP m);
SEXP quarvel_test_ballkm_sse(SEXP data, SEXP centroids, SEXP members, SEXP k);
// find_neighbors on a k x d centroid matrix with a k x 3 statistics matrix (count, radius,
// neighbours); returns every table it writes.
SEXP quarvel_test_find_neighbors(SEXP centroids, SEXP stats);
// find_neighbors and one tolva pass of the points against the centroids, from 0-based labels
// and a k x 3 statistics matrix; returns the labels, statistics and distance count after it.
SEXP quarvel_test_tolva_pass(SEXP points, SEXP centroids, SEXP labels, SEXP stats);
// Ball k-means: the ring driver with its print flag, the ring-free driver, the seeding, the
// neighbour lists and the centroid distance matrix.
SEXP quarvel_test_ball_ring(SEXP data, SEXP k, SEXP tol, SEXP max_iter, SEXP init, SEXP print);
SEXP quarvel_test_ball_noring(SEXP data, SEXP centroids, SEXP tol, SEXP max_iter, SEXP print);
SEXP quarvel_test_ball_seeds(SEXP data, SEXP k, SEXP init);
SEXP quarvel_test_ball_neighbors(SEXP radii, SEXP center_dists, SEXP i, SEXP previous,
                                  SEXP sorted);
SEXP quarvel_test_ball_centers_dist(SEXP centroids, SEXP iteration, SEXP radii, SEXP shifts,
                                     SEXP center_dists);
// The ring of each distance for the given ring bounds, from the lookup table and by the rule.
SEXP quarvel_test_ball_rings(SEXP bounds, SEXP dists);
// The blocked first-assignment distances against the whole product.
SEXP quarvel_test_ball_blocked_distances(SEXP data, SEXP centroids, SEXP block_rows);
SEXP quarvel_test_nearest_kernels(SEXP points, SEXP centroids, SEXP start_best, SEXP start_chosen);
// The two nearest of nearest_two_centroids from every kernel here, and from a scalar loop.
SEXP quarvel_test_nearest_two(SEXP points, SEXP centroids);
SEXP quarvel_test_squared_bound(SEXP best);
SEXP quarvel_test_pair_distances(SEXP centroids);
// Distances and nearest choices of points taken by index against chosen centroid rows
// (gathered_entries.cpp).
SEXP quarvel_test_gathered_kernels(SEXP points, SEXP centroids, SEXP index, SEXP order, SEXP to);
// Squared distances of points taken by index to a run of centroid blocks (squares_entries.cpp).
SEXP quarvel_test_gathered_squares(SEXP points, SEXP centroids, SEXP index, SEXP first, SEXP last);
// The sorted (value, index) keys of the Exponion lists against keyed_less.
SEXP quarvel_test_order_keys(SEXP values, SEXP start, SEXP cuts);
// The bisector screen of the tolva pass from the scalar filters and from every kernel set
// (binding/test/crossed_entries.cpp).
SEXP quarvel_test_crossed_kernels(SEXP points, SEXP limits, SEXP midpoints, SEXP directions,
                                  SEXP centroids, SEXP reach, SEXP cut);
}

// data (n x d, rounded to float unless doubles), labels (1..k), k, drop (1-based rows that
// join and then leave their cluster again), parts, doubles: list(means = k x d, counts = k)
// from the exact sums (core/exact_sums.h), every row added on the given number of partial
// sums, merged; the means are floats, or doubles when doubles is TRUE.
extern "C" SEXP quarvel_test_exact_means(SEXP data, SEXP labels, SEXP k, SEXP drop, SEXP parts,
                                         SEXP doubles);

// data (n x d doubles), threads: c(the double chain, the long double chain as hi + lo) of
// the total sum of squares (door/chained_total.h), each from its own column means.
extern "C" SEXP quarvel_test_chained_sum(SEXP data, SEXP threads);

// As quarvel_run, in the modes only the tests reach (run_entries.cpp).
extern "C" SEXP quarvel_test_run(SEXP data, SEXP centroids, SEXP algorithm, SEXP tol, SEXP max_iter,
                                 SEXP options);

// x, a, b (doubles of one length): c(the sign of |x - a|^2 - |x - b|^2, the same from the
// integers alone) (core/exact_compare.h).
extern "C" SEXP quarvel_test_compare_squared(SEXP x, SEXP a, SEXP b);

// The thread owner (thread_entries.cpp): the team threads_for_work() gives for (requested,
// work), an integer; the largest team handed out since the last reset (TRUE: reset it); the
// work thresholds c(per_thread, cold), set unless NULL, the previous ones returned.
extern "C" SEXP quarvel_threads_for_work(SEXP requested, SEXP work);
// The thread counts of this process: c(usable, default, forked).
extern "C" SEXP quarvel_threads_available();
extern "C" SEXP quarvel_peak_team(SEXP reset);
extern "C" SEXP quarvel_work_thresholds(SEXP per_thread, SEXP cold);

// The registration list, X(symbol, number of arguments).
namespace quarvel {
// The 0-based rows of a table of `rows` rows that an integer vector names; an R error
// "<what> out of range" for one beyond it.
inline std::vector<std::uint32_t> row_numbers(SEXP values, std::size_t rows, const char* what) {
  const Rcpp::IntegerVector in(values);
  const std::vector<std::uint32_t> out(in.begin(), in.end());
  for (std::uint32_t x : out)
    if (x >= rows) Rcpp::stop(std::string(what) + " out of range");
  return out;
}

// What the tests of the gathered kernels take: points and centroids (numeric matrices,
// rounded to float) and index, the 0-based rows of points to measure.
struct gathered_case {
  gathered_case(SEXP points_sexp, SEXP centroids_sexp, SEXP index_sexp)
      : points(matrix_to_rows(Rcpp::NumericMatrix(points_sexp))),
        centroids(matrix_to_rows(Rcpp::NumericMatrix(centroids_sexp))),
        index(row_numbers(index_sexp, points.rows(), "index")) {}
  const float_rows points, centroids;
  const std::vector<std::uint32_t> index;
};
}  // namespace quarvel

#define QUARVEL_TEST_ROUTINES(X)            \
  X(quarvel_test_parse_centroid_lines, 2)  \
  X(quarvel_test_load_data, 1)             \
  X(quarvel_test_trim, 2)                  \
  X(quarvel_test_permute, 2)               \
  X(quarvel_test_extract_ball_data, 3)     \
  X(quarvel_test_ballkm_sse, 4)            \
  X(quarvel_test_find_neighbors, 2)        \
  X(quarvel_test_tolva_pass, 4)            \
  X(quarvel_test_ball_ring, 6)             \
  X(quarvel_test_ball_noring, 5)           \
  X(quarvel_test_ball_seeds, 3)            \
  X(quarvel_test_ball_neighbors, 5)        \
  X(quarvel_test_ball_centers_dist, 5)     \
  X(quarvel_test_ball_rings, 2)            \
  X(quarvel_test_ball_blocked_distances, 3) \
  X(quarvel_test_nearest_kernels, 4)        \
  X(quarvel_test_nearest_two, 2)            \
  X(quarvel_test_squared_bound, 1)          \
  X(quarvel_test_pair_distances, 1)         \
  X(quarvel_test_gathered_kernels, 5)       \
  X(quarvel_test_gathered_squares, 5)       \
  X(quarvel_test_order_keys, 3)           \
  X(quarvel_test_crossed_kernels, 7)       \
  X(quarvel_test_exact_means, 6)          \
  X(quarvel_test_chained_sum, 2)          \
  X(quarvel_test_compare_squared, 3)       \
  X(quarvel_test_run, 6)                   \
  X(quarvel_threads_for_work, 2)          \
  X(quarvel_work_thresholds, 2)           \
  X(quarvel_peak_team, 1)                 \
  X(quarvel_threads_available, 0)

#endif
