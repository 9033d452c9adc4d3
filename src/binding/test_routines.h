// Native building blocks reached by the test suite through .Call; not part of the user API.
#ifndef QUARVEL_BINDING_TEST_ROUTINES_H
#define QUARVEL_BINDING_TEST_ROUTINES_H

#include <Rinternals.h>

extern "C" {
// Ball k-means: the ring driver with its print flag, the ring-free driver, the seeding, the
// neighbour lists and the centroid distance matrix.
SEXP _quarvel_test_ball_ring(SEXP data, SEXP k, SEXP tol, SEXP max_iter, SEXP init, SEXP print);
SEXP _quarvel_test_ball_noring(SEXP data, SEXP centroids, SEXP tol, SEXP max_iter, SEXP print);
SEXP _quarvel_test_ball_seeds(SEXP data, SEXP k, SEXP init);
SEXP _quarvel_test_ball_neighbors(SEXP radii, SEXP center_dists, SEXP i, SEXP previous,
                                  SEXP sorted);
SEXP _quarvel_test_ball_centers_dist(SEXP centroids, SEXP iteration, SEXP radii, SEXP shifts,
                                     SEXP center_dists);
}

#endif
