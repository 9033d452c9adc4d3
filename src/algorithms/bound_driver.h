// The assignment step the bound-based algorithms (Elkan, Hamerly, Annulus, Exponion) share.
//
// The engine's loop moves the centroids; this step measures the centroid pairs, loosens
// every bound by the moves and runs the assignment pass. An algorithm plugs in as a policy
// class that owns its bounds and search tables and provides:
//
//   static constexpr long long max_clusters;       largest k it supports
//   static std::vector<table_size> tables(n, k, d); the tables it will allocate
//   explicit Algorithm(const bound_run&);           allocates its tables, once per call
//   void pair(i, j, dist, half);                    sees every centroid pair of the iteration
//                                                   (on several threads in no set order:
//                                                   it writes only what belongs to i, j)
//   void prepare(const bound_run&);                 per-iteration tables, after the pairs
//   void assign(bound_run&);                        the assignment pass over all points
//   void update_bounds(const bound_run&);           loosens the bounds by the movements
//
// With run.threads > 1 assign() splits the points over threads, each counting in its own
// scratch. update_bounds() may leave the loosening to the next assign(), which meets every
// point anyway: run.movement keeps its values until then.
//
// As defined, a run first assigns every point by brute force and then runs the pass once
// more against the starting centroids, before the first update; with the published rules
// the pass itself is the first assignment (every upper bound starts at the largest float, so
// every point is searched).
#ifndef QUARVEL_ALGORITHMS_BOUND_DRIVER_H
#define QUARVEL_ALGORITHMS_BOUND_DRIVER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/assign.h"
#include "core/centroid_pairs.h"
#include "core/float_rows.h"
#include "core/row_add.h"
#include "core/member_sums.h"
#include "core/memory_guard.h"
#include "core/parallel.h"
#include "core/steps.h"
#include "core/driver.h"
#include "core/iteration_step.h"
#include "core/float_slack.h"

namespace quarvel {

// The k of an algorithm with no limit of its own beyond the table sizes.
constexpr long long no_cluster_limit = std::numeric_limits<int>::max();

// What one thread of an assignment pass owns: the distances it evaluated (added to the run's
// count as an integer after the pass) and scratch for one point's distances to k centroids.
struct thread_scratch {
  distance_counter count = 0;
  std::vector<float> dist;
  // Scratch of the batched searches (bounds.h): squared distances of a few points to every
  // centroid, and candidate keys; sized by the search on first use.
  std::vector<float> squares;
  std::vector<std::uint64_t> keys;
  // Elkan's search: the centroids a point held before its last, in a run that marks unsure.
  std::vector<std::uint32_t> held;
  // The share of the points made exact in this thread's last block that went on to a search.
  float look_share = 0.0f;
  // Threads update their count and share once per block: padding keeps the next thread's
  // scratch off these cache lines.
  char padding[64] = {};
};

// The tables every bound-based run holds, created once per call. The points, the centroids
// in force and the labels are the engine loop's.
struct bound_run {
  explicit bound_run(loop_state& s)
      : points(s.points),
        n(s.n),
        d(s.d),
        k(s.k),
        centroids(s.centroids),
        labels(s.labels),
        movement(s.k, 0.0f),
        gap(s.k, float_max),
        slack(s.slack),
        published(s.options.published),
        run_team(s.team) {
    use_team(run_team);
  }

  const float_rows& points;
  const std::size_t n, d, k;
  const float_rows& centroids;   // in force during the assignment pass
  labels_t& labels;
  std::vector<float> movement;   // m(c): the last update's move of each centroid, as it loosens
  std::vector<float> gap;        // s(c): half the distance to the nearest other centroid
  centroid_blocks pair_blocks;   // transposed centroids for the pair pass, reused
  distance_counter distance_count = 0;
  int threads = 1;
  thread_team team;      // of the current pass
  std::vector<thread_scratch> per_thread;
  float_slack slack;       // identity unless the run is certified
  bool published = false;  // the papers' bound rules (run_options::published)
  thread_team run_team;    // of the whole run (loop_state::team)
  label_moves* moves = nullptr;  // where the pass hands its moves, when the loop takes them
  unsigned char* unsure = nullptr;  // loop_state::unsure, when the algorithm marks it

  // The team of the next pass, within the run's: the work of a pass falls as the bounds
  // tighten, and asking keeps the owner's view of a warm pool current.
  void size_team(double work) { use_team(threads_within(run_team, work)); }

  void use_team(const thread_team& t) {
    team = t;
    threads = team_size(team);
    const std::size_t had = per_thread.size();
    if (had < static_cast<std::size_t>(threads)) {
      per_thread.resize(static_cast<std::size_t>(threads));
      for (std::size_t t = had; t < per_thread.size(); ++t) per_thread[t].dist.assign(k, 0.0f);
    }
  }

  // After a pass: every thread's count into the run's.
  void collect_counts() {
    for (thread_scratch& scratch : per_thread) {
      distance_count += scratch.count;
      scratch.count = 0;
    }
  }
};

// The assign() of a bound scheme: its pass on one thread or shared among threads, with the
// bounds loosened on the way when the last update_bounds() asked for it (Scheme::loosen_).
// Scheme provides assign_pass<Loosen> and assign_threaded<Loosen>.
template <class Scheme>
class loosening_passes {
 public:
  // Hamerly's pair of bounds, for a scheme that keeps it (single_bound in bounds.h).
  point_bounds bounds() { return point_bounds(); }
  bool take_bounds(const bound_run&, const point_bounds&) { return false; }

  void assign(bound_run& run) {
    Scheme& self = static_cast<Scheme&>(*this);
    if (run.threads > 1) {
      if (loosen_)
        self.template assign_threaded<true>(run);
      else
        self.template assign_threaded<false>(run);
    } else if (loosen_) {
      self.template assign_pass<true>(run);
    } else {
      self.template assign_pass<false>(run);
    }
    loosen_ = false;
  }

 protected:
  bool loosen_ = false;
};

// Rejects a k above what the algorithm's index types can hold, before any table is built.
void check_cluster_limit(int k, long long max_clusters);

// The tables of a bound-based run besides the algorithm's own: the point table, both
// centroid tables, labels, per-cluster counts, movements and half-gaps, and the result.
std::vector<table_size> bound_run_tables(std::size_t n, long long k, std::size_t d);

template <class Algorithm>
void check_bound_run(const char* title, std::size_t n, int k, std::size_t d) {
  check_cluster_limit(k, Algorithm::max_clusters);
  std::vector<table_size> tables = bound_run_tables(n, k, d);
  for (const table_size& t : Algorithm::tables(n, k, d)) tables.push_back(t);
  check_memory_request(title, n, k, d, tables);
}

template <class Algorithm>
class bound_step final : public assignment_step {
 public:
  explicit bound_step(loop_state& s) : run_(s), algorithm_(run_) {}

  void first(loop_state& s) override {
    if (run_.published) {
      pass(s);
      return;
    }
    // Sets no bound: every upper bound stays at the largest float, so the pass that follows,
    // against the same centroids, tightens them (before the first update; a run of no
    // iteration makes none).
    first_assignment(run_.points, run_.centroids, run_.labels, s.distance_count, run_.threads);
    if (s.options.max_iter > 0) pass(s);
  }

  void next(loop_state& s) override {
    run_.movement = s.shift;
    // Certified: the movements that loosen the bounds cover the exact ones.
    if (run_.slack.certified)
      for (float& m : run_.movement) m = run_.slack.movement(m);
    algorithm_.update_bounds(run_);
    pass(s);
  }

  // Unlike Lloyd's shifts, the movements feed the bounds and are counted (k per iteration).
  bool counts_moves() const override { return true; }
  bool marks_unsure() const override { return Algorithm::marks_unsure; }
  point_bounds bounds() override { return algorithm_.bounds(); }
  bool take_bounds(const point_bounds& from) override { return algorithm_.take_bounds(run_, from); }

 private:
  void pass(loop_state& s) {
    // The last pass's distances foretell this one's; the bound test of a point costs about
    // two units of distance work.
    if (pass_distances_ >= 0)
      run_.size_team(distance_work(static_cast<double>(pass_distances_), run_.d) + 2.0 * static_cast<double>(run_.n));
    for_each_centroid_pair(
        run_.centroids, run_.gap, run_.distance_count, run_.pair_blocks,
        [&](std::size_t i, std::size_t j, float dist, float half) { algorithm_.pair(i, j, dist, half); },
        run_.threads);
    algorithm_.prepare(run_);
    const distance_counter before = run_.distance_count;
    // The first assignment (with its second pass) hands over nothing: the loop's update
    // starts from its labels.
    run_.moves = s.iteration >= 1 ? s.moves : nullptr;
    run_.unsure = Algorithm::marks_unsure ? s.unsure : nullptr;
    algorithm_.assign(run_);
    run_.moves = nullptr;
    pass_distances_ = static_cast<long long>(run_.distance_count - before);
    s.distance_count += run_.distance_count;
    run_.distance_count = 0;
  }

  bound_run run_;
  Algorithm algorithm_;
  long long pass_distances_ = -1;  // none yet: the first pass keeps the run's first team
};

template <class Algorithm>
std::unique_ptr<assignment_step> make_bound_step(loop_state& s) {
  return std::unique_ptr<assignment_step>(new bound_step<Algorithm>(s));
}

// The engine's entry for a bound-based algorithm.
template <class Algorithm>
constexpr driver bound_driver(const char* name, const char* title) {
  return driver{name, title, check_bound_run<Algorithm>, make_bound_step<Algorithm>};
}

}  // namespace quarvel

#endif
