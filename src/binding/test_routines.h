// Native building blocks reached by the test suite through .Call; not part of the user API.
#ifndef QUARVEL_BINDING_TEST_ROUTINES_H
#define QUARVEL_BINDING_TEST_ROUTINES_H

#include <Rinternals.h>

extern "C" {
// Centroid file parsing and the data utilities (util/test_entry_points.cpp).
SEXP _quarvel_test_parse_centroid_lines(SEXP text, SEXP k);
SEXP _quarvel_test_load_data(SEXP path);
SEXP _quarvel_test_trim(SEXP x, SEXP which);
SEXP _quarvel_test_permute(SEXP values, SEXP which);
SEXP _quarvel_test_extract_ball_data(SEXP source, SEXP destination, SEXP m);
SEXP _quarvel_test_ballkm_sse(SEXP data, SEXP centroids, SEXP members, SEXP k);
}

#endif
