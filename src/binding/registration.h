// Registration of the .Call routines with R.
#ifndef QUARVEL_BINDING_REGISTRATION_H
#define QUARVEL_BINDING_REGISTRATION_H

#include <R_ext/Rdynload.h>

namespace quarvel {

// Registers every routine of binding/routines.h and turns dynamic symbol lookup off, so R
// finds only the registered names.
void register_routines(DllInfo* dll);

}  // namespace quarvel

#endif
