// Every driver loads R's generator state on entry and saves it when it leaves, on success and
// on failure. Declared first in a driver, the guard is destroyed last, after the driver's
// tables have been released.
#ifndef QUARVEL_CORE_RNG_SCOPE_H
#define QUARVEL_CORE_RNG_SCOPE_H

#include <R_ext/Random.h>

namespace quarvel {

class driver_rng_scope {
 public:
  driver_rng_scope() { GetRNGstate(); }
  ~driver_rng_scope() { PutRNGstate(); }
  driver_rng_scope(const driver_rng_scope&) = delete;
  driver_rng_scope& operator=(const driver_rng_scope&) = delete;
};

}  // namespace quarvel

#endif
