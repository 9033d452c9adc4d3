// The registered routines, one line each, in registration order. Adding a routine is adding
// its line here: the driver declaration, the .Call wrapper and the registration row all come
// from this list. Every routine takes the same seven arguments.
#ifndef QUARVEL_BINDING_ROUTINES_H
#define QUARVEL_BINDING_ROUTINES_H

#include <Rcpp.h>

#include <string>

#define QUARVEL_ROUTINES(X) \
  X(lloyd)                  \
  X(elkan)                  \
  X(hamerly)                \
  X(annulus)                \
  X(exponion)               \
  X(tolva)                  \
  X(ball)

// The drivers: (data, k, tol, max_iter, init, int_option, return_cluster) -> result list.
#define QUARVEL_DECLARE_DRIVER(name)                                                      \
  Rcpp::List cpp_##name##_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter, \
                                 std::string init, int int_option, bool return_cluster);
QUARVEL_ROUTINES(QUARVEL_DECLARE_DRIVER)
#undef QUARVEL_DECLARE_DRIVER

// Entry points used only by the test suite to reach native building blocks directly. They
// are registered but not exported from the R namespace. X(symbol, number of arguments);
// each is declared in binding/test_routines.h.
#define QUARVEL_TEST_ROUTINES(X)            \
  X(_quarvel_test_parse_centroid_lines, 2)  \
  X(_quarvel_test_load_data, 1)             \
  X(_quarvel_test_trim, 2)                  \
  X(_quarvel_test_permute, 2)               \
  X(_quarvel_test_extract_ball_data, 3)     \
  X(_quarvel_test_ballkm_sse, 4)            \
  X(_quarvel_test_find_neighbors, 2)        \
  X(_quarvel_test_tolva_pass, 4)            \
  X(_quarvel_test_ball_ring, 6)             \
  X(_quarvel_test_ball_noring, 5)           \
  X(_quarvel_test_ball_seeds, 3)            \
  X(_quarvel_test_ball_neighbors, 5)        \
  X(_quarvel_test_ball_centers_dist, 5)     \
  X(_quarvel_test_ball_rings, 2)            \
  X(_quarvel_test_ball_blocked_distances, 3) \
  X(quarvel_test_nearest_kernels, 4)        \
  X(quarvel_test_squared_bound, 1)          \
  X(quarvel_test_pair_distances, 1)         \
  X(quarvel_test_gathered_kernels, 5)       \
  X(quarvel_test_order_keys, 3)           \
  X(quarvel_test_crossed_kernels, 6)

#endif
