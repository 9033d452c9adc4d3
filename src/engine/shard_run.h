// A run over a table split into shards held by separate processes. Every shard keeps its
// points, labels and the algorithm's per-point state (bounds) where it lives; per iteration
// it receives the centroids and their moves, assigns its points and hands back the exact
// member sums of its clusters, which merge without rounding into the sums of the whole
// table. The merged update is the same as the one-process loop's (engine/iteration_loop.h),
// so the run takes the same path, bit for bit, as a run on the shards stacked in order.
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

// Throws std::invalid_argument for an algorithm whose passes read state of the whole table
// besides the centroids (tolva's cluster radii, Ball's rings), which shards do not share.
void check_shard_algorithm(algorithm_id id);

// The words wide enough for the sums of every part: a layout made from the parts' layouts.
exact_layout merged_layout(const std::vector<exact_layout>& parts);

// What a shard hands back after an assignment.
struct shard_report {
  std::vector<std::int64_t> sums;  // exact_sums::record() of its members
  distance_counter distances = 0;  // evaluated in this call, the centroid pairs included
  std::size_t changed = 0;         // points whose label changed
  long long refined = 0;           // points decided again on the doubles (exact runs)
};

class shard_run {
 public:
  // IN points (this shard's, conditioned as the whole table is), layout (merged_layout of
  // all shards), seeds (k x d, conditioned), options (threads for this process). The tables
  // are referenced, not copied: they outlive the run.
  shard_run(algorithm_id id, const float_rows& points, const exact_layout& layout,
            const float_rows& seeds, const run_options& options);
  ~shard_run();

  // The first assignment against the seeds.
  shard_report start();
  // IN centroids (the merged update's), shift (each centroid's move, float distance) and the
  // iteration they come from: the assignment against them.
  shard_report next(const float_rows& centroids, const std::vector<float>& shift, int iteration);

  const labels_t& labels() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// The caller's side of a sharded run: the merged update, the convergence test, the observer
// and the count. The algorithm's step also runs here, on no points, so that what each shard
// counts for the centroids alone (the centroid pairs) is known and counted once.
class shard_merge {
 public:
  shard_merge(algorithm_id id, const exact_layout& layout, const float_rows& seeds,
              const run_options& options);
  ~shard_merge();

  // The reports of every shard's start: their count.
  void start(const std::vector<const shard_report*>& reports);
  // The reports of every shard's last assignment merged into the update of the next
  // iteration; returns false when the run ends there (converged, or it stopped at max_iter
  // or at the observer's word). Otherwise centroids() and shift() are what the shards assign
  // against next, and advance() is called with their reports.
  bool update(const std::vector<const shard_report*>& reports);
  void advance(const std::vector<const shard_report*>& reports);

  const float_rows& centroids() const;
  const std::vector<float>& shift() const;
  int iteration() const;
  float rms() const;                 // the last update's root mean square shift
  distance_counter distances() const;  // so far
  run_result result() const;  // labels empty: they stay with the shards

 private:
  void count(const std::vector<const shard_report*>& reports, distance_counter own);
  struct state;
  std::unique_ptr<state> s_;
};

// A certified run (engine/exact_run.h) on a shard: the algorithm's float pass as the
// filter, its unsure points decided again on the shard's doubles against the double centres,
// and the exact sums of those doubles.
class exact_shard_run {
 public:
  // IN points (the float table of exact.data, conditioned as the whole table is), exact
  // (the shard's doubles, the merged layout of every shard's doubles, the conditioning and
  // the starting centres, all outliving the run), options.
  exact_shard_run(algorithm_id id, const float_rows& points, const exact_points& exact,
                  const run_options& options);
  ~exact_shard_run();

  shard_report start();
  // IN centres (k x d doubles, row-major) and centroids (their float table), shift.
  shard_report next(const std::vector<double>& centres, const float_rows& centroids,
                    const std::vector<float>& shift, int iteration);
  const labels_t& labels() const;  // the decided ones

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// The caller's side of a certified sharded run, as run_exact counts and stops.
class exact_shard_merge {
 public:
  // IN layout (the merged layout of the shards' doubles), exact (offset, scale and the
  // starting centres; no data), d, options.
  exact_shard_merge(algorithm_id id, const exact_layout& layout, const exact_points& exact,
                    std::size_t d, const run_options& options);
  ~exact_shard_merge();

  void start(const std::vector<const shard_report*>& reports);
  // false when the run ends before the next pass.
  bool update(const std::vector<const shard_report*>& reports);
  // false when the pass changed no label (the run ends).
  bool advance(const std::vector<const shard_report*>& reports);
  void stop();  // the observer's word

  const std::vector<double>& centres() const;
  const float_rows& centroids() const;
  const std::vector<float>& shift() const;
  int iteration() const;
  float rms() const;
  distance_counter distances() const;
  run_result result() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace quarvel

#endif
