// Threads in the engine. OpenMP comes through R's own flags (SHLIB_OPENMP_CXXFLAGS); a build
// without it runs every pass on one thread with the same results. How many threads a region
// gets is decided by core/thread_budget.h alone. Work is split over ranges
// of points whose results do not depend on one another; what is summed across threads is
// integers only (distance counts), never floats, so no result depends on the thread count.
#ifndef QUARVEL_CORE_PARALLEL_H
#define QUARVEL_CORE_PARALLEL_H

#include <cstddef>

#include "core/thread_budget.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace quarvel {

// Points go to threads in blocks of this many (a multiple of 64, so that per-point bit
// flags packed in 64-bit words never share a word between threads).
constexpr std::size_t parallel_block = 256;

// Threads take this many blocks at a time as they free up (the cores are not equally fast,
// so work is not split evenly in advance).
constexpr int parallel_run = 16;

// The number of the calling thread inside a parallel region (0 outside one).
inline int thread_number() {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

}  // namespace quarvel

#endif
