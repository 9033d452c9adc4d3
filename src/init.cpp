// Called by R once when it loads the shared library.
#include "binding/registration.h"

extern "C" void R_init_quarvel(DllInfo* dll) { quarvel::register_routines(dll); }
