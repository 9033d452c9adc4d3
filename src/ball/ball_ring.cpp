#include "ball/ball_ring.h"

#include <memory>
#include <vector>

#include "ball/ball_convert.h"
#include "ball/ball_run.h"
#include "core/assign.h"
#include "core/iteration_step.h"

namespace quarvel {

void ring_pass::operator()(std::uint32_t i, cluster_scratch& w) {
  ball_run& run = *run_;
  const float_slack slack = float_slack::for_width(
      run.d, run.options != nullptr && run.options->certified);
  // Published: a ring point's distance to its own centroid is the one its cluster's radius
  // was measured with (the same bits), so only the other centroids are measured and counted.
  const bool published = run.options != nullptr && run.options->published;
  if (published && ring_places.size() != run.k) ring_places.resize(run.k);
  const std::size_t m = run.open_cluster(i, true, w);
  if (m <= 1) return;
  if (published)
    w.blocks.load(run.centroid_rows.data(), run.d, 1, run.d, run.cluster_neighbors[i].data() + 1, m - 1);
  else
    run.load_neighbor_blocks(i, m, w);
  // Bounds from the neighbour's row, column i: the transposed entry of the one the
  // neighbour test read. Both are lower bounds of the same distance, so a member within
  // half of it cannot be closer to that neighbour.
  ring_bounds.resize(m - 1);
  for (std::size_t j = 1; j < m; ++j)
    ring_bounds[j - 1] = slack.shrink(0.5f * run.center_dists(w.neighbors[j].index, i));
  const std::size_t last = m - 2;
  for (std::size_t j = 0; j <= last; ++j) rings[j].clear();
  if (published)
    for (std::size_t j = 0; j <= last; ++j) ring_places[j].clear();

  const std::vector<float>& dists = run.member_dists[i];
  const std::vector<std::uint32_t>& list = run.snapshot()[i];
  // A point goes to the first ring j with bounds[j] < dist <= bounds[j + 1] (the last ring
  // has no upper end). The transposed entries need not ascend, so these intervals may be
  // empty or overlap; but their ends are bound values, so between two neighbouring values
  // the ring does not change. Each piece (v[s-1], v[s]] of the sorted values gets its ring
  // once, and a member is placed by bisection.
  ring_piece_bounds(ring_bounds.data(), last, breaks, piece_ring);
  const float* v = breaks.data();
  const std::size_t u = breaks.size();
  for (std::size_t p = 0; p < dists.size(); ++p) {
    const int j = piece_ring[values_below(v, u, dists[p])];
    if (j < 0) continue;
    rings[static_cast<std::size_t>(j)].push_back(list[p]);
    if (published) ring_places[static_cast<std::size_t>(j)].push_back(static_cast<std::uint32_t>(p));
  }

  for (std::size_t j = 0; j <= last; ++j) {
    const std::vector<std::uint32_t>& ring = rings[j];
    const std::uint32_t q = static_cast<std::uint32_t>(ring.size());
    if (q == 0) continue;
    const std::uint32_t cols = static_cast<std::uint32_t>(j) + 2;
    const std::vector<std::uint32_t>& ids = run.cluster_neighbors[i];
    if (published) {
      // The own centroid first, then the others in the list's order, each taken only when
      // nearer (certified: or as near with a lower index, as in Lloyd's scan).
      const std::size_t others = cols - 1;
      ring_dists.resize(static_cast<std::size_t>(q) * others);
      gathered_distances(run.point_rows().data(), ring.data(), q, w.blocks, others, ring_dists.data());
      w.distances += static_cast<distance_counter>(others) * q;
      for (std::uint32_t p = 0; p < q; ++p) {
        float best = dists[ring_places[j][p]];
        std::uint32_t target = i;
        const float* row = ring_dists.data() + static_cast<std::size_t>(p) * others;
        for (std::size_t r = 0; r < others; ++r)
          if (slack.takes(row[r], static_cast<int>(ids[r + 1]), best, static_cast<int>(target))) {
            best = row[r];
            target = ids[r + 1];
          }
        if (static_cast<std::uint32_t>(run.labels[ring[p]]) != target) run.move_point(ring[p], i, target);
      }
      continue;
    }
    // Column 0 is the cluster's own centroid, so as defined a tie keeps the point where it
    // is; certified, it goes to the lowest cluster index, as in Lloyd's scan.
    if (ring_choice.size() < q) ring_choice.resize(q);
    gathered_nearest(run.point_rows().data(), ring.data(), q, w.blocks, cols, ring_choice.data(),
                     slack.certified ? run.cluster_neighbors[i].data() : nullptr);
    w.distances += static_cast<distance_counter>(cols) * q;
    for (std::uint32_t p = 0; p < q; ++p) {
      const std::uint32_t target = run.cluster_neighbors[i][static_cast<std::size_t>(ring_choice[p])];
      const std::uint32_t x = ring[p];
      if (static_cast<std::uint32_t>(run.labels[x]) != target) run.move_point(x, i, target);
    }
  }
}

namespace {

// Ball k-means in the engine's loop: the first assignment (the expanded formula as defined;
// certified, Lloyd's direct distances), then per iteration the membership, the means the loop
// made (or the defined update, defined_update()) and the ring pass over every cluster.
class ball_step final : public assignment_step {
 public:
  explicit ball_step(loop_state& s) : run_(start(s)) {
    run_.options = &s.options;
    run_.team = s.team;
    run_.prev_changed = run_.changed;
  }

  void first(loop_state& s) override {
    s.distance_count += static_cast<distance_counter>(run_.n) * run_.k;
    copy_labels(s);
  }

  // The defined routine's update: the changed clusters' members summed in list order.
  void defined_update(loop_state& s) {
    take_membership(s);
    run_.update();
    copy_rows(run_.new_centroids, s.new_centroids);
    for (std::size_t c = 0; c < s.k; ++c) s.counts[c] = static_cast<int>(run_.snapshot()[c].size());
  }

  // The first half of next(): the new centroids and the changed clusters' radii.
  void measure(loop_state& s) override {
    take_membership(s);
    // The run takes the means the loop moved to (the defined update's own, bit for bit).
    for (std::size_t c = 0; c < s.k; ++c)
      for (std::size_t t = 0; t < s.d; ++t)
        run_.new_centroids(static_cast<Eigen::Index>(c), static_cast<Eigen::Index>(t)) = s.centroids(c, t);
    before_ = run_.distance_count;
    run_.move_centroids(true);
    measured_ = true;
  }

  void next(loop_state& s) override {
    if (!measured_) measure(s);
    measured_ = false;
    const distance_counter before = before_;
    run_.place_centroids();
    // Every member is placed in a ring and many are measured: about as many as in the last
    // pass (the first pass has no last one, and takes Lloyd's n * k).
    const double measured = last_pass_ >= 0 ? last_pass_ : static_cast<double>(run_.n) * run_.k;
    const thread_team team =
        threads_within(run_.team, distance_work(static_cast<double>(run_.n) + measured, run_.d));
    const distance_counter before_pass = run_.distance_count;
    while (passes_.size() < static_cast<std::size_t>(team_size(team))) passes_.emplace_back(run_);
    run_.pass_clusters(team, [&](std::uint32_t i, int t) {
      passes_[static_cast<std::size_t>(t)](i, run_.scratch(t));
    });
    last_pass_ = static_cast<double>(run_.distance_count - before_pass);
    run_.finish();
    s.distance_count += run_.distance_count - before;
    copy_labels(s);
  }

  // On shards: after a pass, the clusters it changed (1, else 0); after measure(), the
  // radii. Each merges by its maximum over the shards: a cluster changed anywhere changed,
  // and a radius is the largest of its members' distances.
  int shared_rounds() const override { return 2; }
  std::vector<float> shared() const override {
    std::vector<float> out(run_.k);
    for (std::uint32_t c = 0; c < run_.k; ++c) out[c] = measured_ ? run_.radii[c] : (run_.changed[c] ? 1.0f : 0.0f);
    return out;
  }
  void share(const std::vector<float>& merged) override {
    for (std::uint32_t c = 0; c < run_.k; ++c) {
      if (measured_) {
        run_.radii[c] = merged[c];
      } else {
        run_.changed[c] = merged[c] > 0.0f;
        run_.prev_changed[c] = run_.changed[c];
      }
    }
  }

 private:
  // The membership of this iteration, once.
  void take_membership(const loop_state& s) {
    if (begun_ == s.iteration) return;
    run_.begin(static_cast<std::uint32_t>(s.iteration));
    begun_ = s.iteration;
  }

  // The first assignment: certified, Lloyd's direct distances on the points row after row;
  // else the expanded formula on the point matrix, as defined.
  static ball_run start(const loop_state& s) {
    if (s.options.certified) {
      labels_t first(s.n, 0);
      distance_counter ignored = 0;
      first_assignment(s.points, s.centroids, first, ignored, s.threads);
      return ball_run(s.points, point_matrix_from_rows(s.centroids), first);
    }
    return ball_run(point_matrix_from_rows(s.points, s.threads), point_matrix_from_rows(s.centroids),
                    s.points, s.threads);
  }

  void copy_labels(loop_state& s) const {
    for (std::size_t x = 0; x < s.n; ++x) s.labels[x] = run_.labels[static_cast<Eigen::Index>(x)];
  }
  static void copy_rows(const point_matrix& m, float_rows& out) {
    for (std::size_t c = 0; c < out.rows(); ++c)
      for (std::size_t t = 0; t < out.cols(); ++t)
        out(c, t) = m(static_cast<Eigen::Index>(c), static_cast<Eigen::Index>(t));
  }

  ball_run run_;
  std::vector<ring_pass> passes_;  // one per thread of the largest team so far
  double last_pass_ = -1.0;  // distances the last pass measured (-1: no pass yet)
  bool measured_ = false;    // measure() has made the first half of the next pass
  distance_counter before_ = 0;  // the run's count before it
  int begun_ = 0;            // the iteration whose membership the run holds (0: none yet)
};

}  // namespace

std::unique_ptr<assignment_step> make_ball_step(loop_state& s) {
  return std::unique_ptr<assignment_step>(new ball_step(s));
}

void ball_defined_update(assignment_step& step, loop_state& s) {
  static_cast<ball_step&>(step).defined_update(s);
}

}  // namespace quarvel
