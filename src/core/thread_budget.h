// The one owner of the thread count. Every native entry and every parallel region asks
// threads_for_work() for its team, giving the work it is about to do; a region's
// num_threads clause takes team_size() of that team, and nothing else can make a team
// (tools/layout/check_threads.sh keeps every `omp parallel` in src/ to that form).
//
// The rules, in order:
//   - 1 thread in a build without OpenMP and in a child forked after the library was loaded
//     (OpenMP's pool does not survive a fork: parallel::mclapply would hang);
//   - a count asked for (requested >= 1) is capped by the usable processors: the affinity
//     mask, OMP_THREAD_LIMIT and the control group's CPU quota;
//   - the automatic count (requested <= 0) is the usable processors, capped further by
//     OMP_NUM_THREADS and by R CMD check's core limit (2), and by the processors other
//     processes leave idle (their running tasks now and their processor time since the last
//     look, sampled at most every 100 ms): a thread waiting for a processor holds every
//     other thread of its region up;
//   - then by work: one thread unless two would each have per_thread units (the
//     thresholds below), and one while the pool is asleep (no region for a few ms) unless the
//     region carries cold units, because waking a sleeping pool costs milliseconds here;
//   - a region that gets threads gets the whole count: libgomp ends the pool threads a
//     smaller team leaves out and starts them again for the next larger one.
// Results never depend on the count, so every one of these rules is free to change it.
#ifndef QUARVEL_CORE_THREAD_BUDGET_H
#define QUARVEL_CORE_THREAD_BUDGET_H

#include <cstddef>

namespace quarvel {

// Work is counted in distance evaluations of up to 8 coordinates; a longer one counts d / 8.
double distance_work(double evaluations, std::size_t d);

class thread_team;
thread_team threads_for_work(int requested, double work);

// A region inside a run whose team is `run` (from threads_for_work): that team, or one thread
// for too little work, but no check of a sleeping pool: the run's own regions, each following
// the last within a pass's time, keep it awake.
thread_team threads_within(const thread_team& run, double work);

// A k-means run's threads, sized here alone: the cap every region of the run asks within,
// for a few full passes (a run too small to pay for waking the pool stays on one thread
// throughout, and a forked child always does), and the team of its first assignment, every
// one of n points against every one of k centroids in d dimensions.
struct run_threads;
run_threads threads_for_run(int requested, std::size_t n, std::size_t k, std::size_t d);

// A team of threads for one region; only threads_for_work makes one larger than 1.
class thread_team {
 public:
  thread_team() = default;
  int size() const { return size_; }
  // The same team shrunk to at most `most` threads (never below 1).
  thread_team capped(int most) const {
    thread_team t;
    t.size_ = most < 1 ? 1 : (most < size_ ? most : size_);
    return t;
  }

 private:
  int size_ = 1;
  friend thread_team threads_for_work(int requested, double work);
  friend thread_team threads_within(const thread_team& run, double work);
};

struct run_threads {
  int cap;
  thread_team first;
};

// The num_threads clause of every parallel region.
inline int team_size(const thread_team& team) { return team.size(); }

// The threads of a call from R, by one policy: the count given as the argument, else the one
// set as the option (each >= 1; 0 when not given), capped at the usable processors; with
// neither, 0, the automatic count (threads_for_work's), or when reporting, default_threads().
// A forked child reports 1. capped: the argument asked for more than the usable processors
// (the option is capped without a word).
struct thread_choice {
  int threads;
  int usable;
  bool capped;
};
thread_choice choose_threads(int argument, int option, bool report);

// The processors this process may use: affinity mask, OMP_THREAD_LIMIT, cgroup quota (>= 1;
// 1 without OpenMP).
int usable_threads();

// The automatic count before any sampling of the load or of the work: usable_threads()
// capped by OMP_NUM_THREADS and by _R_CHECK_LIMIT_CORES_; 1 in a forked child.
int default_threads();

// The usable processors not taken by other processes (cached for 100 ms), at least 1.
int idle_threads();

// The largest team handed out since the last reset (for benchmarks); reset: start afresh.
int peak_team(bool reset);

// True in a child forked after the library was loaded.
bool in_forked_child();

// Called once when the library is loaded: registers the fork handler.
void watch_forks();

// The work thresholds, in distance_work units (see thread_budget.cpp for how they were
// measured). The setter serves the tests (0 and 0 split even the smallest region) and
// returns the previous pair.
struct work_thresholds {
  double per_thread;
  double cold;
};
work_thresholds current_work_thresholds();
work_thresholds set_work_thresholds(work_thresholds t);

}  // namespace quarvel

#endif
