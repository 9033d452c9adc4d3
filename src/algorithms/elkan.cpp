// Elkan k-means: per point an upper bound and one lower bound for every cluster, and per
// iteration the half distances between all centroids. A candidate is measured only when
// neither its lower bound nor its half distance to the point's centroid rules it out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithms/bound_driver.h"
#include "algorithms/bound_scan.h"
#include "kernels/paired_squares.h"

using namespace quarvel;

namespace {

// subtract_each_down four lanes at a time (kernels/bound_scan.h), with the slack's factors.
inline void loosen_lower_bounds(float* l, const float* m, std::size_t k, const float_slack& slack) {
  subtract_scaled_down(l, m, k, slack.carry_down_factor, slack.tau);
}

class elkan_bounds : public loosening_passes<elkan_bounds> {
  friend class loosening_passes<elkan_bounds>;

 public:
  static constexpr long long max_clusters = no_cluster_limit;
  static constexpr bool marks_unsure = true;

  static std::vector<table_size> tables(std::size_t n, long long k, std::size_t) {
    const long long rows = static_cast<long long>(n);
    // Upper bounds, the n x k lower bounds, the k x k half distances; the stale flags are bits.
    return {table_of<float>(rows), table_of<float>(rows, k), table_of<float>(k, k),
            table_of<char>(rows / 8 + 1)};
  }

  explicit elkan_bounds(const bound_run& run)
      : upper_(run.n, float_max),
        lower_(static_cast<long long>(run.n), static_cast<long long>(run.k)),
        half_dist_(static_cast<long long>(run.k), static_cast<long long>(run.k)),
        stale_(run.n, true) {
    for (std::size_t c = 0; c < run.k; ++c) half_dist_(c, c) = float_max;
  }

  void pair(std::size_t i, std::size_t j, float, float half) {
    half_dist_(i, j) = half;
    half_dist_(j, i) = half;
  }

  // Every upper bound may have drifted above the exact own distance since last iteration.
  void prepare(const bound_run&) { std::fill(stale_.begin(), stale_.end(), true); }

  // Not clamped: lower bounds may go negative. The next assignment pass loosens the bounds
  // of each point as it reaches it, while its lower bounds are in cache anyway.
  void update_bounds(const bound_run&) { loosen_ = true; }

 private:
  template <bool Loosen>
  void assign_pass(bound_run& run) {
    if (walks_together(run)) {
      for (std::size_t start = 0; start < run.n; start += walk_chunk)
        walk_chunk_of<Loosen>(run, run.per_thread[0], start, std::min(run.n, start + walk_chunk));
      run.collect_counts();
      return;
    }
    for (std::size_t i = 0; i < run.n; ++i) visit<Loosen>(run, run.per_thread[0], i);
    run.collect_counts();
  }

  // Blocks of points on several threads: a point's bounds, flag and label are its own, and
  // the blocks start at multiples of 64, so no two threads share a word of the flags.
  template <bool Loosen>
  void assign_threaded(bound_run& run) {
    if (walks_together(run)) {
      const std::size_t chunks = (run.n + walk_chunk - 1) / walk_chunk;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team_size(run.team))
      for (std::size_t b = 0; b < chunks; ++b)
        walk_chunk_of<Loosen>(run, run.per_thread[static_cast<std::size_t>(thread_number())], b * walk_chunk,
                              std::min(run.n, (b + 1) * walk_chunk));
      run.collect_counts();
      return;
    }
    const std::size_t blocks = (run.n + parallel_block - 1) / parallel_block;
#pragma omp parallel for schedule(dynamic, parallel_run) num_threads(team_size(run.team))
    for (std::size_t b = 0; b < blocks; ++b) {
      thread_scratch& scratch = run.per_thread[static_cast<std::size_t>(thread_number())];
      const std::size_t end = std::min(run.n, (b + 1) * parallel_block);
      for (std::size_t i = b * parallel_block; i < end; ++i) visit<Loosen>(run, scratch, i);
    }
    run.collect_counts();
  }

  // Published, with rows long enough that a distance is worth a vector lane: the searches of
  // a chunk's points go on side by side, each asking for one distance per round (its own
  // first, then the next candidate its bounds leave), and the distances of a round come from
  // one pass of paired_squares. Each point meets the tests and distances of search() alone,
  // in the same order, so labels, bounds and counts are those of the one-by-one pass.
  static constexpr std::size_t walk_chunk = 2048;
  static constexpr std::size_t walk_from_width = 16;
  static bool walks_together(const bound_run& run) { return run.published && run.d >= walk_from_width; }

  struct walker {
    std::uint32_t i;     // the point
    std::uint32_t own;   // its label when the search began, never a candidate
    std::uint32_t next;  // the first candidate not yet settled
    std::uint32_t want;  // the centroid whose distance this round brings
  };

  // Moves w to its next distance: false when no candidate is left.
  bool step(const bound_run& run, walker& w) {
    const std::size_t i = w.i;
    const float* l = lower_.row(i);
    const float* half = half_dist_.row(static_cast<std::size_t>(run.labels[i]));
    const float cut = run.slack.widen(upper_[i]);
    for (std::size_t j = next_unpruned(l, half, cut, w.next, run.k); j < run.k;
         j = next_unpruned(l, half, cut, j + 1, run.k)) {
      if (j == w.own) continue;
      w.next = static_cast<std::uint32_t>(j);
      w.want = stale_[i] ? w.own : static_cast<std::uint32_t>(j);
      return true;
    }
    return false;
  }

  // The own distance makes u exact and the candidate w.next is tested again against it, as
  // search() does; a candidate's distance settles it.
  void take(bound_run& run, walker& w, float dist) {
    const std::size_t i = w.i;
    float* l = lower_.row(i);
    l[w.want] = dist;
    if (stale_[i]) {
      stale_[i] = false;
      upper_[i] = dist;
      return;
    }
    if (run.slack.takes(dist, static_cast<int>(w.want), upper_[i], run.labels[i])) {
      upper_[i] = dist;
      run.labels[i] = static_cast<int>(w.want);
    }
    w.next = w.want + 1;
  }

  template <bool Loosen>
  void walk_chunk_of(bound_run& run, thread_scratch& scratch, std::size_t start, std::size_t end) {
    std::vector<std::uint32_t> queue;
    queue.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t own = static_cast<std::size_t>(run.labels[i]);
      float& u = upper_[i];
      if (Loosen) {
        u = run.slack.carry_up(u + run.movement[own]);
        loosen_lower_bounds(lower_.row(i), run.movement.data(), run.k, run.slack);
      }
      if (!(run.gap[own] >= run.slack.widen(u))) queue.push_back(static_cast<std::uint32_t>(i));
    }
    walker slots[paired_lanes];
    std::size_t active = 0, q = 0;
    const float* x[paired_lanes];
    const float* c[paired_lanes];
    float sq[paired_lanes];
    for (;;) {
      while (active < paired_lanes && q < queue.size()) {
        walker& w = slots[active];
        w.i = queue[q++];
        w.own = static_cast<std::uint32_t>(run.labels[w.i]);
        w.next = 0;
        if (step(run, w))
          ++active;
        else
          mark_unsure(run, w.i, &w.own, 1);
      }
      if (active == 0) break;
      for (std::size_t p = 0; p < paired_lanes; ++p) {
        const walker& w = slots[p < active ? p : 0];
        x[p] = run.points.row(w.i);
        c[p] = run.centroids.row(w.want);
      }
      paired_squares(x, c, run.d, sq);
      scratch.count += active;
      for (std::size_t p = 0; p < active;) {
        take(run, slots[p], std::sqrt(sq[p]));
        if (step(run, slots[p])) {
          ++p;
        } else {
          // Its search is over: the round's last walker moves into its slot, with the
          // distance it has still to take.
          mark_unsure(run, slots[p].i, &slots[p].own, 1);
          --active;
          slots[p] = slots[active];
          sq[p] = sq[active];
        }
      }
    }
  }

  template <bool Loosen>
  void visit(bound_run& run, thread_scratch& scratch, std::size_t i) {
    {
      // The own cluster a is skipped as a candidate; the half-distance test follows the
      // point: once it has moved to j, half[j'] >= u only rules out j' through j's row
      // (with a's row a closer centroid could be skipped, and the result would not be
      // Lloyd's).
      const int a = run.labels[i];
      const std::size_t own = static_cast<std::size_t>(a);
      float& u = upper_[i];
      float* l = lower_.row(i);
      if (Loosen) {
        if (run.slack.certified) {
          u = run.slack.carry_up(u + run.movement[own]);
          loosen_lower_bounds(l, run.movement.data(), run.k, run.slack);
        } else {
          u += run.movement[own];
          subtract_each(l, run.movement.data(), run.k);
        }
      }
      if (!(run.gap[own] >= run.slack.widen(u))) {
        scratch.held.clear();
        search(run, scratch, i, own, u, l);
        mark_unsure(run, i, scratch.held.data(), scratch.held.size());
      }
    }
  }

  // A run in exact arithmetic, after point i's search: settled when every other centroid's
  // lower bound or half-distance from the point's centroid clears widen of its upper bound
  // (core/float_slack.h), marked unsure otherwise. A centroid L the point held during the
  // search (held, the first `count` of them; a point the search did not move has none that
  // count) was measured, l[L], and the candidates passed over by L's half-distances were
  // proved farther than L: when L is proved farther than the point's centroid, so are they.
  // Without this nearly every point the first pass moves, from centroid 0 on, would be marked.
  void mark_unsure(const bound_run& run, std::size_t i, const std::uint32_t* held, std::size_t count) const {
    if (run.unsure == nullptr) return;
    const std::size_t a = static_cast<std::size_t>(run.labels[i]);
    const float* l = lower_.row(i);
    const float* half = half_dist_.row(a);
    const float reach = run.slack.widen(upper_[i]);
    for (std::size_t j = next_unpruned(l, half, reach, 0, run.k); j < run.k;
         j = next_unpruned(l, half, reach, j + 1, run.k)) {
      if (j == a) continue;
      bool farther = false;
      for (std::size_t h = 0; h < count && !farther; ++h) {
        const std::size_t c = held[h];
        farther = c != a && l[c] >= reach && half_dist_(c, j) >= run.slack.widen(l[c]);
      }
      if (farther) continue;
      run.unsure[i] = 1;
      return;
    }
  }

  void search(bound_run& run, thread_scratch& scratch, std::size_t i, std::size_t own, float& u, float* l) {
    const float* x = run.points.row(i);
    const float* half = half_dist_.row(own);
    // u and half change only at a candidate that survives, so scanning ahead for the next
    // one with the values in force skips exactly the j the one-by-one test would skip.
    // Certified: the bounds must clear u with room for rounding (core/float_slack.h).
    for (std::size_t j = next_unpruned(l, half, run.slack.widen(u), 0, run.k); j < run.k;
         j = next_unpruned(l, half, run.slack.widen(u), j + 1, run.k)) {
      if (j == own) continue;
      if (stale_[i]) {
        // As defined, the flag is cleared only when a candidate survives the tightened bound,
        // so a point can compute (and count) its own distance twice in one pass; published,
        // it is computed once.
        const float da = distance(x, run.centroids.row(own), run.d);
        ++scratch.count;
        l[own] = da;
        u = da;
        if (run.published) stale_[i] = false;
        if (l[j] >= run.slack.widen(da) || half[j] >= run.slack.widen(da)) continue;
        stale_[i] = false;
      }
      const float dj = distance(x, run.centroids.row(j), run.d);
      ++scratch.count;
      l[j] = dj;
      if (run.slack.takes(dj, static_cast<int>(j), u, run.labels[i])) {
        if (run.unsure != nullptr) scratch.held.push_back(static_cast<std::uint32_t>(run.labels[i]));
        u = dj;
        run.labels[i] = static_cast<int>(j);
        half = half_dist_.row(j);
      }
    }
  }

 private:
  big_vector<float> upper_;
  float_rows lower_;      // n x k: l(i, c)
  float_rows half_dist_;  // k x k, diagonal at the largest float
  std::vector<bool> stale_;
};

}  // namespace

namespace quarvel {
const driver elkan_driver = bound_driver<elkan_bounds>("elkan", "Elkan k-means");
}  // namespace quarvel
