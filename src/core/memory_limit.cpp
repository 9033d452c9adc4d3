#include "core/memory_limit.h"

#include <fstream>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quarvel {

namespace {

std::uint64_t physical_memory_bytes() {
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status)) return static_cast<std::uint64_t>(status.ullTotalPhys);
  return 0;
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
#else
  return 0;
#endif
}

// A cgroup limit file holds a byte count, or "max" (v2) / a huge number (v1) when unlimited.
std::uint64_t cgroup_limit_bytes(const char* path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  try {
    return static_cast<std::uint64_t>(std::stoull(text));
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::uint64_t machine_memory_bytes() {
  std::uint64_t limit = physical_memory_bytes();
  for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    const std::uint64_t cg = cgroup_limit_bytes(path);
    if (cg > 0 && (limit == 0 || cg < limit)) limit = cg;
  }
  return limit;
}

}  // namespace quarvel
