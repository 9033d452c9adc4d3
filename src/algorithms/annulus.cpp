// Annulus k-means: Hamerly's bounds, with a search that only looks at the centroids whose
// norm exceeds the point's norm minus a search radius (published: and stays below the
// point's norm plus that radius), read from a list sorted by norm.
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

struct annulus_search : no_search_tables {
  // The second-closest index is kept in 16 bits.
  static constexpr long long max_clusters = 65536;

  static std::vector<table_size> tables(std::size_t n, long long k, std::size_t d) {
    const long long rows = static_cast<long long>(n);
    const long long cols = static_cast<long long>(d);
    // The norm-sorted centroids twice (rows and blocks of eight) and the squared distances
    // of a batch of points.
    return {table_of<std::uint16_t>(rows), table_of<float>(rows), table_of<order_key>(k),
            table_of<float>(k), table_of<float>(1, cols), table_of<float>(k, cols),
            table_of<float>(k + 7, cols), table_of<float>(static_cast<long long>(search_batch), k + 7),
            table_of<std::size_t>(k)};
  }

  explicit annulus_search(const bound_run& run)
      : second_(run.n, 1),
        point_norm_(run.n),
        norms_(run.k),
        norm_of_(run.k),
        origin_(1, static_cast<long long>(run.d)),
        sorted_(static_cast<long long>(run.k), static_cast<long long>(run.d)),
        position_(run.k) {
    for (std::size_t i = 0; i < run.n; ++i)
      point_norm_[i] = distance(run.points.row(i), origin_.row(0), run.d);
    for (std::size_t c = 0; c < run.k; ++c) norms_[c] = make_order_key(0.0f, static_cast<int>(c));
  }

  // Bounds from another search of the family: b(i) is made the own centroid, whose distance
  // is u, so that the first search of a point looks within u of its norm, not within the
  // distance to a centroid that may lie far off. As defined, every b(i) stays as it is.
  void bounds_taken(const bound_run& run) {
    if (!run.published) return;
    for (std::size_t i = 0; i < run.n; ++i) second_[i] = static_cast<std::uint16_t>(run.labels[i]);
  }

  // Norms are not distance evaluations and are not counted. The list is sorted again from
  // last iteration's order, which moving centroids seldom change much.
  void prepare(const bound_run& run) {
    for (std::size_t c = 0; c < run.k; ++c) norm_of_[c] = distance(run.centroids.row(c), origin_.row(0), run.d);
    rekey_sorted(norms_.data(), run.k, norm_of_.data());
    for (std::size_t p = 0; p < run.k; ++p) {
      const std::size_t c = static_cast<std::size_t>(order_key_index(norms_[p]));
      sorted_.set_row(p, run.centroids.row(c));
      position_[c] = p;
    }
    sorted_blocks_.load(sorted_);
  }

  // Any centroid closer to x than r = max(u, l) has a norm above |x| - r; as defined the
  // scan has no upper cut-off and visits every centroid after that point in the list
  // (published: it stops at |x| + r as well, the annulus's other end). The ranges of a batch
  // of points are contiguous in sorted_blocks_, so their squared distances come in one
  // blocked pass over the blocks any of them needs; a's own is computed there but neither
  // used nor counted, and so are those outside a point's own range.
  void search(const bound_run& run, thread_scratch& scratch, std::size_t start, const std::uint32_t* look,
              std::size_t count, int* labels, float* upper, float* lower) {
    // A single cluster has no second-closest centroid (index 1 names none).
    if (run.k == 1) return;
    const std::size_t k = run.k, width = square_row_width(k);
    float* squares = scratch_squares(scratch, k);
    // Points of like norm have like ranges: batches taken in order of norm measure little of
    // the union that none of their points needs. Each point's search is its own whatever its
    // batch, so the order changes no result and no count.
    std::uint32_t by_norm[parallel_block];
    look = in_norm_order(start, look, count, by_norm);
    std::size_t from[search_batch], to[search_batch];
    float beyond[search_batch];
    for (std::size_t first = 0; first < count; first += search_batch) {
      const std::size_t m = count - first < search_batch ? count - first : search_batch;
      std::size_t lowest = k, highest = 0;
      for (std::size_t p = 0; p < m; ++p) {
        const std::size_t i = start + look[first + p];
        range_of(run, scratch, i, labels[i], upper[i], lower[i], from[p], to[p], beyond[p]);
        if (from[p] < lowest) lowest = from[p];
        if (to[p] > highest) highest = to[p];
      }
      if (lowest >= highest) {
        // No point of the batch has a centroid in its range: nothing to measure.
        for (std::size_t p = 0; p < m; ++p) {
          const std::size_t i = start + look[first + p];
          if (lower[i] > beyond[p]) lower[i] = beyond[p];
        }
        continue;
      }
      const std::size_t base = lowest / centroid_block_width;
      const std::size_t last = (highest + centroid_block_width - 1) / centroid_block_width;
      gathered_squares(run.points.row(start), look + first, m, sorted_blocks_, base, last, squares, width);
      for (std::size_t p = 0; p < m; ++p) {
        const std::size_t i = start + look[first + p];
        labels[i] = scan(run, scratch, i, labels[i], from[p], to[p], squares + p * width,
                         base * centroid_block_width, upper[i], lower[i]);
        if (lower[i] > beyond[p]) lower[i] = beyond[p];
      }
    }
  }

 private:
  // look[0 .. count) (at most parallel_block) ordered by the norms of their points, into out.
  const std::uint32_t* in_norm_order(std::size_t start, const std::uint32_t* look, std::size_t count,
                                     std::uint32_t* out) const {
    order_key keys[parallel_block];
    for (std::size_t p = 0; p < count; ++p) keys[p] = make_order_key(point_norm_[start + look[p]], static_cast<int>(look[p]));
    std::sort(keys, keys + count);
    for (std::size_t p = 0; p < count; ++p) out[p] = static_cast<std::uint32_t>(order_key_index(keys[p]));
    return out;
  }

  // l made exact against b(i), and the positions [from, to) of the list the search must
  // visit. Published, beyond is a lower bound on the distance to every centroid outside the
  // range (infinity as defined, where the range runs to the end and l is a bound anyway).
  void range_of(const bound_run& run, thread_scratch& scratch, std::size_t i, int a, float u, float& l,
                std::size_t& from, std::size_t& to, float& beyond) const {
    const float_slack& slack = run.slack;
    const float inf = std::numeric_limits<float>::infinity();
    const int b = second_[i];
    if (run.published && b == a) {
      // b(i) is the own centroid: its distance is u, and no other centroid is known yet.
      l = inf;
    } else {
      // As defined, b(i) may be the own label (it starts at 1 for every point): the same
      // distance is then computed twice and counted twice.
      l = distance(run.points.row(i), run.centroids.row(static_cast<std::size_t>(b)), run.d);
      ++scratch.count;
    }
    const float r = run.published && l == inf ? u : (u > l ? u : l);
    const float x = point_norm_[i];
    // Certified: both norms and r carry a distance's rounding; the cuts move outward by it.
    const float cut = slack.shrink(slack.shrink(x) - slack.widen(r));
    from = first_key_not_below(norms_.data(), norms_.data() + run.k, cut, static_cast<int>(run.k));
    to = run.k;
    beyond = inf;
    if (!run.published) return;
    const float top = slack.widen(slack.widen(x) + slack.widen(r));
    to = from + first_key_not_below(norms_.data() + from, norms_.data() + run.k, top, static_cast<int>(run.k));
    // |x - c| >= | |x| - |c| |: the nearest norms outside the range bound every centroid there.
    if (from > 0) {
      const float below = norm_of_[static_cast<std::size_t>(order_key_index(norms_[from - 1]))];
      beyond = slack.shrink(slack.shrink(x) - slack.widen(below));
    }
    if (to < run.k) {
      const float above = norm_of_[static_cast<std::size_t>(order_key_index(norms_[to]))];
      const float gap = slack.shrink(slack.shrink(above) - slack.widen(x));
      if (gap < beyond) beyond = gap;
    }
  }

  // Every centroid of the range but a (and, published, but b(i), already measured) is
  // visited and counted; only a distance below u or l can change anything, and its square
  // lies below the screen of u and l, which only falls as they do, so the others are passed
  // over without a root. sq[p - base] is the square at position p of the list (base <= from).
  int scan(const bound_run& run, thread_scratch& scratch, std::size_t i, int a, std::size_t from, std::size_t to,
           const float* sq, std::size_t base, float& u, float& l) {
    const std::size_t own_position = position_[static_cast<std::size_t>(a)];
    const auto inside = [&](std::size_t p) { return p >= from && p < to ? 1 : 0; };
    std::size_t measured = to - from - inside(own_position);
    const int b = second_[i];
    if (run.published && b != a) measured -= inside(position_[static_cast<std::size_t>(b)]);
    scratch.count += measured;
    int best = a;
    float screen = square_screen(u, l, run.slack);
    const std::size_t end = to - base;
    for (std::size_t q = next_square_below(sq, screen, from - base, end); q < end;
         q = next_square_below(sq, screen, q + 1, end)) {
      const int j = order_key_index(norms_[q + base]);
      if (j == a) continue;
      switch (offer_candidate(std::sqrt(sq[q]), j, best, run.slack, u, l)) {
        case candidate::nearest:
          second_[i] = static_cast<std::uint16_t>(best);
          best = j;
          screen = square_screen(u, l, run.slack);
          break;
        case candidate::second:
          second_[i] = static_cast<std::uint16_t>(j);
          screen = square_screen(u, l, run.slack);
          break;
        case candidate::none:
          break;
      }
    }
    return best;
  }

  std::vector<std::uint16_t> second_;  // b(i): the cluster last found second closest
  std::vector<float> point_norm_;
  std::vector<order_key> norms_;       // (centroid norm, index), ascending
  std::vector<float> norm_of_;         // centroid norms by index
  float_rows origin_;                  // a norm is the distance to this zero row
  float_rows sorted_;                  // the centroids in the order of norms_
  centroid_blocks sorted_blocks_;      // sorted_, transposed; reloaded, not reallocated
  std::vector<std::size_t> position_;  // where each centroid sits in norms_
};

}  // namespace

namespace quarvel {
const driver annulus_driver = bound_driver<single_bound<annulus_search>>("annulus", "Annulus k-means");
}  // namespace quarvel
