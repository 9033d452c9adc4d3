// Hamerly k-means: one upper and one lower bound per point. A point whose bounds fail even
// after its upper bound is made exact is compared with every other centroid.
#include "algorithms/bound_driver.h"
#include "algorithms/bound_scan.h"
#include "algorithms/bounds.h"

using namespace quarvel;

namespace {

struct hamerly_search : no_search_tables {
  static constexpr long long max_clusters = no_cluster_limit;

  static std::vector<table_size> tables(std::size_t, long long k, std::size_t) {
    return {table_of<float>(k)};  // the distances of one point to every centroid
  }

  explicit hamerly_search(const bound_run&) {}

  // Every other centroid in index order. l is not reset first: a point that stays keeps
  // the smaller of its old lower bound and the distances met. The pair pass has just
  // loaded run.pair_blocks with the centroids in force, so the distances come from there
  // in one sweep (same bits as distance()); the distance to a itself is computed and
  // thrown away, which is why it is not counted.
  int search(const bound_run& run, search_lane& lane, std::size_t i, int a, float& u, float& l) {
    distances_from(run.points.row(i), run.pair_blocks, 0, run.k, lane.dist.data());
    // Only a distance below u or l can change anything; u and l move only at such a one.
    int best = a;
    const float* dist = lane.dist.data();
    // (Certified: a distance equal to u is looked at too, for Lloyd's tie rule.)
    for (std::size_t j = next_below(dist, run.slack.tie_cut(u), l, 0, run.k); j < run.k;
         j = next_below(dist, run.slack.tie_cut(u), l, j + 1, run.k)) {
      if (static_cast<int>(j) == a) continue;
      if (offer_candidate(dist[j], static_cast<int>(j), best, run.slack, u, l) == candidate::nearest)
        best = static_cast<int>(j);
    }
    lane.count += run.k - 1;
    return best;
  }
};

}  // namespace

namespace quarvel {
const driver hamerly_driver = bound_driver<single_bound<hamerly_search>>("hamerly", "Hamerly k-means");
}  // namespace quarvel
