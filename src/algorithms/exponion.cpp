// Exponion k-means: Hamerly's bounds, with a search that only looks at the centroids inside
// a ball around the point's own centroid, read from that centroid's list of all centroids
// sorted by their distance to it.
#include "binding/routines.h"
#include "core/bound_driver.h"
#include "core/bounds.h"
#include "core/order_keys.h"

using namespace quarvel;

namespace {

struct exponion_search {
  // Labels pass through 16 bits, as in the Annulus driver.
  static constexpr long long max_clusters = 65536;

  static std::vector<table_size> tables(std::size_t, long long k, std::size_t) {
    return {table_of<order_key>(k, k), table_of<float>(k, k), table_of<float>(k)};
  }

  explicit exponion_search(const bound_run& run)
      : k_(run.k),
        lists_(checked_table_size(static_cast<long long>(run.k), static_cast<long long>(run.k))),
        pair_dist_(lists_.size()),
        dist_(run.k) {
    for (std::size_t c = 0; c < k_; ++c) {
      pair_dist_[c * k_ + c] = 0.0f;
      for (std::size_t j = 0; j < k_; ++j) list(c)[j] = make_order_key(0.0f, static_cast<int>(j));
    }
  }

  // One pair distance serves both lists; the diagonal stays 0.
  void pair(std::size_t i, std::size_t j, float dist, float) {
    pair_dist_[i * k_ + j] = dist;
    pair_dist_[j * k_ + i] = dist;
  }

  // Each list keeps last iteration's order and is re-sorted from there with the new
  // distances: centroids that moved a little leave it nearly sorted.
  void prepare(const bound_run&) {
    for (std::size_t c = 0; c < k_; ++c) {
      order_key* keys = list(c);
      const float* row = pair_dist_.data() + c * k_;
      for (std::size_t p = 0; p < k_; ++p) {
        const int j = order_key_index(keys[p]);
        keys[p] = make_order_key(row[j], j);
      }
      resort_keys(keys, keys + k_);
    }
  }

  // A centroid nearer to x than u lies within 2u of a. The extra 2 s(a) takes in a's nearest
  // other centroid c, and every centroid beyond the radius is farther from x than
  // u + 2 s(a) >= d(x, c), so skipping them leaves the lower bound valid.
  int search(bound_run& run, std::size_t i, int a, float& u, float& l) {
    const float s = run.gap[static_cast<std::size_t>(a)];
    const float radius = (s + s) + (u + u);
    const order_key* near = list(static_cast<std::size_t>(a));
    const std::size_t end = first_key_not_below(near, near + k_, radius, static_cast<int>(k_));
    const float* x = run.points.row(i);
    // A wide ball is cheaper to measure against every centroid at once, from the blocks the
    // pair pass has just loaded (same bits as distance()); the extra distances are not used
    // and not counted.
    const bool sweep = end * full_sweep_ratio >= k_;
    if (sweep) distances_from(x, run.pair_blocks, 0, k_, dist_.data());
    int best = a;
    for (std::size_t p = 0; p < end; ++p) {
      const int j = order_key_index(near[p]);
      if (j == a) continue;
      const float dj = sweep ? dist_[static_cast<std::size_t>(j)]
                             : distance(x, run.centroids.row(static_cast<std::size_t>(j)), run.d);
      ++run.distance_count;
      if (offer_candidate(dj, u, l) == candidate::nearest) best = j;
    }
    return best;
  }

 private:
  order_key* list(std::size_t c) { return lists_.data() + c * k_; }
  const order_key* list(std::size_t c) const { return lists_.data() + c * k_; }

  std::size_t k_;
  std::vector<order_key> lists_;    // k lists of k (distance, index) keys, list c sorted from c
  std::vector<float> pair_dist_;    // k x k centroid distances of this iteration
  std::vector<float> dist_;         // one point's distances to every centroid
  // The sweep pays once the ball holds about half of the centroids or more (measured).
  static constexpr std::size_t full_sweep_ratio = 2;
};

}  // namespace

Rcpp::List cpp_exponion_kmeans(Rcpp::NumericMatrix data, int k, double tol, int max_iter,
                               std::string init, int /*int_option*/, bool return_cluster) {
  return run_bound_kmeans<single_bound<exponion_search>>("Exponion k-means", data, k, tol, max_iter, init,
                                                         return_cluster);
}
