// The table of drivers the engine dispatches on. Each algorithm file defines its entry;
// adding an algorithm is one file and one line of QUARVEL_ALGORITHMS (core/algorithm_list.h).
#ifndef QUARVEL_CORE_DRIVER_H
#define QUARVEL_CORE_DRIVER_H

#include <cstddef>
#include <memory>

#include "core/algorithm_list.h"
#include "core/float_rows.h"
#include "core/iteration_step.h"
#include "core/run.h"

namespace quarvel {

struct driver {
  const char* name;   // "lloyd", as the R side names it
  const char* title;  // "Lloyd k-means", as messages name it
  // Refuses, before any table is allocated, a k the driver cannot index and tables the
  // machine cannot hold (an R error naming the shape, not a killed process).
  void (*check)(const char* title, std::size_t n, int k, std::size_t d);
  // The algorithm's assignment step, made once per run for the engine's loop.
  std::unique_ptr<assignment_step> (*step)(loop_state& state);
};

#define QUARVEL_DECLARE_DRIVER(name) extern const driver name##_driver;
QUARVEL_ALGORITHMS(QUARVEL_DECLARE_DRIVER)
#undef QUARVEL_DECLARE_DRIVER

}  // namespace quarvel

#endif
