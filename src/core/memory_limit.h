// How much memory the machine could ever give one call, so that a table request far beyond
// it is refused with a clear message instead of being attempted: on Linux an attempt can
// succeed lazily and then get R killed when the pages are touched.
#ifndef QUARVEL_CORE_MEMORY_LIMIT_H
#define QUARVEL_CORE_MEMORY_LIMIT_H

#include <cstdint>

namespace quarvel {

// Physical memory in bytes, lowered to the container's memory limit where one is set;
// 0 when the platform does not tell.
std::uint64_t machine_memory_bytes();

}  // namespace quarvel

#endif
