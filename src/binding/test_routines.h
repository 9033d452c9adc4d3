// Native building blocks reached by the test suite through .Call; not part of the user API.
#ifndef QUARVEL_BINDING_TEST_ROUTINES_H
#define QUARVEL_BINDING_TEST_ROUTINES_H

#include <Rinternals.h>

extern "C" {
}

#endif
