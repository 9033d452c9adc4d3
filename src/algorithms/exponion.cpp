// Exponion k-means: Hamerly's bounds, with a search that only looks at the centroids inside
// a ball around the point's own centroid, read from that centroid's list of all centroids
// sorted by their distance to it.
#include "algorithms/bound_driver.h"
#include "algorithms/bounds.h"
#include "core/order_keys.h"

using namespace quarvel;

namespace {

struct exponion_search {
  // Labels pass through 16 bits, as in the Annulus driver.
  static constexpr long long max_clusters = 65536;

  static std::vector<table_size> tables(std::size_t, long long k, std::size_t) {
    return {table_of<order_key>(k, k), table_of<int>(k), table_of<float>(k, 2)};
  }

  explicit exponion_search(const bound_run& run)
      : k_(run.k),
        lists_(checked_table_size(static_cast<long long>(run.k), static_cast<long long>(run.k))),
        sorted_in_(run.k, 0),
        row_(run.k) {
    for (std::size_t c = 0; c < k_; ++c)
      for (std::size_t j = 0; j < k_; ++j) list(c)[j] = make_order_key(0.0f, static_cast<int>(j));
  }

  void pair(std::size_t, std::size_t, float, float) {}

  // A list is sorted only in an iteration whose search reads it. Points searched on several
  // threads would race to sort the same list, so every list is sorted here instead: a list's
  // order is the same whenever it is sorted, and sorting counts no distance.
  void prepare(const bound_run& run) {
    ++iteration_;
    if (run.threads > 1)
      for (std::size_t c = 0; c < k_; ++c) sort_list(run, c);
  }

  // A centroid nearer to x than u lies within 2u of a. The extra 2 s(a) takes in a's nearest
  // other centroid c, and every centroid beyond the radius is farther from x than
  // u + 2 s(a) >= d(x, c), so skipping them leaves the lower bound valid.
  int search(const bound_run& run, search_lane& lane, std::size_t i, int a, float& u, float& l) {
    const float s = run.gap[static_cast<std::size_t>(a)];
    // Certified: widened by the rounding of the distances it stands for.
    const float radius = run.slack.widen((s + s) + (u + u));
    if (sorted_in_[static_cast<std::size_t>(a)] != iteration_) sort_list(run, static_cast<std::size_t>(a));
    const order_key* near = list(static_cast<std::size_t>(a));
    const std::size_t end = first_key_not_below_near_front(near, near + k_, radius, static_cast<int>(k_));
    const float* x = run.points.row(i);
    // A wide ball is cheaper to measure against every centroid at once, from the blocks the
    // pair pass has just loaded (same bits as distance()); the extra distances are not used
    // and not counted.
    const bool sweep = end * full_sweep_ratio >= k_;
    float* dist = lane.dist.data();
    if (sweep) distances_from(x, run.pair_blocks, 0, k_, dist);
    int best = a;
    for (std::size_t p = 0; p < end; ++p) {
      const int j = order_key_index(near[p]);
      if (j == a) continue;
      const float dj = sweep ? dist[static_cast<std::size_t>(j)]
                             : distance(x, run.centroids.row(static_cast<std::size_t>(j)), run.d);
      ++lane.count;
      if (offer_candidate(dj, j, best, run.slack, u, l) == candidate::nearest) best = j;
    }
    return best;
  }

 private:
  // The distances from c to every centroid come again from the blocks of the pair pass, with
  // the bits that pass gave (a distance is the same either way round). The list keeps its
  // last order and is re-sorted from there: centroids that moved a little leave it nearly
  // sorted.
  void sort_list(const bound_run& run, std::size_t c) {
    sorted_in_[c] = iteration_;
    distances_from(run.centroids.row(c), run.pair_blocks, 0, k_, row_.data());
    rekey_sorted(list(c), k_, row_.data());
  }

  order_key* list(std::size_t c) { return lists_.data() + c * k_; }
  const order_key* list(std::size_t c) const { return lists_.data() + c * k_; }

  std::size_t k_;
  std::vector<order_key> lists_;    // k lists of k (distance, index) keys, list c sorted from c
  std::vector<int> sorted_in_;      // the iteration each list was last sorted in
  int iteration_ = 0;
  std::vector<float> row_;          // one centroid's distances to every centroid
  // The sweep pays once the ball holds about an eighth of the centroids or more: a blocked
  // distance costs a fraction of a scalar one (measured on 2-, 16- and 8-d data).
  static constexpr std::size_t full_sweep_ratio = 8;
};

}  // namespace

namespace quarvel {
const driver exponion_driver = bound_driver<single_bound<exponion_search>>("exponion", "Exponion k-means");
}  // namespace quarvel
