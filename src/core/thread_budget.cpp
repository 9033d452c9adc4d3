#include "core/thread_budget.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#ifdef _OPENMP
#include <omp.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <dirent.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#define QUARVEL_HAVE_ATFORK 1
#endif

namespace quarvel {

namespace {

std::atomic<bool> forked{false};

void note_fork_in_child() { forked.store(true); }

// Measured on an 8-core VM (bench/threads.R, bench/results/threads.md): a region on a pool
// that has just run costs 3-10 us to start and join, about 20,000 units of the blocked float
// kernel (~0.5 ns a unit), so a thread is worth waking for 50,000 units of its own. A pool
// asleep (no region for more than ~3 ms, when libgomp's threads stop spinning) takes ~8 ms
// to start on 4-8 threads: a region goes parallel from cold only past 16,000,000 units
// (~8 ms of one thread's work).
std::atomic<double> per_thread_work{50000.0};
std::atomic<double> cold_work{16000000.0};
constexpr double unit_seconds = 0.5e-9;
constexpr long long warm_after_ns = 2000000;  // a pool stays awake this long after a region

// The largest team handed out since the last peak_team(true): what a run really used.
std::atomic<int> peak{1};

// When the last team of several threads is expected to be done, plus warm_after_ns.
std::atomic<long long> warm_until{0};

// A region runs on one thread or on the whole team, never on a part of it: libgomp ends the
// pool threads a smaller team leaves out and starts new ones for the next larger team (an
// iteration whose regions alternated 4 and 2 threads started two threads each time). A region
// is worth a team when two threads would each have min_work_per_thread units of it.
bool worth_a_team(double work) {
  const double per = per_thread_work.load();
  return per <= 0 || work >= 2.0 * per;
}

// The pool is awake until a team's work is done, as far as can be told; never less long than
// an earlier team said (a run's cap outlasts the regions within it).
void note_warm(long long now, double work, int n) {
  double busy_ns = work * unit_seconds * 1e9 / n;
  if (busy_ns > 6e10) busy_ns = 6e10;
  const long long until = now + static_cast<long long>(busy_ns) + warm_after_ns;
  if (until > warm_until.load()) warm_until.store(until);
}

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

// A positive whole number at the start of an environment variable ("4" or OpenMP's list
// "4,2"), else 0.
int env_count(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return 0;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return end != v && n > 0 && n < 1000000 ? static_cast<int>(n) : 0;
}

// Tasks on the whole machine ready to run now (/proc/loadavg's "running/total"), less this
// process's own (its pool may be spinning); -1 where /proc cannot tell.
int others_running() {
#ifdef QUARVEL_HAVE_ATFORK
  std::ifstream load("/proc/loadavg");
  if (!load) return -1;
  double a, b, c;
  int running = -1;
  char slash;
  if (!(load >> a >> b >> c >> running >> slash)) return -1;
  int own = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const std::size_t close = line.rfind(')');  // the name may hold spaces and brackets
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R') ++own;
    }
    closedir(tasks);
  }
  const int others = running - own;
  return others < 0 ? 0 : others;
#else
  return -1;
#endif
}

// The processor time of the whole machine in use (user, system, interrupts, stolen by the
// hypervisor) and of this process, in seconds, at a moment.
struct cpu_sample {
  long long wall_ns = -1;
  double busy = 0.0;
  double own = 0.0;
};

bool read_cpu(cpu_sample& s, long long now) {
#ifdef QUARVEL_HAVE_ATFORK
  std::ifstream stat("/proc/stat");
  std::string cpu;
  long long user, nice, system, idle, iowait, irq, softirq, steal = 0;
  if (!(stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq) || cpu != "cpu")
    return false;
  stat >> steal;
  const long tick = sysconf(_SC_CLK_TCK);
  timespec own;
  if (tick <= 0 || clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0) return false;
  s.wall_ns = now;
  s.busy = static_cast<double>(user + nice + system + irq + softirq + steal) / static_cast<double>(tick);
  s.own = static_cast<double>(own.tv_sec) + 1e-9 * static_cast<double>(own.tv_nsec);
  return true;
#else
  (void)s;
  (void)now;
  return false;
#endif
}

cpu_sample last_cpu;  // touched on the calling thread only, between regions

// The processors other processes kept busy since the last sample, when it is 50 ms to 5 s
// old (else -1); the sample is then renewed. Their tasks come and go (a build starts a
// compiler every few hundred ms), so a moment's count of running tasks alone misses them.
int others_busy(long long now) {
  cpu_sample s;
  if (!read_cpu(s, now)) return -1;
  int out = -1;
  const long long window = now - last_cpu.wall_ns;
  if (last_cpu.wall_ns >= 0 && window >= 50000000 && window <= 5000000000LL) {
    const double others = ((s.busy - last_cpu.busy) - (s.own - last_cpu.own)) / (1e-9 * static_cast<double>(window));
    out = others < 0 ? 0 : static_cast<int>(others + 0.5);
  }
  if (last_cpu.wall_ns < 0 || window >= 50000000) last_cpu = s;
  return out;
}

}  // namespace

double distance_work(double evaluations, std::size_t d) {
  return d > 8 ? evaluations * static_cast<double>(d) / 8.0 : evaluations;
}

int usable_threads() {
#ifdef _OPENMP
  int n = omp_get_num_procs();  // the processors of the affinity mask
  const int limit = omp_get_thread_limit();
  if (limit > 0 && limit < n) n = limit;
  static const int quota = [] {
    try {
      return cgroup_cpu_quota();
    } catch (...) {
      return 0;  // an unreadable quota file limits nothing
    }
  }();
  if (quota > 0 && quota < n) n = quota;
  return n < 1 ? 1 : n;
#else
  return 1;
#endif
}

int default_threads() {
  if (forked.load()) return 1;
  int n = usable_threads();
  const int omp = env_count("OMP_NUM_THREADS");
  if (omp > 0 && omp < n) n = omp;
  // Package checks (R CMD check --as-cran) allow two cores.
  const char* check = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (check && *check && std::strcmp(check, "false") != 0 && std::strcmp(check, "FALSE") != 0 &&
      n > 2)
    n = 2;
  return n;
}

int idle_threads() {
  static std::atomic<long long> sampled{-1};
  static std::atomic<int> idle{1};
  const long long now = now_ns();
  const long long last = sampled.load();
  if (last >= 0 && now - last < 100000000) return idle.load();
  int n = usable_threads();
#ifdef QUARVEL_HAVE_ATFORK
  int others = others_running();
  const int busy = others_busy(now);
  if (busy > others) others = busy;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (others >= 0 && online > 0) {
    const long free = online - others;
    if (free < n) n = free < 1 ? 1 : static_cast<int>(free);
  }
#endif
  idle.store(n);
  sampled.store(now);
  return n;
}

thread_team threads_for_work(int requested, double work) {
  thread_team team;
#ifdef _OPENMP
  if (forked.load()) return team;
  const int usable = usable_threads();
  int n = requested >= 1 ? (requested < usable ? requested : usable) : default_threads();
  if (n < 2) return team;
  if (!worth_a_team(work)) return team;
  const long long now = now_ns();
  if (now > warm_until.load() && work < cold_work.load()) return team;
  if (requested < 1) {
    const int idle = idle_threads();
    if (idle < n) n = idle;
    if (n < 2) return team;
  }
  team.size_ = n;
  if (n > peak.load()) peak.store(n);
  note_warm(now, work, n);
#else
  (void)requested;
  (void)work;
#endif
  return team;
}

thread_team threads_within(const thread_team& run, double work) {
  thread_team team;
#ifdef _OPENMP
  const int n = run.size_;
  if (n < 2 || forked.load() || !worth_a_team(work)) return team;
  team.size_ = n;
  note_warm(now_ns(), work, n);
#else
  (void)run;
  (void)work;
#endif
  return team;
}

bool in_forked_child() { return forked.load(); }

run_threads threads_for_run(int requested, std::size_t n, std::size_t k, std::size_t d) {
  const double pairs = static_cast<double>(n) * static_cast<double>(k);
  const int cap = team_size(threads_for_work(requested, distance_work(8.0 * pairs, d)));
  return run_threads{cap, threads_for_work(cap, distance_work(pairs, d))};
}

thread_choice choose_threads(int argument, int option, bool report) {
  const int usable = usable_threads();
  thread_choice out{0, usable, false};
  if (report && in_forked_child()) {
    out.threads = 1;
  } else if (argument >= 1) {
    out.capped = argument > usable;
    out.threads = out.capped ? usable : argument;
  } else if (option >= 1) {
    out.threads = option < usable ? option : usable;
  } else if (report) {
    out.threads = default_threads();
  }
  return out;
}

int peak_team(bool reset) {
  const int p = peak.load();
  if (reset) peak.store(1);
  return p;
}

void watch_forks() {
#ifdef QUARVEL_HAVE_ATFORK
  static bool registered = false;
  if (!registered) {
    read_cpu(last_cpu, now_ns());  // the first window of idle_threads() starts here
    pthread_atfork(nullptr, nullptr, note_fork_in_child);
    registered = true;
  }
#endif
}

work_thresholds current_work_thresholds() {
  return work_thresholds{per_thread_work.load(), cold_work.load()};
}

work_thresholds set_work_thresholds(work_thresholds t) {
  const work_thresholds old = current_work_thresholds();
  per_thread_work.store(t.per_thread < 0 ? 0 : t.per_thread);
  cold_work.store(t.cold < 0 ? 0 : t.cold);
  return old;
}

}  // namespace quarvel
