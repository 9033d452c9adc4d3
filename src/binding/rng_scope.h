// R's generator for the core. Every routine loads R's generator state on entry and saves it when it leaves, on success and
// on failure. Declared first in a driver, the guard is destroyed last, after the driver's
// tables have been released.
#ifndef QUARVEL_BINDING_RNG_SCOPE_H
#define QUARVEL_BINDING_RNG_SCOPE_H

#include <R_ext/Random.h>

#include "core/uniform_source.h"

namespace quarvel {

// R's generator as the core's uniform source; use it inside a driver_rng_scope.
inline double r_unif_draw(void*) { return unif_rand(); }
inline uniform_source r_uniform() { return uniform_source{r_unif_draw, nullptr}; }

class driver_rng_scope {
 public:
  driver_rng_scope() { GetRNGstate(); }
  ~driver_rng_scope() { PutRNGstate(); }
  driver_rng_scope(const driver_rng_scope&) = delete;
  driver_rng_scope& operator=(const driver_rng_scope&) = delete;
};

}  // namespace quarvel

#endif
