// Exponion k-means: Hamerly's bounds, with a search that only looks at the centroids inside
// a ball around the point's own centroid, read from that centroid's list of all centroids
// sorted by their distance to it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "algorithms/bound_driver.h"
#include "algorithms/bound_scan.h"
#include "algorithms/bounds.h"
#include "core/order_keys.h"

using namespace quarvel;

namespace {

struct exponion_search : no_search_tables {
  // Labels pass through 16 bits, as in the Annulus driver.
  static constexpr long long max_clusters = 65536;

  static std::vector<table_size> tables(std::size_t, long long k, std::size_t) {
    // The lists with their summaries and sort marks, one row of distances and the own keys,
    // and a batch of squared distances with the keys picked from them.
    return {table_of<order_key>(k, k), table_of<std::uint32_t>(k, static_cast<long long>(summary_size(static_cast<std::size_t>(k)))),
            table_of<int>(k, 3), table_of<float>(k, 3), table_of<order_key>(k, 2),
            table_of<float>(static_cast<long long>(search_batch), k + 7)};
  }

  explicit exponion_search(const bound_run& run)
      : k_(run.k),
        lists_(checked_table_size(static_cast<long long>(run.k), static_cast<long long>(run.k))),
        summaries_(checked_table_size(static_cast<long long>(run.k), static_cast<long long>(summary_size(run.k)))),
        sorted_in_(run.k, 0),
        messy_(run.k, 0),
        far_(run.k, 0),
        far_in_(run.k, 0),
        row_(run.k),
        self_key_(run.k) {
    for (std::size_t c = 0; c < k_; ++c)
      for (std::size_t j = 0; j < k_; ++j) list(c)[j] = make_order_key(0.0f, static_cast<int>(j));
  }

  void pair(std::size_t, std::size_t, float, float) {}

  // A list is sorted only in an iteration whose search reads it. Points searched on several
  // threads would race to sort the same list, so every list is sorted here instead, on those
  // threads: a list's order is the same whenever it is sorted, and sorting counts no distance.
  // Published, too: its searches read a list now and then, and a list left to drift for
  // several iterations costs a full sort where one kept in step costs a pass.
  void prepare(const bound_run& run) {
    ++iteration_;
    for (std::size_t c = 0; c < k_; ++c)
      self_key_[c] = make_order_key(distance(run.centroids.row(c), run.centroids.row(c), run.d), static_cast<int>(c));
    if (run.threads > 1 || run.published) {
      const long long k = static_cast<long long>(k_);
#pragma omp parallel num_threads(team_size(run.team))
      {
        std::vector<float> row(k_);
#pragma omp for schedule(dynamic, 16)
        for (long long c = 0; c < k; ++c) {
          find_far(run, static_cast<std::size_t>(c), row.data());
          sort_list(run, static_cast<std::size_t>(c), row.data(), true);
        }
      }
    }
  }

  // A centroid nearer to x than u lies within 2u of a. The extra 2 s(a) takes in a's nearest
  // other centroid c, and every centroid beyond the radius is farther from x than
  // u + 2 s(a) >= d(x, c), so skipping them leaves the lower bound valid. A narrow ball is
  // searched point by point down its list; the points with a wide ball are measured
  // together against every centroid (see sweep).
  void search(const bound_run& run, thread_scratch& scratch, std::size_t start, const std::uint32_t* look,
              std::size_t count, int* labels, float* upper, float* lower) {
    std::uint32_t wide[parallel_block];
    order_key ball[parallel_block];
    std::uint32_t ball_size[parallel_block];
    float beyond[parallel_block];
    std::size_t n_wide = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t i = start + look[p];
      const int a = labels[i];
      const float s = run.gap[static_cast<std::size_t>(a)];
      // Certified: widened by the rounding of the distances it stands for.
      const float radius = run.slack.widen((s + s) + (upper[i] + upper[i]));
      const std::size_t c = static_cast<std::size_t>(a);
      // A ball that takes in the farthest centroid from a takes in the whole list, which
      // then need not be sorted: end is k.
      const bool measured = far_in_[c] != iteration_;
      if (measured) find_far(run, c, row_.data());
      std::size_t end = k_;
      if (far_[c] > float_order_bits(radius)) {
        if (sorted_in_[c] != iteration_) sort_list(run, c, row_.data(), measured);
        end = first_key_not_below_summarized(list(c), k_, summary(c), radius, static_cast<int>(k_));
      }
      // The ball holds every centroid of the list before `end`. Published: the lower bound
      // starts at what the ball proves of every centroid outside it (each is farther than
      // radius - u from x), so that it ends as min(second-nearest in the ball, that).
      const float outside = ball_edge(run, end, radius, upper[i]);
      if (end * full_sweep_ratio >= k_) {
        wide[n_wide] = look[p];
        ball[n_wide] = make_order_key(radius, static_cast<int>(k_));
        ball_size[n_wide] = static_cast<std::uint32_t>(end);
        beyond[n_wide] = outside;
        ++n_wide;
        continue;
      }
      const order_key* near = list(c);
      const float* x = run.points.row(i);
      int best = a;
      if (run.published) lower[i] = outside;
      for (std::size_t q = 0; q < end; ++q) {
        const int j = order_key_index(near[q]);
        if (j == a) continue;
        const float dj = distance(x, run.centroids.row(static_cast<std::size_t>(j)), run.d);
        ++scratch.count;
        if (offer_candidate(dj, j, best, run.slack, upper[i], lower[i]) == candidate::nearest) best = j;
      }
      labels[i] = best;
    }
    sweep(run, scratch, start, wide, ball, ball_size, beyond, n_wide, labels, upper, lower);
  }

 private:
  // A lower bound on the distance from x to every centroid outside the ball about a of the
  // given radius, whose members are the first `end` of a's list (none when it holds them all):
  // such a centroid is farther than radius from a, and x is at most u from a. Certified: the
  // list's distances and u carry a distance's rounding.
  float ball_edge(const bound_run& run, std::size_t end, float radius, float u) const {
    if (end >= k_) return std::numeric_limits<float>::infinity();
    return run.slack.shrink(radius - run.slack.widen(u));
  }

  // Wide balls: the squared distances of a batch of points to every centroid in one blocked
  // pass from the blocks the pair pass has just loaded (the extra distances are neither used
  // nor counted). The ball's members j != a are visited in list order, each counted, and
  // only those whose square passes the screen of u and l at the start can change u or l
  // (the screen only falls as u and l do): they are picked in index order, kept if in the
  // ball (their key in a's list below the ball's, the list key being (distance(a, j), j)),
  // and offered in the order of their keys, which is the order of the list.
  void sweep(const bound_run& run, thread_scratch& scratch, std::size_t start, const std::uint32_t* wide,
             const order_key* ball, const std::uint32_t* ball_size, const float* beyond, std::size_t count,
             int* labels, float* upper, float* lower) {
    if (count == 0) return;
    if (scratch.keys.size() < k_) scratch.keys.resize(k_);
    order_key* picked = scratch.keys.data();
    for_square_rows(run, scratch, start, wide, count, [&](std::size_t q, const float* sq) {
      const std::size_t i = start + wide[q];
      const int a = labels[i];
      const std::size_t c = static_cast<std::size_t>(a);
      const float* own = run.centroids.row(c);
      const order_key cut = ball[q];
      // Every member of the ball but a is counted; a is one when its own key is below the cut.
      scratch.count += ball_size[q] - (self_key_[c] < cut ? 1 : 0);
      if (run.published) lower[i] = beyond[q];
      if (run.published && run.slack.certified) {
        // Certified, the nearest (ties to the lower index) and the second-nearest distance
        // do not depend on the order in which the members are offered: they go in index
        // order under a screen that narrows as they come, and a key places only those
        // under the screen in the ball (none is needed when it holds every centroid, as
        // in the first pass, whose u is the distance to centroid 0).
        labels[i] = scan_ball(run, sq, a, ball_size[q] == k_, cut, upper[i], lower[i]);
        return;
      }
      if (k_ < walk_below) {
        labels[i] = walk(run, c, ball_size[q], sq, upper[i], lower[i]);
        return;
      }
      // Published: the nearest other square of the row (a member of the ball, or outside it
      // and then no nearer than the bound it replaces) starts l, so that few are picked.
      if (run.published) lower[i] = nearest_other(sq, c, lower[i]);
      const float screen = square_screen(upper[i], lower[i], run.slack);
      std::size_t n_picked = 0;
      for (std::size_t j = next_square_below(sq, screen, 0, k_); j < k_;
           j = next_square_below(sq, screen, j + 1, k_)) {
        if (j == c) continue;
        const order_key key = make_order_key(distance(own, run.centroids.row(j), run.d), static_cast<int>(j));
        if (key < cut) picked[n_picked++] = key;
      }
      std::sort(picked, picked + n_picked);
      int best = a;
      for (std::size_t r = 0; r < n_picked; ++r) {
        const int j = order_key_index(picked[r]);
        if (offer_candidate(std::sqrt(sq[static_cast<std::size_t>(j)]), j, best, run.slack, upper[i],
                            lower[i]) == candidate::nearest)
          best = j;
      }
      labels[i] = best;
    });
  }

  // The distances from c to every centroid come again from the blocks of the pair pass, with
  // the bits that pass gave (a distance is the same either way round). The list keeps its
  // last order and is re-sorted from there: centroids that moved a little leave it nearly
  // sorted.
  // With few centroids, the sorted list itself is cheaper to walk than the picked keys are
  // to make: its first `end` members in order, only those whose square passes the screen
  // offered (on one thread the list is sorted here if need be; threaded runs sorted every
  // list before the pass).
  int walk(const bound_run& run, std::size_t c, std::size_t end, const float* sq, float& u, float& l) {
    if (sorted_in_[c] != iteration_) sort_list(run, c, row_.data());
    const order_key* near = list(c);
    const int a = static_cast<int>(c);
    int best = a;
    float screen = square_screen(u, l, run.slack);
    for (std::size_t q = 0; q < end; ++q) {
      const int j = order_key_index(near[q]);
      const float s = sq[static_cast<std::size_t>(j)];
      if (!(s < screen) || j == a) continue;
      offer_square(s, j, best, run.slack, u, l, screen);
    }
    return best;
  }

  // The members of a's ball but a in index order, only the squares under the screen of u
  // and l offered (whole: every centroid is a member).
  int scan_ball(const bound_run& run, const float* sq, int a, bool whole, order_key cut, float& u, float& l) const {
    const std::size_t c = static_cast<std::size_t>(a);
    const float* own = run.centroids.row(c);
    // A whole ball starts l at infinity: the screen need never widen past whole_row_screen.
    float tight = std::numeric_limits<float>::infinity();
    if (whole && !(l < tight)) tight = whole_row_screen(sq, square_row_width(k_), c, u);
    return screened_scan(sq, k_, k_, a, tight, run.slack, u, l, [&](std::size_t j) {
      return j != c &&
             (whole || make_order_key(distance(own, run.centroids.row(j), run.d), static_cast<int>(j)) < cut);
    });
  }

  // The smaller of l and the root of the least square of the row but a's.
  float nearest_other(const float* sq, std::size_t a, float l) const {
    const float least = std::min(least_square(sq, 0, a), least_square(sq, a + 1, k_));
    const float root = std::sqrt(least);
    return root < l ? root : l;
  }

  static float least_square(const float* v, std::size_t from, std::size_t to) { return least_of(v, from, to); }

  // The order bits of the largest key value of list c (core/order_keys.h), from its row.
  void find_far(const bound_run& run, std::size_t c, float* row) {
    far_in_[c] = iteration_;
    distances_from(run.centroids.row(c), run.pair_blocks, 0, k_, row);
    std::uint32_t top = 0;
    for (std::size_t j = 0; j < k_; ++j) {
      const std::uint32_t b = float_order_bits(row[j]);
      top = b > top ? b : top;
    }
    far_[c] = top;
  }

  // row_ready: row holds c's distances already (find_far has just measured them).
  void sort_list(const bound_run& run, std::size_t c, float* row, bool row_ready = false) {
    sorted_in_[c] = iteration_;
    if (!row_ready) distances_from(run.centroids.row(c), run.pair_blocks, 0, k_, row);
    messy_[c] = rekey_sorted(list(c), k_, row, messy_[c] != 0) ? 1 : 0;
    summarize_keys(list(c), k_, summary(c));
  }

  order_key* list(std::size_t c) { return lists_.data() + c * k_; }
  const order_key* list(std::size_t c) const { return lists_.data() + c * k_; }
  std::uint32_t* summary(std::size_t c) { return summaries_.data() + c * summary_size(k_); }

  std::size_t k_;
  std::vector<order_key> lists_;    // k lists of k (distance, index) keys, list c sorted from c
  std::vector<std::uint32_t> summaries_;  // the summary of each list (core/order_keys.h)
  std::vector<int> sorted_in_;      // the iteration each list was last sorted in
  std::vector<unsigned char> messy_;  // whether a list came to std::sort when last sorted
  std::vector<std::uint32_t> far_;  // order bits of the largest distance from each centroid
  std::vector<int> far_in_;         // the iteration each far_ was last found in
  int iteration_ = 0;
  std::vector<float> row_;          // one centroid's distances to every centroid (one thread)
  std::vector<order_key> self_key_; // each centroid's key in its own list (its distance is 0 or NaN)
  // The sweep pays once the ball holds about an eighth of the centroids or more: a blocked
  // distance costs a fraction of a scalar one (measured on 2-, 16- and 8-d data).
  static constexpr std::size_t full_sweep_ratio = 8;
  static constexpr std::size_t walk_below = 64;
};

}  // namespace

namespace quarvel {
const driver exponion_driver = bound_driver<single_bound<exponion_search>>("exponion", "Exponion k-means");
}  // namespace quarvel
