// The metric building blocks of Ball k-means: first assignment, centroid update, radii,
// centroid distances with carried lower bounds, neighbour lists, ring distances and the
// convergence test. They keep no state; every table belongs to the calling driver.
//
// Each routine that a driver calls once per cluster or per iteration also has an "_into"
// (or per-cluster) form writing into tables the driver allocated once. The other forms give
// the same bits; no driver calls them, so they (update_centroids, update_radius,
// get_sorted_neighbors_Ring and _noRing, cal_ring_dist_Ring) are defined in ball_blocks.cpp,
// which only the test build compiles.
#ifndef QUARVEL_BALL_ROUTINES_H
#define QUARVEL_BALL_ROUTINES_H

#include <cstdint>
#include <exception>
#include <vector>

#include "ball/ball_types.h"
#include "core/float_slack.h"
#include "core/parallel.h"
#include "kernels/gathered_blocks.h"

namespace quarvel {

// The first exception thrown inside a parallel region, raised again by rethrow() once the
// region is over: an exception may not leave a region (it would end the process).
class region_failure {
 public:
  template <typename Work>
  void run(Work&& work) noexcept {
    try {
      work();
    } catch (...) {
#pragma omp critical(quarvel_region_failure)
      if (!first_) first_ = std::current_exception();
    }
  }
  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

// out(x, j) = ((-2 a_x . b_j) + |a_x|^2) + |b_j|^2: one blocked product, then the squared row
// norms of a across the columns, then those of b down the rows. The squared distance up to
// rounding; may come out slightly negative.
template <typename A, typename B, typename Out>
void expanded_squared_distances(const A& a, const B& b, Out& out) {
  out.noalias() = (-2.0f * a) * b.transpose();
  out.colwise() += a.rowwise().squaredNorm();
  out.rowwise() += b.rowwise().squaredNorm().transpose();
}

// Rows of a at a time when the first assignment builds its n x k table in pieces: a multiple of
// 48 (a multiple of every register block and packet of the matrix library's products) with
// about 4 MiB of floats per piece.
Eigen::Index assignment_block_rows(Eigen::Index k);

// Whether a piece keeps the whole product's bits is read from Eigen's own blocking
// (internal::computeProductBlockingSizes, gebp_traits::mr), which is not part of its interface.
// The rule was checked against the Eigen named here; with any other, every product is taken
// whole (one piece, n x k floats), and test-ball-blocks.R fails until its bit tests have been
// run against the new Eigen and these numbers updated.
constexpr int blocks_checked_eigen[3] = {3, 4, 0};
constexpr bool eigen_blocks_checked =
    EIGEN_WORLD_VERSION == blocks_checked_eigen[0] && EIGEN_MAJOR_VERSION == blocks_checked_eigen[1] &&
    EIGEN_MINOR_VERSION == blocks_checked_eigen[2];

// The rows per piece that expanded_squared_distances_by_rows really takes for an n x d times
// (k x d)' product asked in pieces of block_rows: block_rows itself, or n (one piece) when the
// pieces would not give the whole product's bits: an Eigen the rule was not checked against,
// block_rows not a positive multiple of 48, the matrix library splitting the depth of a
// piece's product otherwise than the whole's, or its row blocks not keeping to its register
// blocks.
Eigen::Index checked_block_rows(Eigen::Index n, Eigen::Index d, Eigen::Index k,
                                Eigen::Index block_rows);

// The rows of the largest piece expanded_squared_distances_by_rows builds (n for the whole).
Eigen::Index largest_block_rows(Eigen::Index n, Eigen::Index d, Eigen::Index k,
                                Eigen::Index block_rows);

// expanded_squared_distances(a, b) built piece by piece into block (resized as needed), with
// the same bits entry for entry: visit(first, block) for rows first .. first + block.rows() of
// a, in row order. Every piece has checked_block_rows rows, the last one the rest (up to 47
// rows more): a short last piece would go through another product routine (one row through a
// matrix-vector product, a few through a coefficient-wise one) and round otherwise.
template <typename Visit>
void expanded_squared_distances_by_rows(const point_matrix& a, const point_matrix& b,
                                        Eigen::Index block_rows, point_matrix& block,
                                        Visit&& visit) {
  const Eigen::Index n = a.rows();
  const Eigen::Index step = checked_block_rows(n, a.cols(), b.rows(), block_rows);
  for (Eigen::Index first = 0; first < n;) {
    const Eigen::Index rows = n - first < step + 48 ? n - first : step;
    block.resize(rows, b.rows());
    expanded_squared_distances(a.middleRows(first, rows), b, block);
    visit(first, static_cast<const point_matrix&>(block));
    first += rows;
  }
}

// The same pieces built on the threads of team, thread t in blocks[t] (blocks has at least
// team_size(team) entries): visit(first, block) may run for several pieces at once, in any
// order. Each piece's bits are those of the whole product wherever it is built.
template <typename Visit>
void expanded_squared_distances_by_rows(const point_matrix& a, const point_matrix& b,
                                        Eigen::Index block_rows, const thread_team& team,
                                        std::vector<point_matrix>& blocks, Visit&& visit) {
  const Eigen::Index n = a.rows();
  const Eigen::Index step = checked_block_rows(n, a.cols(), b.rows(), block_rows);
  Eigen::Index pieces = 0;
  for (Eigen::Index first = 0; first < n; ++pieces) first += n - first < step + 48 ? n - first : step;
  if (team_size(team) == 1 || pieces < 2) {
    expanded_squared_distances_by_rows(a, b, block_rows, blocks[0], visit);
    return;
  }
  // Every piece but the last has step rows; the last takes the rest.
  region_failure failure;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team_size(team))
  for (Eigen::Index p = 0; p < pieces; ++p) {
    failure.run([&] {
      const Eigen::Index first = p * step;
      const Eigen::Index rows = p == pieces - 1 ? n - first : step;
      point_matrix& block = blocks[static_cast<std::size_t>(thread_number())];
      block.resize(rows, b.rows());
      expanded_squared_distances(a.middleRows(first, rows), b, block);
      visit(first, static_cast<const point_matrix&>(block));
    });
  }
  failure.rethrow();
}

// First assignment from the expanded formula, ties to the lowest cluster. Rebuilds the three
// list tables with one (empty) list per centroid; member lists come out in point order.
// The table is built assignment_block_rows rows at a time, the pieces shared among up to
// `threads` threads (each piece has the whole product's bits wherever it is built). Counts
// nothing: the ring driver adds n * k itself.
void initialize(const point_matrix& points, const point_matrix& centroids, ball_labels& labels,
                index_lists& cluster_members, index_lists& cluster_neighbors,
                float_lists& member_dists, int threads = 1);

// Means of the clusters that changed (all of them in iteration 1); an empty recomputed
// cluster goes to the origin. The others keep their row of old_centroids.
point_matrix update_centroids(const point_matrix& points, const index_lists& cluster_members,
                              std::uint32_t k, std::uint32_t d, const cluster_flags& changed,
                              std::uint32_t iteration, const point_matrix& old_centroids);
// OUT result (k x d, distinct from old_centroids). point_rows holds the points row after row
// (the same values as the point matrix); sum is scratch of any size. With keep_empty an
// emptied cluster keeps its old centroid instead of going to the origin.
void update_centroids_into(const float_rows& point_rows, const index_lists& cluster_members,
                           std::uint32_t k, std::uint32_t d, const cluster_flags& changed,
                           std::uint32_t iteration, const point_matrix& old_centroids,
                           point_matrix& result, std::vector<float>& sum,
                           bool keep_empty = false);

// Row i of result as update_centroids_into makes it for one cluster with the given members:
// their mean when recompute is set, else row i of old_centroids.
void update_centroid_into(const float_rows& point_rows, const std::vector<std::uint32_t>& members,
                          std::uint32_t d, std::uint32_t i, bool recompute,
                          const point_matrix& old_centroids, point_matrix& result,
                          std::vector<float>& sum, bool keep_empty);

// OUT dists := the distances of the members to centroid i (row i of centroid_rows); returns
// their largest (0 for none). Counts nothing; scratch holds the centroid.
float cluster_radius(const float_rows& point_rows, const std::vector<std::uint32_t>& members,
                     const float_rows& centroid_rows, std::uint32_t i, std::vector<float>& dists,
                     gathered_blocks& scratch);

// Member distances and radius of every changed cluster (all in iteration 1), one count per
// member measured, from the points and centroids row after row; scratch holds the centroid
// being measured. INOUT member_dists, radii, distance_count.
void update_radius(const float_rows& point_rows, const index_lists& cluster_members,
                   const float_rows& centroid_rows, float_lists& member_dists,
                   cluster_floats& radii, const cluster_flags& changed, std::uint32_t iteration,
                   distance_counter& distance_count, std::uint32_t k, gathered_blocks& scratch);

// The points (or centroids) of a point matrix row after row, into a table of its shape.
void point_matrix_to_rows(const point_matrix& m, float_rows& rows);

// Iteration 1: the square root of the expanded formula (not clamped, so an entry may be
// NaN). Later: an entry still at least 2 * radii[row] + both shifts becomes a lower bound,
// the rest are measured exactly. Row i is decided by the radius of cluster i alone, so the
// matrix is not symmetric. Counts nothing: the drivers add k * k per iteration themselves.
// The entries measured one by one are shared among the threads of the run's team.
void cal_centers_dist(const point_matrix& centroids, std::uint32_t iteration, std::uint32_t k,
                      const cluster_floats& radii, const cluster_floats& shifts,
                      point_matrix& center_dists, const float_slack* slack = nullptr,
                      const thread_team& team = thread_team());

// Cluster i first, then every cluster c with center_dists(i, c) != 0 and
// 2 * radii[i] - center_dists(i, c) >= 0: the survivors of previous (its first entry, the
// cluster itself, skipped) in their order, then the new ones in index order.
// The _Ring form then sorts by distance with LessSort (equal distances in no set order).
std::vector<Neighbor> get_sorted_neighbors_Ring(const cluster_floats& radii,
                                                const point_matrix& center_dists,
                                                std::uint32_t i, std::uint32_t k,
                                                const std::vector<std::uint32_t>& previous);
std::vector<Neighbor> get_sorted_neighbors_noRing(const cluster_floats& radii,
                                                  const point_matrix& center_dists,
                                                  std::uint32_t i, std::uint32_t k,
                                                  const std::vector<std::uint32_t>& previous);
// OUT neighbors; seen is scratch of any size. Sorted or not as asked. A centroid at distance 0
// is left out, unless keep_on_top.
void collect_neighbors(const cluster_floats& radii, const point_matrix& center_dists,
                       std::uint32_t i, std::uint32_t k, const std::vector<std::uint32_t>& previous,
                       bool sorted, std::vector<Neighbor>& neighbors,
                       std::vector<unsigned char>& seen, bool keep_on_top = false);

// The m x (r + 1) distances of the m points of ring r (stored at rings[r - 1]) to rows 0..r
// of neighbor_centroids: the cluster's own centroid and its r nearest neighbours.
// Counts nothing: the ring driver adds (r + 1) * m.
point_matrix cal_ring_dist_Ring(std::uint32_t r, std::uint32_t m, std::uint32_t d,
                                const point_matrix& points, const point_matrix& neighbor_centroids,
                                const index_lists& rings);

// How many of the ascending values v[0 .. u) are below x (none for a NaN x).
inline std::size_t values_below(const float* v, std::size_t u, float x) {
  if (u == 0) return 0;
  // Without a branch per step: its outcome is a coin toss for the processor.
  const float* first = v;
  for (std::size_t len = u; len > 1;) {
    const std::size_t half = len / 2;
    first = first[half] < x ? first + half : first;
    len -= half;
  }
  return static_cast<std::size_t>(first - v) + (*first < x ? 1 : 0);
}

// The rings of a processed cluster as a lookup table. A member at distance x goes to the
// first ring j with bounds[j] < x <= bounds[j + 1] (bounds[last + 1] taken as +infinity), if
// any. OUT breaks := the distinct bounds that are not NaN, ascending; piece_ring[s] := that
// ring (-1 for none) for every x of piece s, breaks[s - 1] < x <= breaks[s] (no lower end for
// s = 0, no upper end for s = breaks.size()), so that x goes to
// piece_ring[values_below(breaks, x)].
void ring_piece_bounds(const float* bounds, std::size_t last, std::vector<float>& breaks,
                       std::vector<int>& piece_ring);

// OUT shifts[i] := distance between row i of after and row i of before.
void centroid_shift_vector(const point_matrix& after, const point_matrix& before,
                           cluster_floats& shifts);

}  // namespace quarvel

#endif
