// The state of one Ball k-means run and the parts of its iteration (the engine's loop runs
// them, ball/ball_ring.cpp), with the first steps of the pass over a cluster (neighbour list,
// skip tests, neighbour centroids).
#ifndef QUARVEL_BALL_RUN_H
#define QUARVEL_BALL_RUN_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ball/ball_routines.h"
#include "ball/ball_types.h"
#include "core/parallel.h"
#include "core/steps.h"
#include "core/run.h"
#include "kernels/gathered_blocks.h"

namespace quarvel {

// One thread's scratch for the per-cluster steps of an iteration, and what it counted there;
// the run adds the counts up after each step (integers, so the sums never depend on how the
// clusters were shared).
struct cluster_scratch {
  std::vector<Neighbor> neighbors;  // the list being built for the current cluster
  std::vector<unsigned char> seen;
  std::vector<std::uint32_t> previous;
  gathered_blocks blocks;  // the centroids the current cluster's members are measured against
  std::vector<float> sum;
  distance_counter distances = 0;
  std::uint32_t neighbors_listed = 0;
};

class ball_run {
 public:
  // Takes the seeds, makes the first assignment and the first membership, and keeps the
  // points row after row: its own copy, or the caller's table of the same points, which must
  // outlive the run. Counts nothing. The first assignment's products are shared among up to
  // `threads` threads.
  ball_run(const point_matrix& points, point_matrix seeds, int threads = 1);
  ball_run(const point_matrix& points, point_matrix seeds, const float_rows& same_points,
           int threads);
  // From the caller's points row after row (which must outlive the run) and a first assignment
  // made by the caller (0-based labels): the members in point order, as the constructors above
  // leave them.
  ball_run(const float_rows& points, point_matrix seeds, const labels_t& first);

  // The pass over every cluster: work(i, t) for cluster i on thread t (0 .. region size - 1),
  // the clusters shared out one at a time, then the counts of every scratch added up and the
  // moves applied. A pass reads the iteration's snapshot and the labels of its own members
  // only, and writes nothing shared: its moves wait in a list of that cluster and are applied
  // in cluster order, so every label and member list ends as one thread taking the clusters
  // in order would leave it.
  template <typename Work>
  void pass_clusters(const thread_team& region, Work&& work);
  // The scratch of thread t of the step running (one thread: scratch(0)).
  cluster_scratch& scratch(int t) { return scratch_[static_cast<std::size_t>(t)]; }

  // The parts of an iteration, in order: begin() takes the membership the update reads;
  // update() is the defined update (the means of the changed clusters, members summed in list
  // order); advance() takes the new centroids and measures what the pass needs (moves,
  // radii, centroid distances); after pass(i) for every cluster, finish().
  // Each shares its clusters among the threads of the run's team, as its work allows.
  void begin(std::uint32_t iteration_number);
  void update();
  void advance(bool count_center_dists);
  // advance() in two halves, for a run on shards: move_centroids() takes the new centroids
  // and measures the changed clusters' radii over its members; place_centroids() (once the
  // radii are those of the whole clusters) measures the centroid distances.
  void move_centroids(bool count_center_dists);
  void place_centroids();
  // The members of the clusters whose means and radii this iteration recomputes: those the
  // last pass changed (every cluster in iteration 1).
  std::size_t recomputed_members() const;
  void finish() { prev_changed = changed; }

  // Neighbour list of cluster i (into w.neighbors), then the tests that pass the cluster
  // over. Returns the length m of the new list, or 0 when the cluster is passed over:
  // radius 0, or the same neighbours as before and none of them changed.
  std::size_t open_cluster(std::uint32_t i, bool sorted, cluster_scratch& w);

  // The centroids of the m entries of cluster_neighbors[i], in its order: into rows 0..m-1
  // of neighbor_centroids (one thread only), or into w.blocks.
  void load_neighbor_centroids(std::uint32_t i, std::size_t m);
  void load_neighbor_blocks(std::uint32_t i, std::size_t m, cluster_scratch& w);

  // Moves point x, a member of the snapshot of processed cluster i, to cluster target when the
  // pass's moves are applied (until then its label stays i).
  void move_point(std::uint32_t x, std::uint32_t i, std::uint32_t target) {
    moves_[i].push_back({x, target});
  }
  // Takes the points that moved out of list c, keeping the order of the rest: the list is
  // then what erasing at each move would have left.
  void drop_moved_members(std::uint32_t c);

  const std::uint32_t n, d, k;
  // The points row after row: every centroid, member and ring distance of the iterations
  // reads one point's coordinates side by side.
  const float_rows& point_rows() const { return *rows_; }
  point_matrix new_centroids, centroids;
  point_matrix center_dists;
  float_rows centroid_rows;         // new_centroids row after row
  point_matrix neighbor_centroids;  // k x d; rows 0..m-1 belong to the cluster being processed
  ball_labels labels;
  // Per cluster, its members: from begin() to the end of the pass (the only time they are
  // read) the membership at the start of the iteration, since the moves wait until then.
  index_lists members;
  const index_lists& snapshot() const { return members; }
  index_lists cluster_neighbors;
  float_lists member_dists;
  cluster_floats radii, shifts;
  cluster_flags changed, prev_changed;
  distance_counter distance_count = 0;
  std::uint32_t neighbor_count = 0;
  std::uint32_t iteration = 0;
  thread_team team;  // the run's: each step takes its share of it (one thread unless set)
  // The engine's options when the run comes through it: certified, published and the rule for
  // emptied clusters. Null (the test entries' own loop): as defined, emptied centroids go to
  // the origin.
  const run_options* options = nullptr;

 private:
  struct move {
    std::uint32_t point, target;
  };
  ball_run(const point_matrix& points, point_matrix seeds, std::shared_ptr<const float_rows> rows,
           int threads);
  // Shared, so that a moved run still finds its own copy; the caller's table is not owned.
  std::shared_ptr<const float_rows> rows_;
  // work(i, t) for every cluster i on thread t of region, shared out one cluster at a time; then
  // the scratch counts added up.
  template <typename Work>
  void for_clusters(const thread_team& region, Work&& work);
  void apply_moves();
  std::vector<cluster_scratch> scratch_;
  std::vector<std::vector<move>> moves_;  // per cluster, the moves of its pass in their order
  std::vector<std::uint32_t> order_;      // the clusters in the order threads take them
};

template <typename Work>
void ball_run::for_clusters(const thread_team& region, Work&& work) {
  const int size = team_size(region);
  if (scratch_.size() < static_cast<std::size_t>(size)) scratch_.resize(static_cast<std::size_t>(size));
  if (size == 1) {
    for (std::uint32_t i = 0; i < k; ++i) work(i, 0);
  } else {
    // Clusters differ in size (and many are passed over): one at a time to whichever thread
    // is free, the largest first so that no thread is left with a large one at the end.
    order_.resize(k);
    for (std::uint32_t i = 0; i < k; ++i) order_[i] = i;
    const auto size_of = [&](std::uint32_t i) { return members[i].size(); };
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return size_of(a) > size_of(b); });
    region_failure failure;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team_size(region))
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(k); ++p)
      failure.run([&] { work(order_[static_cast<std::size_t>(p)], thread_number()); });
    failure.rethrow();
  }
  for (cluster_scratch& w : scratch_) {
    distance_count += w.distances;
    neighbor_count += w.neighbors_listed;
    w.distances = 0;
    w.neighbors_listed = 0;
  }
}

template <typename Work>
void ball_run::pass_clusters(const thread_team& region, Work&& work) {
  for_clusters(region, work);
  apply_moves();
}

}  // namespace quarvel

#endif
