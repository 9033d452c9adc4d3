#include "ball/ball_run.h"

#include <algorithm>
#include <stdexcept>

namespace quarvel {

namespace {
// The thread owner's units for the per-cluster steps. Members are visited in their lists'
// order, which is scattered over the points: each visit costs about a cache miss more than the
// kernel's unit. Measured at 1,000,000 x 8, k = 100: the distance to the own centroid about
// 35 ns a member (some 64 units), the membership step (label read, list copy) about 5 ns.
constexpr double radius_units_per_member = 64.0;
constexpr double membership_units_per_member = 10.0;

std::shared_ptr<const float_rows> not_owned(const float_rows& rows) {
  return std::shared_ptr<const float_rows>(&rows, [](const float_rows*) {});
}

std::shared_ptr<const float_rows> rows_of(const point_matrix& points) {
  std::shared_ptr<float_rows> rows = std::make_shared<float_rows>();
  point_matrix_to_rows(points, *rows);
  return rows;
}
}  // namespace

ball_run::ball_run(const point_matrix& pts, point_matrix seeds, int threads)
    : ball_run(pts, std::move(seeds), rows_of(pts), threads) {}

ball_run::ball_run(const point_matrix& pts, point_matrix seeds, const float_rows& same_points,
                   int threads)
    : ball_run(pts, std::move(seeds), not_owned(same_points), threads) {}

ball_run::ball_run(const point_matrix& pts, point_matrix seeds,
                   std::shared_ptr<const float_rows> rows, int threads)
    : n(static_cast<std::uint32_t>(pts.rows())),
      d(static_cast<std::uint32_t>(pts.cols())),
      k(static_cast<std::uint32_t>(seeds.rows())),
      new_centroids(point_matrix::Zero(seeds.rows(), pts.cols())),
      centroids(std::move(seeds)),
      center_dists(point_matrix::Zero(k, k)),
      neighbor_centroids(point_matrix::Zero(k, d)),
      labels(ball_labels::Zero(n)),
      radii(cluster_floats::Zero(k)),
      shifts(cluster_floats::Zero(k)),
      changed(cluster_flags::Constant(k, false)),
      prev_changed(cluster_flags::Constant(k, false)),
      rows_(std::move(rows)),
      moves_(k) {
  point_matrix_to_rows(new_centroids, centroid_rows);
  initialize(pts, centroids, labels, members, cluster_neighbors, member_dists, threads);
}

ball_run::ball_run(const float_rows& pts, point_matrix seeds, const labels_t& first)
    : n(static_cast<std::uint32_t>(pts.rows())),
      d(static_cast<std::uint32_t>(pts.cols())),
      k(static_cast<std::uint32_t>(seeds.rows())),
      new_centroids(point_matrix::Zero(seeds.rows(), static_cast<Eigen::Index>(pts.cols()))),
      centroids(std::move(seeds)),
      center_dists(point_matrix::Zero(k, k)),
      neighbor_centroids(point_matrix::Zero(k, d)),
      labels(ball_labels::Zero(n)),
      members(k),
      cluster_neighbors(k),
      member_dists(k),
      radii(cluster_floats::Zero(k)),
      shifts(cluster_floats::Zero(k)),
      changed(cluster_flags::Constant(k, false)),
      prev_changed(cluster_flags::Constant(k, false)),
      rows_(not_owned(pts)),
      moves_(k) {
  point_matrix_to_rows(new_centroids, centroid_rows);
  std::vector<std::size_t> sizes(k, 0);
  for (std::uint32_t x = 0; x < n; ++x) ++sizes[static_cast<std::size_t>(first[x])];
  for (std::uint32_t c = 0; c < k; ++c) members[c].reserve(sizes[c]);
  for (std::uint32_t x = 0; x < n; ++x) {
    labels[x] = first[x];
    members[static_cast<std::size_t>(first[x])].push_back(x);
  }
}

void ball_run::begin(std::uint32_t iteration_number) {
  // Certified: members in point order, so that each mean is Lloyd's sum. A pass only erases
  // (keeping the order) and appends, so only the appended tail needs sorting and merging.
  const bool certified = options != nullptr && options->certified;
  const double work = membership_units_per_member * static_cast<double>(n);
  for_clusters(threads_within(team, work), [&](std::uint32_t c, int) {
    drop_moved_members(c);
    std::vector<std::uint32_t>& list = members[c];
    if (certified) {
      const auto tail = std::is_sorted_until(list.begin(), list.end());
      if (tail != list.end()) {
        std::sort(tail, list.end());
        std::inplace_merge(list.begin(), tail, list.end());
      }
    }
  });
  iteration = iteration_number;
}

std::size_t ball_run::recomputed_members() const {
  std::size_t total = 0;
  for (std::uint32_t i = 0; i < k; ++i)
    if (changed[i] || iteration == 1) total += members[i].size();
  return total;
}

void ball_run::update() {
  // `changed` still holds the previous pass's flags: only those clusters get new means
  // (iteration 1 computes them all).
  const bool keep_empty =
      options != nullptr && options->empty_clusters == empty_cluster_rule::keep_place;
  const double work = distance_work(radius_units_per_member * static_cast<double>(recomputed_members()), d);
  for_clusters(threads_within(team, work),
               [&](std::uint32_t i, int t) {
                 update_centroid_into(point_rows(), members[i], d, i, changed[i] || iteration == 1,
                                      centroids, new_centroids, scratch(t).sum, keep_empty);
               });
}

void ball_run::advance(bool count_center_dists) {
  move_centroids(count_center_dists);
  place_centroids();
}

void ball_run::move_centroids(bool count_center_dists) {
  const float_slack slack = float_slack::for_width(d, options != nullptr && options->certified);
  centroid_shift_vector(new_centroids, centroids, shifts);
  if (slack.certified)
    for (std::uint32_t c = 0; c < k; ++c) shifts[c] = slack.movement(shifts[c]);
  centroids = new_centroids;
  // The whole k x k matrix is charged even though carried bounds are not measured.
  if (count_center_dists) distance_count += static_cast<std::uint32_t>(k * k);
  point_matrix_to_rows(new_centroids, centroid_rows);
  // Only the changed clusters get new member distances (iteration 1 measures them all).
  const double work = distance_work(radius_units_per_member * static_cast<double>(recomputed_members()), d);
  for_clusters(threads_within(team, work),
               [&](std::uint32_t i, int t) {
                 if (!(changed[i] || iteration == 1)) return;
                 cluster_scratch& w = scratch(t);
                 radii[i] = cluster_radius(point_rows(), members[i], centroid_rows, i,
                                           member_dists[i], w.blocks);
                 w.distances += members[i].size();
               });
}

void ball_run::place_centroids() {
  const float_slack slack = float_slack::for_width(d, options != nullptr && options->certified);
  // Certified: a radius just measured is widened once for its rounding.
  if (slack.certified)
    for (std::uint32_t c = 0; c < k; ++c)
      if (changed[c] || iteration == 1) radii[c] = slack.widen(radii[c]);
  cal_centers_dist(new_centroids, iteration, k, radii, shifts, center_dists, &slack, team);
  changed.setConstant(false);
}

std::size_t ball_run::open_cluster(std::uint32_t i, bool sorted, cluster_scratch& w) {
  // Certified: a centroid at float distance 0 stays a neighbour. On top of this one with a
  // lower index it takes every member (each a tie, which Lloyd gives to the lower index); and
  // a distance 0 may only mean that the squared difference underflowed.
  collect_neighbors(radii, center_dists, i, k, cluster_neighbors[i], sorted, w.neighbors, w.seen,
                    options != nullptr && options->certified);
  const std::size_t m = w.neighbors.size();
  // All members on the centroid (or none): nothing can be closer to another centroid, and
  // the old neighbour list is kept as it is.
  if (radii[i] == 0.0f) return 0;

  std::vector<std::uint32_t>& list = cluster_neighbors[i];
  w.previous = list;
  list.clear();
  for (const Neighbor& nb : w.neighbors) list.push_back(nb.index);
  w.neighbors_listed += static_cast<std::uint32_t>(m);

  if (w.previous == list) {
    bool any_moved = false;
    for (std::uint32_t c : list) any_moved = any_moved || prev_changed[c];
    // Same neighbours, and neither they nor the cluster moved: every member keeps its place.
    if (!any_moved) return 0;
  }
  return m;
}

void ball_run::load_neighbor_centroids(std::uint32_t i, std::size_t m) {
  const std::vector<std::uint32_t>& list = cluster_neighbors[i];
  for (std::size_t j = 0; j < m; ++j)
    neighbor_centroids.row(static_cast<Eigen::Index>(j)) = new_centroids.row(list[j]);
}

void ball_run::load_neighbor_blocks(std::uint32_t i, std::size_t m, cluster_scratch& w) {
  w.blocks.load(centroid_rows.data(), d, 1, d, cluster_neighbors[i].data(), m);
}

void ball_run::apply_moves() {
  for (std::uint32_t i = 0; i < k; ++i) {
    for (const move& mv : moves_[i]) {
      changed[i] = true;
      changed[mv.target] = true;
      // The old list keeps the point until drop_moved_members(): erasing it here would shift
      // the rest of a large cluster's list at every move. A point moves at most once per pass
      // (only from the snapshot of its own cluster), so no list holds it twice.
      members[mv.target].push_back(mv.point);
      labels[mv.point] = static_cast<int>(mv.target);
    }
    moves_[i].clear();
  }
}

void ball_run::drop_moved_members(std::uint32_t c) {
  std::vector<std::uint32_t>& list = members[c];
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](std::uint32_t x) { return labels[x] != static_cast<int>(c); }),
             list.end());
}

}  // namespace quarvel
