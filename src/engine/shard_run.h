// A run over a table split into shards held by separate processes. Every shard keeps its
// points, labels and the algorithm's per-point state (bounds) where it lives; per iteration
// it receives the centroids and their moves, assigns its points and hands back the exact
// member sums of its clusters, which merge without rounding into the sums of the whole
// table. The merged update is the same as the one-process loop's (engine/iteration_loop.h),
// so the run takes the same path, bit for bit, as a run on the shards stacked in order.
// What a step's pass reads of whole clusters (tolva's and Ball's radii) goes out with the
// centroids, merged by its maximum over the shards (assignment_step::shared).
#ifndef QUARVEL_ENGINE_SHARD_RUN_H
#define QUARVEL_ENGINE_SHARD_RUN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/exact_door.h"
#include "core/exact_sums.h"
#include "core/float_rows.h"
#include "core/iteration_step.h"
#include "core/run.h"
#include "engine/engine.h"

namespace quarvel {

// The words wide enough for the sums of every part: a layout made from the parts' layouts.
exact_layout merged_layout(const std::vector<exact_layout>& parts);

// What a shard hands back after an assignment.
struct shard_report {
  std::vector<std::int64_t> sums;  // exact_sums::record() of its members
  distance_counter distances = 0;  // evaluated in this call, the centroid pairs included
  std::size_t changed = 0;         // points whose label changed
  long long refined = 0;           // points decided again on the doubles (certified runs)
  std::vector<float> shared;       // its part of the step's values of whole clusters
};

// What the caller sends a shard for an assignment.
struct shard_step {
  std::vector<double> centres;  // k x d doubles, row-major (certified runs)
  float_rows centroids;         // their float table
  std::vector<float> shift;     // each centroid's move (float distance)
  int iteration = 0;            // the update they come from
  std::vector<float> shared;    // the step's merged values (assignment_step::share)
};

// The run of one shard.
class shard_run {
 public:
  // IN points (this shard's float table, conditioned as the whole table is); exact: the
  // conditioning, the starting centres and the layout the sums are made in (merged over
  // every shard): of the floats, or for a certified run (engine/exact_run.h) of the doubles
  // exact.data, on which the run then decides its unsure points. All outlive the run.
  shard_run(algorithm_id id, const float_rows& points, const exact_points& exact, const run_options& options);
  ~shard_run();

  // The first assignment against the seeds.
  shard_report start();
  // Steps with two shared rounds: the first half of the next assignment; returns this
  // shard's part of the values it measured.
  std::vector<float> measure(const shard_step& step);
  // The assignment against the step's centroids (after measure(), only its shared values
  // are read).
  shard_report next(const shard_step& step);
  int shared_rounds() const;

  const labels_t& labels() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// The caller's side of a sharded run: the merged update, the convergence test and the
// count; certified, as run_exact counts and stops. The algorithm's step also runs here, on
// no points, so that what each shard counts for the centroids alone (the centroid pairs) is
// known and counted once.
class shard_merge {
 public:
  // IN layout (merged_layout of every shard's), exact (offset, scale and the starting
  // centres; no data), d, options.
  shard_merge(algorithm_id id, const exact_layout& layout, const exact_points& exact, std::size_t d,
              const run_options& options);
  ~shard_merge();

  // The reports of every shard's start: their count.
  void start(const std::vector<const shard_report*>& reports);
  // The reports of every shard's last assignment merged into the update of the next
  // iteration; returns false when the run ends there (converged, or at max_iter).
  // Otherwise centres(), centroids() and shift() are what the shards assign against next,
  // and advance() is called with their reports; it returns false when that pass ends the run.
  bool update(const std::vector<const shard_report*>& reports);
  bool advance(const std::vector<const shard_report*>& reports);
  void stop();  // the observer's word

  bool certified() const;
  const std::vector<double>& centres() const;  // certified runs
  const float_rows& centroids() const;
  const std::vector<float>& shift() const;
  int iteration() const;
  float rms() const;                   // the last update's root mean square shift
  distance_counter distances() const;  // so far
  run_result result() const;           // labels empty: they stay with the shards

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace quarvel

#endif
