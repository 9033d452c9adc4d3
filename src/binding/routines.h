// The registered routines, one line each, in registration order. Adding a routine is adding
// its line here: the driver declaration, the .Call wrapper and the registration row all come
// from this list. Every routine takes the same seven arguments.
#ifndef QUARVEL_BINDING_ROUTINES_H
#define QUARVEL_BINDING_ROUTINES_H

#include <Rcpp.h>

#include <string>

#define QUARVEL_ROUTINES(X) \
  X(lloyd)

// The drivers: (data, k, tol, max_iter, init, int_option, return_cluster) -> result list.
#define QUARVEL_DECLARE_DRIVER(name)                                                      \
  Rcpp::List cpp_##name##_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter, \
                                 std::string init, int int_option, bool return_cluster);
QUARVEL_ROUTINES(QUARVEL_DECLARE_DRIVER)
#undef QUARVEL_DECLARE_DRIVER

// Entry points used only by the test suite to reach native building blocks directly. They
// are registered but not exported from the R namespace. X(symbol, number of arguments);
// each is declared in binding/test_routines.h.
#define QUARVEL_TEST_ROUTINES(X)      \
  X(quarvel_test_nearest_kernels, 4) \
  X(quarvel_test_squared_bound, 1)   \
  X(quarvel_test_pair_distances, 1)

#endif
