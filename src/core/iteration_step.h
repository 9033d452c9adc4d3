// What an algorithm contributes to the engine's one iteration loop (engine/iteration_loop.h):
// its assignment step. The loop owns everything else: the centroid update (the caller's
// choice), the empty-cluster rule, the convergence test, the observer, the result rule and
// the distance count's bookkeeping.
//
// Every algorithm is run in Lloyd's order: assign every point against the starting
// centroids (first), then per iteration move each centroid to the mean of its members, stop
// if the centroids moved by at most tol, and assign every point against the new centroids
// (next). The labels in loop_state are therefore always the assignment to loop_state's
// centroids, whatever stops the run.
#ifndef QUARVEL_CORE_ITERATION_STEP_H
#define QUARVEL_CORE_ITERATION_STEP_H

#include <cstddef>
#include <string>
#include <vector>

#include "core/float_rows.h"
#include "core/float_slack.h"
#include "core/run.h"
#include "core/thread_budget.h"

namespace quarvel {

// Where a step's threaded pass hands the points whose label it changed, so that the loop's
// update needs no scan of its own afterwards (one parallel region an iteration fewer). A pass
// that takes it calls open with its thread count; if open returns true, every point whose
// label the pass changes goes to moved exactly once, with its final label, from the thread
// numbered slot, and close follows the pass (a pass on one thread opens one slot). A pass
// that does not take it, or is refused, leaves the update to find the moves itself. The first
// assignment hands over nothing: the update starts from its labels.
class label_moves {
 public:
  virtual ~label_moves() = default;
  virtual bool open(int threads) = 0;
  virtual void moved(int slot, std::size_t i, int to) = 0;
  virtual void close() = 0;
};

struct loop_state {
  loop_state(const float_rows& pts, const float_rows& seeds, const run_options& opts)
      : points(pts),
        n(pts.rows()),
        d(pts.cols()),
        k(seeds.rows()),
        teams(threads_for_run(opts.threads, pts.rows(), seeds.rows(), pts.cols())),
        options(with_threads(opts, teams.cap)),
        slack(float_slack::for_width(pts.cols(), opts.certified, opts.exact_margin)),
        threads(teams.cap),
        team(teams.first),
        centroids(seeds),
        new_centroids(static_cast<long long>(seeds.rows()), static_cast<long long>(pts.cols())),
        labels(pts.rows(), 0),
        counts(seeds.rows(), 0),
        shift(seeds.rows(), 0.0f) {}

  const float_rows& points;
  const std::size_t n, d, k;
  const run_threads teams;    // sized once, here, for the whole run
  const run_options options;  // the caller's, with threads capped to the run's
  const float_slack slack;    // identity unless the run is certified
  const int threads;          // the run's cap: each region asks for its share of it
  const thread_team team;     // the run's team, sized for its first assignment
  float_rows centroids;      // in force: what the last assignment was made against
  float_rows new_centroids;  // the last update's means
  labels_t labels;           // per point, against centroids
  std::vector<int> counts;   // members per cluster, from the last update
  std::vector<float> shift;  // per centroid, its move in the last update (float distance)
  distance_counter distance_count = 0;
  int iteration = 0;         // updates made so far
  label_moves* moves = nullptr;  // the loop's update, where it can take moves from a pass
  // A run in exact arithmetic (run_options::exact): per point, set to 1 by a pass that cannot
  // prove its float choice is the exact one (core/float_slack.h); the loop decides those
  // again and clears the marks. Null otherwise.
  unsigned char* unsure = nullptr;

 private:
  static run_options with_threads(run_options o, int threads) {
    o.threads = threads;
    return o;
  }
};

// Hamerly's two bounds a point (an upper bound on the distance to its own centroid, a lower
// bound on the distance to every other), as Hamerly, Annulus and Exponion keep them: n floats
// each, valid against the centroids of the step's last pass. Null where a step keeps none.
struct point_bounds {
  float* upper = nullptr;
  float* lower = nullptr;
};

class assignment_step {
 public:
  virtual ~assignment_step() = default;
  // OUT s.labels: every point against s.centroids, the starting centroids (labels all 0 on
  // entry). Counts what it evaluates in s.distance_count.
  virtual void first(loop_state& s) = 0;
  // OUT s.labels: every point against s.centroids, which have just replaced the centroids of
  // the last assignment, each moved by s.shift[c].
  virtual void next(loop_state& s) = 0;
  // Whether the k moves of each update are distance evaluations of this algorithm (they feed
  // its bounds), counted by the loop.
  virtual bool counts_moves() const { return false; }
  // Whether its passes mark their unsure points in s.unsure (else the exact loop screens
  // every point itself).
  virtual bool marks_unsure() const { return false; }
  // What ran, for a step that changes algorithm between passes (engine/auto_step.h):
  // "auto: lloyd 3, hamerly 45"; empty for one algorithm's step.
  virtual std::string ran() const { return std::string(); }
  // Its bounds, where it keeps Hamerly's pair (engine/auto_step.h).
  virtual point_bounds bounds() { return point_bounds(); }
  // Where it keeps Hamerly's pair, takes over another step's (n each, valid against the
  // centroids in force), so that next() goes on from them, and returns true.
  virtual bool take_bounds(const point_bounds&) { return false; }

  // A run split into shards (engine/shard_run.h). A pass that reads values of whole
  // clusters which each shard measures only for its own points (tolva's radii; Ball's radii
  // and the clusters a pass changed) hands its part over as k values, and takes back their
  // maximum over every shard before it reads them. shared_rounds(): how often an iteration
  // needs them: 0 never; 1 before next(), what the last pass measured; 2 also halfway:
  // measure() takes the new centroids and measures, and next() reads the merged result.
  virtual int shared_rounds() const { return 0; }
  virtual std::vector<float> shared() const { return std::vector<float>(); }
  virtual void share(const std::vector<float>& merged) { (void)merged; }
  virtual void measure(loop_state& s) { (void)s; }
};

}  // namespace quarvel

#endif
