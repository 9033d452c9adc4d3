// Native building blocks reached by the test suite through .Call; not part of the user API.
#ifndef QUARVEL_BINDING_TEST_ROUTINES_H
#define QUARVEL_BINDING_TEST_ROUTINES_H

#include <Rinternals.h>

extern "C" {
SEXP quarvel_test_nearest_kernels(SEXP points, SEXP centroids, SEXP start_best, SEXP start_chosen);
SEXP quarvel_test_squared_bound(SEXP best);
SEXP quarvel_test_pair_distances(SEXP centroids);
}

#endif
