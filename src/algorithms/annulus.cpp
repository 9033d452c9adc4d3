// Annulus k-means: Hamerly's bounds, with a search that only looks at the centroids whose
// norm exceeds the point's norm minus a search radius, read from a list sorted by norm.
#include <cstdint>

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
    // The norm-sorted centroids twice (rows and blocks of eight) and one point's distances.
    return {table_of<std::uint16_t>(rows), table_of<float>(rows), table_of<order_key>(k),
            table_of<float>(k), table_of<float>(1, cols), table_of<float>(k, cols),
            table_of<float>(k + 7, cols), table_of<float>(k), table_of<std::size_t>(k)};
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

  // Any centroid closer to x than r = max(u, l) has a norm above |x| - r; the scan has no
  // upper cut-off and visits every centroid after that point in the list.
  int search(const bound_run& run, search_lane& lane, std::size_t i, int a, float& u, float& l) {
    // A single cluster has no second-closest centroid (index 1 names none).
    if (run.k == 1) return a;
    const float* x = run.points.row(i);
    // b(i) may be the own label (it starts at 1 for every point): the same distance is then
    // computed twice and counted twice.
    l = distance(x, run.centroids.row(second_[i]), run.d);
    ++lane.count;
    const float r = u > l ? u : l;
    // Certified: both norms and r carry a distance's rounding; the cut is moved down by it.
    const float cut = run.slack.shrink(run.slack.shrink(point_norm_[i]) - run.slack.widen(r));
    const std::size_t from = first_key_not_below(norms_.data(), norms_.data() + run.k, cut,
                                                 static_cast<int>(run.k));
    // The tail of the list is contiguous in sorted_blocks_, so its distances come in one
    // sweep (same bits as distance()); a's own is computed there but neither used nor counted.
    float* dist = lane.dist.data();
    if (from < run.k) distances_from(x, sorted_blocks_, from, run.k, dist);
    // Every centroid of the tail but a is visited and counted; only a distance below u or l
    // can change anything, and u and l move only at such a one, so the others are skipped.
    const std::size_t own_position = position_[static_cast<std::size_t>(a)];
    lane.count += run.k - from - (own_position >= from ? 1 : 0);
    int best = a;
    for (std::size_t p = next_below(dist, run.slack.tie_cut(u), l, 0, run.k - from) + from;
         p < run.k;
         p = next_below(dist, run.slack.tie_cut(u), l, p + 1 - from, run.k - from) + from) {
      const int j = order_key_index(norms_[p]);
      if (j == a) continue;
      const float dj = dist[p - from];
      switch (offer_candidate(dj, j, best, run.slack, u, l)) {
        case candidate::nearest:
          second_[i] = static_cast<std::uint16_t>(best);
          best = j;
          break;
        case candidate::second:
          second_[i] = static_cast<std::uint16_t>(j);
          break;
        case candidate::none:
          break;
      }
    }
    return best;
  }

 private:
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
