#include "core/memory_guard.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quarvel {

namespace {

constexpr std::size_t size_max = std::numeric_limits<std::size_t>::max();

std::size_t saturating_product(std::size_t a, std::size_t b) {
  if (a != 0 && b > size_max / a) return size_max;
  return a * b;
}

std::size_t physical_memory_bytes() {
#ifdef _WIN32
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<std::size_t>(status.ullTotalPhys);
#else
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return saturating_product(static_cast<std::size_t>(pages), static_cast<std::size_t>(page_size));
#endif
}

// A container's memory limit: cgroup v2 "memory.max", else cgroup v1 "memory.limit_in_bytes".
// "max", a missing file or anything unreadable means no limit (0).
std::size_t control_group_limit_bytes() {
  const char* files[] = {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"};
  for (const char* file : files) {
    std::ifstream in(file);
    unsigned long long limit = 0;
    if (in >> limit && limit > 0) return static_cast<std::size_t>(limit);
  }
  return 0;
}

std::string human_bytes(std::size_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024.0 && unit < 6) {
    value /= 1024.0;
    ++unit;
  }
  char out[32];
  std::snprintf(out, sizeof(out), unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return out;
}

}  // namespace

std::size_t requested_bytes(const std::vector<table_size>& tables) {
  std::size_t total = 0;
  for (const table_size& t : tables) {
    if (t.rows <= 0 || t.cols <= 0) continue;
    const std::size_t bytes =
        saturating_product(saturating_product(static_cast<std::size_t>(t.rows),
                                              static_cast<std::size_t>(t.cols)),
                           t.element_bytes);
    total = bytes > size_max - total ? size_max : total + bytes;
  }
  return total;
}

std::size_t memory_limit_bytes() {
  const std::size_t physical = physical_memory_bytes();
  const std::size_t group = control_group_limit_bytes();
  if (physical == 0) return group;
  if (group == 0) return physical;
  return group < physical ? group : physical;
}

void check_memory_request(const char* routine, std::size_t n, long long k, std::size_t d,
                          std::initializer_list<table_size> tables) {
  check_memory_request(routine, n, k, d, std::vector<table_size>(tables));
}

void check_memory_request(const char* routine, std::size_t n, long long k, std::size_t d,
                          const std::vector<table_size>& tables) {
  const std::size_t limit = memory_limit_bytes();
  const std::size_t bytes = requested_bytes(tables);
  if (limit == 0 || bytes <= limit) return;
  std::ostringstream msg;
  msg << routine << " with k = " << k << " clusters, n = " << n << " points and d = " << d
      << " columns needs ";
  if (bytes == size_max) {
    msg << "more memory than can be addressed";
  } else {
    msg << bytes << " bytes (" << human_bytes(bytes) << ") of memory";
  }
  msg << ", more than the " << human_bytes(limit)
      << " this machine has; use a smaller k or fewer points.";
  throw memory_request_error(msg.str());
}

}  // namespace quarvel
