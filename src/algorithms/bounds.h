// Pieces of the bound-based drivers that more than one of them uses: the one-lower-bound
// scheme of Hamerly, Annulus and Exponion (which differ only in their search step), the
// candidate update of those searches (their sorted lists are in core/order_keys.h).
#ifndef QUARVEL_ALGORITHMS_BOUNDS_H
#define QUARVEL_ALGORITHMS_BOUNDS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "algorithms/bound_driver.h"
#include "algorithms/bound_scan.h"
#include "core/distance.h"
#include "core/float_rows.h"
#include "core/steps.h"
#include "kernels/gathered_squares.h"

namespace quarvel {

// A search with no per-pair or per-iteration tables of its own, and none of the fused pass
// (single_bound::assign_block).
struct no_search_tables {
  static constexpr bool fuses = false;
  // Bounds taken over from another search of the family (single_bound::take_bounds): what
  // the search keeps a point besides them is reset.
  void bounds_taken(const bound_run&) {}
  void pair(std::size_t, std::size_t, float, float) {}
  void prepare(const bound_run&) {}
  std::size_t fused(const bound_run&, thread_scratch&, std::size_t, const std::uint32_t*, std::size_t,
                    const float*, int*, float*, float*) {
    return 0;
  }
};

// What a candidate at distance delta does to the point's two bounds: closer than the upper
// bound u (strictly; certified runs also take a tie with a lower index, as Lloyd's scan
// does), it becomes the nearest and the old u the second-nearest distance; otherwise,
// strictly closer than the lower bound l, it lowers l. Otherwise the candidate met first
// keeps the point.
enum class candidate { none, nearest, second };

inline candidate offer_candidate(float delta, int j, int best, const float_slack& slack, float& u,
                                 float& l) {
  if (slack.takes(delta, j, u, best)) {
    l = u;
    u = delta;
    return candidate::nearest;
  }
  if (delta < l) {
    l = delta;
    return candidate::second;
  }
  return candidate::none;
}

// A candidate met as a squared distance s that passed the screen: its root is offered, and
// when it moves a bound the screen narrows to the new bounds (bound_scan.h).
inline void offer_square(float s, int j, int& best, const float_slack& slack, float& u, float& l,
                         float& screen) {
  switch (offer_candidate(std::sqrt(s), j, best, slack, u, l)) {
    case candidate::nearest:
      best = j;
      screen = square_screen(u, l, slack);
      break;
    case candidate::second:
      screen = square_screen(u, l, slack);
      break;
    case candidate::none:
      break;
  }
}

// The screened scan of a row of squares: every j from 0 whose square lies below the screen
// and that accept(j) lets through is offered in index order, and the screen follows the
// bounds as they move, never above tight. The scan looks up to width (lanes past k only end
// it). Returns the nearest, a when no candidate takes the point.
template <class Accept>
int screened_scan(const float* sq, std::size_t k, std::size_t width, int a, float tight,
                  const float_slack& slack, float& u, float& l, Accept accept) {
  int best = a;
  float screen = square_screen(u, l, slack);
  if (tight < screen) screen = tight;
  for (std::size_t j = next_square_below(sq, screen, 0, width); j < k;
       j = next_square_below(sq, screen, j + 1, width)) {
    if (!accept(j)) continue;
    const candidate met = offer_candidate(std::sqrt(sq[j]), static_cast<int>(j), best, slack, u, l);
    if (met == candidate::none) continue;
    if (met == candidate::nearest) best = static_cast<int>(j);
    const float now = square_screen(u, l, slack);
    screen = now < tight ? now : tight;
  }
  return best;
}

// Points whose bounds fail are searched together, this many at a time: their squared
// distances to the centroids the search looks at come from one blocked pass, as in Lloyd's,
// into rows of the thread's scratch (at most this many rows of k floats per thread).
constexpr std::size_t search_batch = 8;

inline float* scratch_squares(thread_scratch& scratch, std::size_t k) {
  const std::size_t size = search_batch * square_row_width(k);
  if (scratch.squares.size() < size) scratch.squares.resize(size);
  return scratch.squares.data();
}

// The squared distances of the points start + index[0 .. count) to every centroid, from the
// pair pass's blocks (the centroids in force), search_batch points at a time: visit(q, sq)
// for each in order, q its place in index and sq its row (square_row_width(k) floats).
template <class Visit>
void for_square_rows(const bound_run& run, thread_scratch& scratch, std::size_t start,
                     const std::uint32_t* index, std::size_t count, Visit visit) {
  const std::size_t width = square_row_width(run.k);
  float* squares = scratch_squares(scratch, run.k);
  for (std::size_t first = 0; first < count; first += search_batch) {
    const std::size_t m = count - first < search_batch ? count - first : search_batch;
    gathered_squares(run.points.row(start), index + first, m, run.pair_blocks, 0, width / centroid_block_width,
                     squares, width);
    for (std::size_t p = 0; p < m; ++p) visit(first + p, squares + p * width);
  }
}

// distance(x[p], c[p]) for P pairs, each summed on its own in ascending coordinate order as
// distance() sums it; interleaved only so that no sum waits for another's additions.
template <int P>
inline void paired_distances(const float* const* x, const float* const* c, std::size_t d, float* out) {
  float sum[P];
  for (int p = 0; p < P; ++p) sum[p] = 0.0f;
  for (std::size_t t = 0; t < d; ++t) {
    for (int p = 0; p < P; ++p) {
      const float diff = x[p][t] - c[p][t];
      sum[p] += diff * diff;
    }
  }
  for (int p = 0; p < P; ++p) out[p] = std::sqrt(sum[p]);
}

// One upper bound u(i) on the distance to the point's own centroid and one lower bound l(i)
// on the distance to every other centroid. A point is left alone while max(l(i), s(a)) >= u(i);
// else u(i) is made exact, and only if the test still fails does Search look further:
//
//   static constexpr long long max_clusters;
//   static std::vector<table_size> tables(n, k, d);       what it will allocate
//   explicit Search(const bound_run&);
//   void pair(...); void prepare(const bound_run&);       (see bound_driver.h)
//   void search(const bound_run&, thread_scratch&, std::size_t start, const std::uint32_t* look,
//               std::size_t count, int* labels, float* upper, float* lower);
//
// search() takes the points start + look[p], p < count, each with its exact own distance in
// upper, and leaves each one's label, u and l as a search of that point alone would (the
// searches of different points do not depend on one another); it counts its distances in
// its thread's scratch and writes nothing shared but tables of those points, so blocks of
// points can be searched on several threads at once.
template <class Search>
class single_bound : public loosening_passes<single_bound<Search>> {
  friend class loosening_passes<single_bound<Search>>;

 public:
  static constexpr long long max_clusters = Search::max_clusters;
  static constexpr bool marks_unsure = true;

  static std::vector<table_size> tables(std::size_t n, long long k, std::size_t d) {
    std::vector<table_size> out = Search::tables(n, k, d);
    out.push_back(table_of<float>(static_cast<long long>(n), 2));  // upper and lower bounds
    return out;
  }

  explicit single_bound(const bound_run& run)
      : upper_(run.n, float_max), lower_(run.n, 0.0f), search_(run) {}

  void pair(std::size_t i, std::size_t j, float dist, float half) { search_.pair(i, j, dist, half); }
  void prepare(const bound_run& run) { search_.prepare(run); }
  // The bounds alone carry a point from pass to pass: another search of this family may take
  // them over (its own tables only speed a search up; Annulus's b(i) may be any centroid).
  point_bounds bounds() {
    point_bounds out;
    out.upper = upper_.data();
    out.lower = lower_.data();
    return out;
  }
  bool take_bounds(const bound_run& run, const point_bounds& from) {
    std::copy(from.upper, from.upper + run.n, upper_.data());
    std::copy(from.lower, from.lower + run.n, lower_.data());
    search_.bounds_taken(run);
    return true;
  }

  // The own centroid moved by m(a), every other one by at most the largest movement among
  // the others. Lower bounds are not clamped at 0: the tests compare them as they are. The
  // bounds are loosened by the next assignment pass, on its way past each point.
  void update_bounds(const bound_run& run) {
    big_ = find_largest_movements(run.movement);
    this->loosen_ = true;
  }

 private:
  // Points go in blocks through three passes: the bound test, the exact own distance for
  // those that fail it and the test again, then the search for those that still fail. Each
  // pass is a plain loop over a list, where a single loop would mispredict its two tests for
  // a good share of the points. Every point meets the same arithmetic in the same order as
  // in one loop; the searches of a block, which do not depend on one another, still run in
  // point order.
  template <bool Loosen>
  void assign_pass(bound_run& run) {
    label_moves* const report = run.moves && run.moves->open(1) ? run.moves : nullptr;
    for (std::size_t start = 0; start < run.n; start += parallel_block)
      assign_block<Loosen>(run, run.per_thread[0], start, report, 0);
    if (report) report->close();
    run.collect_counts();
  }

  // The blocks on several threads (each point's work depends on that point alone), taken a
  // run of blocks at a time: one block per grab broke the memory streams and cost more on two
  // threads than the pass on one.
  template <bool Loosen>
  void assign_threaded(bound_run& run) {
    const std::size_t blocks = (run.n + parallel_block - 1) / parallel_block;
    label_moves* const report = run.moves && run.moves->open(run.threads) ? run.moves : nullptr;
#pragma omp parallel for schedule(dynamic, parallel_run) num_threads(team_size(run.team))
    for (std::size_t b = 0; b < blocks; ++b) {
      const int t = thread_number();
      assign_block<Loosen>(run, run.per_thread[static_cast<std::size_t>(t)], b * parallel_block, report, t);
    }
    if (report) report->close();
    run.collect_counts();
  }

  // A block of points; with report, every point whose label it changed is handed over from
  // slot (only points that went on to a search can change).
  template <bool Loosen>
  void assign_block(bound_run& run, thread_scratch& scratch, std::size_t start, label_moves* report, int slot) {
    constexpr std::size_t block = parallel_block;
    std::uint32_t tighten[block], look[block];
    float floor[block];
    int before[block];
    const float* movement = run.movement.data();
    const float* gap = run.gap.data();
    int* labels = run.labels.data();
    float* upper = upper_.data();
    float* lower = lower_.data();
    const std::size_t m = run.n - start < block ? run.n - start : block;
    std::size_t n_tighten = 0;
    for (std::size_t b = 0; b < m; ++b) {
      const std::size_t i = start + b;
      const int a = labels[i];
      before[b] = a;
      float u = upper[i];
      float l = lower[i];
      if (Loosen) {
        u = run.slack.carry_up(u + movement[static_cast<std::size_t>(a)]);
        l = run.slack.carry_down(l - (a == big_.r ? big_.max2 : big_.max1));
        upper[i] = u;
        lower[i] = l;
      }
      const float s = gap[static_cast<std::size_t>(a)];
      const float g = l > s ? l : s;
      floor[b] = g;
      tighten[n_tighten] = static_cast<std::uint32_t>(b);
      n_tighten += g >= run.slack.widen(u) ? 0 : 1;
    }
    if (fuse(scratch, run.k)) {
      const std::size_t n_look = search_.fused(run, scratch, start, tighten, n_tighten, floor, labels, upper, lower);
      scratch.look_share = n_tighten > 0 ? static_cast<float>(n_look) / static_cast<float>(n_tighten) : 0.0f;
      if (report) hand_over(*report, slot, start, tighten, n_tighten, before, labels);
      if (run.unsure) mark_unsure(run, start, tighten, n_tighten, floor, before);
      return;
    }
    // The own distances four at a time, each with the bits of distance().
    std::size_t n_look = 0;
    std::size_t p = 0;
    for (; p + 4 <= n_tighten; p += 4) {
      const float* x[4];
      const float* c[4];
      float u[4];
      for (int q = 0; q < 4; ++q) {
        const std::size_t i = start + tighten[p + q];
        x[q] = run.points.row(i);
        c[q] = run.centroids.row(static_cast<std::size_t>(labels[i]));
      }
      paired_distances<4>(x, c, run.d, u);
      for (int q = 0; q < 4; ++q) {
        const std::size_t b = tighten[p + q];
        upper[start + b] = u[q];
        look[n_look] = static_cast<std::uint32_t>(b);
        n_look += floor[b] >= run.slack.widen(u[q]) ? 0 : 1;
      }
    }
    for (; p < n_tighten; ++p) {
      const std::size_t b = tighten[p];
      const std::size_t i = start + b;
      const float u = distance(run.points.row(i), run.centroids.row(static_cast<std::size_t>(labels[i])), run.d);
      upper[i] = u;
      look[n_look] = static_cast<std::uint32_t>(b);
      n_look += floor[b] >= run.slack.widen(u) ? 0 : 1;
    }
    scratch.count += n_tighten;
    if (n_look > 0) search_.search(run, scratch, start, look, n_look, labels, upper, lower);
    scratch.look_share = n_tighten > 0 ? static_cast<float>(n_look) / static_cast<float>(n_tighten) : 0.0f;
    if (report) hand_over(*report, slot, start, look, n_look, before, labels);
    if (run.unsure) mark_unsure(run, start, tighten, n_tighten, floor, before);
  }

  // A run in exact arithmetic: a point whose bound test passed is settled (its test carries
  // the slack's margin); one made exact is settled when its new lower bound clears widen of
  // its own distance, or its floor does and it kept its label (the floor bounds the others
  // against the centroid it had: after a move it says nothing of the new one's rivals), and
  // marked unsure otherwise (core/float_slack.h).
  void mark_unsure(bound_run& run, std::size_t start, const std::uint32_t* tighten, std::size_t count,
                   const float* floor, const int* before) const {
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t b = tighten[p], i = start + b;
      const float reach = run.slack.widen(upper_[i]);
      const bool kept = run.labels[i] == before[b];
      if (!(lower_[i] >= reach) && !(kept && floor[b] >= reach)) run.unsure[i] = 1;
    }
  }

  static void hand_over(label_moves& report, int slot, std::size_t start, const std::uint32_t* list,
                        std::size_t count, const int* before, const int* labels) {
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t b = list[p];
      if (labels[start + b] != before[b]) report.moved(slot, start + b, labels[start + b]);
    }
  }

  // When nearly every point made exact goes on to search every centroid, as when bounds
  // prune little and k is small, measuring them all against every centroid at once costs
  // less than their own distances one by one: a search that offers it (fused) then takes
  // the points from the bound test, own distance and count as above included. The choice
  // follows the thread's last block and changes no result.
  bool fuse(const thread_scratch& scratch, std::size_t k) const {
    return Search::fuses && (1.0f - scratch.look_share) * static_cast<float>(k) <= 4.0f * scratch.look_share;
  }

  big_vector<float> upper_, lower_;
  Search search_;
  largest_movements big_;
};

}  // namespace quarvel

#endif
