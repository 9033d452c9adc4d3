// The engine's update: exact member sums (core/exact_sums.h) that follow the labels, so
// that the means are the exact means of the members whatever the order of the points and the
// number of threads. After the first assignment every point joins its cluster; after each
// later one only the points whose label changed leave one sum and join another, so an update
// costs in proportion to the moves. Threads add into private partial sums that merge exactly.
#ifndef QUARVEL_ENGINE_EXACT_UPDATE_H
#define QUARVEL_ENGINE_EXACT_UPDATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/exact_sums.h"
#include "core/float_rows.h"
#include "core/iteration_step.h"
#include "core/point_view.h"
#include "core/thread_budget.h"
#include "engine/iteration_loop.h"

namespace quarvel {

class exact_update final : public centroid_update, public label_moves {
 public:
  // IN points (n x d) and their layout, both outliving the update; k clusters; run: the
  // run's team, within which each region asks for its share. Given doubles (the caller's,
  // of which points are the float table; layout is then theirs), the sums are of those.
  exact_update(const float_rows& points, const exact_layout& layout, std::size_t k, const thread_team& run,
               const point_view* doubles = nullptr);

  // The loop's update (engine/iteration_loop.h).
  void start(const loop_state& s) override { start(s.labels); }
  void means(loop_state& s) override { means(s.new_centroids, s.counts, s.options.keep_table(s.centroids)); }
  std::size_t follow(const loop_state& s) override { return follow(s.labels); }

  // Every point joins the cluster of its label.
  void start(const labels_t& labels);
  // The points whose label differs from the last labels seen move (nothing to do when a
  // pass has handed its moves over, label_moves). Returns how many labels the pass changed.
  std::size_t follow(const labels_t& labels);
  // OUT means (k x d), counts; an empty cluster takes keep's row, or zeros without keep.
  void means(float_rows& out, std::vector<int>& counts, const float_rows* keep);
  // OUT means (k x d doubles, row-major), counts; an empty cluster keeps its row of out.
  void means(std::vector<double>& out, std::vector<int>& counts);

  // The sums as they stand: a shard's, sent to be merged (engine/shard_run.h).
  const exact_sums& sums() const { return sums_; }

  // A pass hands its moves over (core/iteration_step.h).
  bool open(int threads) override;
  void moved(int slot, std::size_t i, int to) override;
  void close() override;

 private:
  // Point i leaves the sum of its last label for the sum of cluster to, in target.
  void move(exact_sums& target, std::size_t i, int to);
  // Every point of list moves to its label in target; points first .. last - 1 join theirs.
  void move_all(exact_sums& target, const std::vector<std::uint32_t>& list, const labels_t& labels);
  void join_all(exact_sums& target, const labels_t& labels, std::size_t first, std::size_t last);
  std::size_t partial_words_per_thread() const { return sums_.clusters() * layout_.d * layout_.width; }
  // Whether the moves expected pay for a partial sum on each of `threads`.
  bool spread_pays(int threads) const;
  // Partial sums for every thread of a region of `threads`.
  void grow_partials(int threads);

  const float_rows& points_;
  const point_view* doubles_;
  const exact_layout& layout_;
  exact_sums sums_;
  labels_t seen_;  // the labels the sums stand for
  thread_team run_;  // the run's; each region asks the owner for its share of it
  std::vector<exact_sums> partial_;
  std::vector<std::vector<std::uint32_t>> moved_;
  std::vector<std::size_t> found_;  // per thread, the moves its share held
  // Per thread of a pass that hands over its moves; padded, so that no two threads' counts
  // and list heads share a cache line.
  struct slot_state {
    std::size_t moves = 0;
    bool cleared = false;
    std::vector<std::uint32_t> points;  // listed moves: the point and its new label
    std::vector<int> to;
    char apart[128];
  };
  std::vector<slot_state> slots_;
  bool spread_ = false;  // the open pass adds its moves to partial sums (else it lists them)
  bool reported_ = false;  // the last pass handed over its moves
  std::size_t last_moves_ = 0;  // how many it handed over
  // Before any move is seen, a quarter of the points: the first follow of a run usually
  // finds none, and the next finds many.
  std::size_t expected_moves_;
};

}  // namespace quarvel

#endif
