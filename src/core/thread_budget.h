// How many threads a run may use on this machine, decided in one place: the processors this
// process may run on (its CPU affinity mask), OpenMP's thread limit (OMP_THREAD_LIMIT), the
// CPU quota of its control group, and 1 in a forked child.
#ifndef QUARVEL_CORE_THREAD_BUDGET_H
#define QUARVEL_CORE_THREAD_BUDGET_H

namespace quarvel {

// At least 1; 1 in a build without OpenMP.
int available_threads();

// True in a child forked after the library was loaded (parallel::mclapply): OpenMP's
// thread pool does not survive a fork, so such a child runs every pass on one thread.
bool in_forked_child();

// Called once when the library is loaded: registers the fork handler.
void watch_forks();

}  // namespace quarvel

#endif
