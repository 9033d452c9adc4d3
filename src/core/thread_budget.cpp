#include "core/thread_budget.h"

#include <fstream>
#include <string>

#ifdef _OPENMP
#include <omp.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define QUARVEL_HAVE_ATFORK 1
#endif

namespace quarvel {

namespace {

bool forked = false;

void note_fork_in_child() { forked = true; }

// The CPU quota of the process's control group in whole processors (rounded up), or 0 when
// it has none: cgroup v2's cpu.max ("max 100000" or "200000 100000"), else v1's pair.
int cgroup_cpu_quota() {
  long long quota = -1, period = 0;
  std::ifstream v2("/sys/fs/cgroup/cpu.max");
  if (v2) {
    std::string q;
    v2 >> q >> period;
    if (q != "max" && !q.empty()) quota = std::stoll(q);
  } else {
    std::ifstream q("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"), p("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    if (q && p) q >> quota, p >> period;
  }
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<int>((quota + period - 1) / period);
}

}  // namespace

int available_threads() {
#ifdef _OPENMP
  if (forked) return 1;
  int n = omp_get_num_procs();  // the processors of the affinity mask
  const int limit = omp_get_thread_limit();
  if (limit > 0 && limit < n) n = limit;
  int quota = 0;
  try {
    quota = cgroup_cpu_quota();
  } catch (...) {
    quota = 0;  // an unreadable quota file limits nothing
  }
  if (quota > 0 && quota < n) n = quota;
  return n < 1 ? 1 : n;
#else
  return 1;
#endif
}

bool in_forked_child() { return forked; }

void watch_forks() {
#ifdef QUARVEL_HAVE_ATFORK
  static bool registered = false;
  if (!registered) {
    pthread_atfork(nullptr, nullptr, note_fork_in_child);
    registered = true;
  }
#endif
}

}  // namespace quarvel
