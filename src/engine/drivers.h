// The table of drivers the engine dispatches on. Each algorithm file defines its entry;
// adding an algorithm is one file and one line of engine.cpp.
#ifndef QUARVEL_ENGINE_DRIVERS_H
#define QUARVEL_ENGINE_DRIVERS_H

#include <cstddef>

#include "core/point_view.h"
#include "engine/run.h"

namespace quarvel {

struct driver {
  const char* name;   // "lloyd", as the R side names it
  const char* title;  // "Lloyd k-means", as messages name it
  // Refuses, before any table is allocated, a k the driver cannot index and tables the
  // machine cannot hold (an R error naming the shape, not a killed process).
  void (*check)(const char* title, std::size_t n, int k, std::size_t d);
  // IN points (n x d), seeds (k x d, k >= 1, checked first); returns the run.
  run_result (*run)(const char* title, const point_view& points, const float_rows& seeds,
                    const run_options& options);
};

extern const driver lloyd_driver, elkan_driver, hamerly_driver, annulus_driver,
    exponion_driver, tolva_driver, ball_driver;

}  // namespace quarvel

#endif
