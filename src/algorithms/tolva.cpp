// tolva k-means: Lloyd's means, but after every update each cluster learns which clusters
// could take points from it (find_neighbors), and a point is measured against its own
// centroid and only those neighbours whose bisector with its cluster it has crossed.
#include "algorithms/tolva.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <new>
#include <sstream>
#include <stdexcept>

#include "core/assign.h"
#include "kernels/bisector_blocks.h"
#include "core/distance.h"
#include "kernels/distance_tile.h"
#include "core/memory_guard.h"
#include "core/driver.h"
#include "core/float_slack.h"
#include "core/parallel.h"
#include "core/steps.h"

namespace quarvel {

template void find_neighbors<float, int>(const float_rows&, float_rows&, std::vector<float>&,
                                         float_rows&, std::vector<std::vector<int>>&,
                                         pair_table<float>&, pair_table<float>&,
                                         distance_counter&, centroid_blocks&, int);

tolva_tables::tolva_tables(long long k, long long d)
    : half_dist(k, k),
      nearest_half_dist(static_cast<std::size_t>(k), float_max),
      neighbor_lists(static_cast<std::size_t>(k)),
      midpoints(k, d),
      bisector_dirs(k, d) {
  // A list holds at most k - 1 neighbours, or the marker alone; reserving it here keeps the
  // iterations free of allocation.
  for (auto& list : neighbor_lists) list.reserve(k > 1 ? static_cast<std::size_t>(k - 1) : 1);
}

tolva_pass_scratch::tolva_pass_scratch(std::size_t n, long long k, long long d) {
  const std::size_t w = centroid_block_width;
  const std::size_t nblocks = (static_cast<std::size_t>(k > 1 ? k - 1 : 1) + w - 1) / w;
  order.assign(n, 0);
  starts.assign(static_cast<std::size_t>(k) + 1, 0);
  blocks.assign(checked_table_size(static_cast<long long>(nblocks),
                                   static_cast<long long>(bisector_block_floats(static_cast<std::size_t>(d)))),
                0.0f);
  lane_cluster.assign(nblocks * w, 0);
  masks.assign(bisector_tile * nblocks, 0u);
  dists.assign(bisector_tile * nblocks * w, 0.0f);
}

namespace {

// Positive when x lies strictly on l's side of the hyperplane bisecting centroids a and l.
inline float bisector_side(const float* x, const float* mid, const float* dir, std::size_t d) {
  float dot = 0.0f;
  for (std::size_t m = 0; m < d; ++m) dot += (x[m] - mid[m]) * dir[m];
  return dot;
}

// Point i measured at d_l from neighbour l: counted, l's radius widened, and the point moved
// to l when l is strictly the nearest so far (certified: or as near with a lower index). A
// radius bounds every distance computed to the centroid, members or not.
inline void take_measured(float d_l, int l, std::size_t i, float& best, labels_t& labels,
                          float_rows& stats, distance_counter& count, const float_slack& slack) {
  const std::size_t ul = static_cast<std::size_t>(l);
  ++count;
  if (d_l > stats(ul, 1)) stats(ul, 1) = d_l;
  if (slack.takes(d_l, l, best, labels[i])) {
    best = d_l;
    stats(static_cast<std::size_t>(labels[i]), 0) -= 1.0f;
    labels[i] = l;
    stats(ul, 0) += 1.0f;
  }
}

// Whether x may lie on l's side of the bisector of centroids a and l, as the pass in index
// order screens a neighbour. As defined, strictly on l's side. Certified, a neighbour is
// passed over only when no rounding can make Lloyd's float comparison pick it:
// with m, h the exact midpoint and half-difference of the centroids,
// D_a^2 - D_l^2 = 4 (x - m).h. The float dot product differs from (x - m).h by at most
// gamma_(d+1) sum|x - mid||dir| for its own roundings, plus u (sum|x - mid||mid| +
// sum|mid||dir|) for the roundings of mid and dir themselves (u = 2^-24). Lloyd keeps a
// against l when fl(D_l) > fl(D_a), which (x - m).h < -1.25 e D_a^2 ensures (e as in
// core/float_slack.h). 2 rho (sum|x - mid||dir| + d_a^2) + 4u (the mid terms) covers all
// of it with room to spare.
template <bool Certified>
inline bool may_cross(const float* x, const float* mid, const float* dir, std::size_t d, float d_a,
                      const float_slack& slack) {
  if (!Certified) return bisector_side(x, mid, dir, d) > 0.0f;
  float dot = 0.0f, own = 0.0f, of_mid = 0.0f;
  for (std::size_t m = 0; m < d; ++m) {
    const float diff = x[m] - mid[m];
    dot += diff * dir[m];
    own += std::fabs(diff * dir[m]);
    of_mid += std::fabs(mid[m]) * (std::fabs(diff) + std::fabs(dir[m]));
  }
  const float room = 2.0f * slack.rho * (own + d_a * d_a) + 0x1p-22f * of_mid + slack.tau;
  return dot > -room;
}

// The pass point by point in index order, one neighbour at a time (certified: with the
// slack's room, ties to the lower index). The radii start from 0 (the caller clears them).
template <bool Certified>
void pass_in_index_order(const float_rows& points, const float_rows& centroids, const tolva_tables& t,
                         labels_t& labels, float_rows& stats, distance_counter& count,
                         const float_slack& slack) {
  const std::size_t d = centroids.cols();
  for (std::size_t i = 0; i < points.rows(); ++i) {
    const float* x = points.row(i);
    const std::size_t a = static_cast<std::size_t>(labels[i]);
    const float d_a = distance(x, centroids.row(a), d);
    ++count;
    if (d_a > stats(a, 1)) stats(a, 1) = d_a;
    const float reach = slack.widen(d_a);  // d_a itself as defined
    if (reach <= t.nearest_half_dist[a]) continue;
    float best = d_a;
    // The filters use d_a and cluster a's tables even after the point has moved during
    // this walk: a neighbour of a is only worth measuring if the point crossed a's bisector.
    for (int l : t.neighbor_lists[a]) {
      if (l == no_neighbor_marker) continue;
      const std::size_t ul = static_cast<std::size_t>(l);
      if (!(reach > t.half_dist(a, ul))) continue;
      if (!may_cross<Certified>(x, t.midpoints.at(a, ul), t.bisector_dirs.at(a, ul), d, d_a, slack)) continue;
      take_measured(distance(x, centroids.row(ul), d), l, i, best, labels, stats, count, slack);
    }
  }
}

// The points only share the radii, a running maximum, and the member counts, which move by
// 1.0 at a time. Each count stays within n of where it started, so while every count is a
// whole number and |count| + n <= 2^24 each step is exact and the order of the points does
// not matter; otherwise (huge n, or odd counts from a test) the index order is kept.
bool counts_stay_exact(const float_rows& stats, std::size_t n) {
  for (std::size_t c = 0; c < stats.rows(); ++c) {
    const double v = stats(c, 0);
    if (!(std::fabs(v) + static_cast<double>(n) <= 16777216.0) || v != std::trunc(v)) return false;
  }
  return true;
}

const std::size_t prefetch_ahead = 8;

// Points are taken a stretch at a time: at least this many per cluster on average, so that
// building a cluster's neighbour blocks pays off over its points, and at least this many
// bytes of rows. Grouping a whole large table by cluster measured slower than index order
// (1M x 8: its rows no longer stay in cache while visited out of order).
const std::size_t tolva_stretch_per_cluster = 512;
const std::size_t tolva_stretch_bytes = std::size_t{64} << 10;
const int tolva_stretches_per_thread = 4;

inline void prefetch_row(const float* row, std::size_t d) {
#if defined(__GNUC__) || defined(__clang__)
  const std::size_t line = 64 / sizeof(float);
  // A row that does not start on a cache line ends on one more line than d / 16 covers.
  for (std::size_t j = 0; j < d; j += line) __builtin_prefetch(row + j);
  if (d > 0) __builtin_prefetch(row + d - 1);
#else
  (void)row;
  (void)d;
#endif
}

// What the certified side test needs of a cluster's neighbours, as exact upper bounds: the
// largest |c_a - mid|, |dir| and |mid| over its lanes (zero without neighbours). Squares are
// gathered while the lanes load, and rooted once.
struct side_norms {
  double to_mid = 0, dir = 0, mid = 0;
  // The room of certified_cut as c2 D^2 + c1 D + c0 in D = |x - c_a|, with the factors of
  // every term rounded up.
  float c2 = 0, c1 = 0, c0 = 0;
  void root(const float_slack& slack) {
    // The double roundings are far below the one part in 2^20 added here.
    to_mid = std::sqrt(to_mid) * (1 + 0x1p-20);
    dir = std::sqrt(dir) * (1 + 0x1p-20);
    mid = std::sqrt(mid) * (1 + 0x1p-20);
    const double rho = slack.rho, up = 1 + 0x1p-18;
    c2 = static_cast<float>(2 * rho * up);
    c1 = static_cast<float>((2 * rho * dir + 0x1p-22 * mid) * up);
    c0 = static_cast<float>((2 * rho * to_mid * dir + 0x1p-22 * mid * (to_mid + dir) +
                             static_cast<double>(slack.tau)) * up);
  }
};

inline double square_norm(const float* v, std::size_t d, const float* minus = nullptr) {
  double sum = 0;
  for (std::size_t m = 0; m < d; ++m) {
    const double e = minus ? static_cast<double>(v[m]) - minus[m] : v[m];
    sum += e * e;
  }
  return sum;
}

// Cluster a's neighbours, in list order, into the lanes of s.blocks; returns the number of
// blocks. Lanes past the last neighbour get a NaN limit and never pass. With norms, also
// their side_norms.
std::size_t load_neighbor_blocks(std::size_t a, const float_rows& centroids, const tolva_tables& t,
                                 tolva_pass_scratch& s, side_norms* norms, const float_slack& slack) {
  const std::size_t d = centroids.cols();
  std::size_t lane = 0;
  if (norms) *norms = side_norms();
  for (int l : t.neighbor_lists[a]) {
    if (l == no_neighbor_marker) continue;
    if (lane == s.lane_cluster.size())
      throw std::logic_error("tolva: a neighbour list is longer than k - 1");
    const std::size_t ul = static_cast<std::size_t>(l);
    const float* mid = t.midpoints.at(a, ul);
    const float* dir = t.bisector_dirs.at(a, ul);
    set_bisector_lane(s.blocks.data(), d, lane, t.half_dist(a, ul), mid, dir, centroids.row(ul));
    s.lane_cluster[lane++] = l;
    if (norms) {
      norms->to_mid = std::max(norms->to_mid, square_norm(mid, d, centroids.row(a)));
      norms->dir = std::max(norms->dir, square_norm(dir, d));
      norms->mid = std::max(norms->mid, square_norm(mid, d));
    }
  }
  if (norms) norms->root(slack);
  return close_bisector_blocks(s.blocks.data(), d, lane);
}

// The certified cut of the side test for a point of cluster a at float distance d_a: minus an
// upper bound, over the cluster's lanes, of the room the certified pass in index order leaves,
//   2 rho (sum|x - mid||dir| + D_a^2) + 2^-22 sum|mid|(|x - mid| + |dir|) + tau.
// Its sums are bounded by Cauchy-Schwarz, by |x - mid| |dir| and |mid| (|x - mid| + |dir|),
// with |x - mid| <= D_a + |c_a - mid| and D_a <= d_a (1 + rho) <= the float d_a (1 + 2 rho).
// Every term is positive and each factor was rounded up by 2^-18, more than the five float
// roundings here can take off.
inline float certified_cut(float d_a, const side_norms& n, const float_slack& slack) {
  const float da = d_a * slack.movement_factor;
  return -((n.c2 * da + n.c1) * da + n.c0);
}

}  // namespace

namespace {

// One stretch of points (lo .. lo + span), cluster by cluster within it, so that each
// cluster's neighbour blocks are built once per stretch and stay in cache while its points
// are screened. What it changes of stats is additive (member counts) or a maximum (radii),
// and no point's screening reads stats, so stretches can go to threads with stats of their
// own that merge exactly.
void screen_stretch(const float_rows& points, const float_rows& centroids, const tolva_tables& t,
                    labels_t& labels, float_rows& stats, distance_counter& counted,
                    tolva_pass_scratch& s, const float_slack& slack, std::size_t lo,
                    std::size_t span, label_moves* moves, int slot) {
  const std::size_t k = centroids.rows(), d = centroids.cols();
  // Counted here and added once: the threads' counters share a cache line.
  distance_counter count = 0;
  const std::size_t w = centroid_block_width;
  // Certified: the limit test sees the widened own distance and the side test a cut below 0
  // (certified_cut); as defined both see d_a and 0, with the kernel's bits.
  side_norms norms;
  // Points beyond their half-gap wait in a tile until bisector_tile of them can be screened
  // together.
  const float* tile_x[bisector_tile];
  float tile_reach[bisector_tile], tile_cut[bisector_tile], tile_own[bisector_tile];
  std::size_t tile_point[bisector_tile];
  std::size_t waiting = 0, nblocks = 0;
  int tile_cluster = 0;  // every point waiting in the tile is of this cluster
  auto screen_tile = [&]() {
    crossed_bisectors(tile_x, tile_reach, tile_cut, waiting, d, s.blocks.data(), nblocks,
                      s.masks.data(), s.dists.data());
    for (std::size_t p = 0; p < waiting; ++p) {
      const std::size_t i = tile_point[p];
      const unsigned* masks = s.masks.data() + p * nblocks;
      const float* dists = s.dists.data() + p * nblocks * w;
      float best = tile_own[p];
      // Every filter was settled from d_a and cluster a's tables, as in the walk of
      // pass_in_index_order; the moves follow in list order.
      for (std::size_t b = 0; b < nblocks; ++b) {
        const unsigned mask = masks[b];
        if (!mask) continue;
        for (std::size_t lane = 0; lane < w; ++lane) {
          if (!((mask >> lane) & 1u)) continue;
          take_measured(dists[b * w + lane], s.lane_cluster[b * w + lane], i, best, labels, stats,
                        count, slack);
        }
      }
      if (moves && labels[i] != tile_cluster) moves->moved(slot, i, labels[i]);
    }
    waiting = 0;
  };

  std::fill(s.starts.begin(), s.starts.end(), std::size_t{0});
  for (std::size_t i = lo; i < lo + span; ++i) ++s.starts[static_cast<std::size_t>(labels[i]) + 1];
  for (std::size_t c = 0; c < k; ++c) s.starts[c + 1] += s.starts[c];
  for (std::size_t i = lo; i < lo + span; ++i)
    s.order[s.starts[static_cast<std::size_t>(labels[i])]++] = static_cast<int>(i);
  for (std::size_t c = k; c > 0; --c) s.starts[c] = s.starts[c - 1];
  s.starts[0] = 0;

  for (std::size_t a = 0; a < k; ++a) {
    if (s.starts[a] == s.starts[a + 1]) continue;
    tile_cluster = static_cast<int>(a);
    const float* ca = centroids.row(a);
    const float gap = t.nearest_half_dist[a];
    bool loaded = false;
    // Long rows: own distances four points at a time, so that their sums overlap (short ones
    // the processor overlaps by itself, and there the tile measured slower).
    const std::size_t own_tile = d >= 16 ? 4 : 1;
    for (std::size_t idx = s.starts[a]; idx < s.starts[a + 1]; idx += own_tile) {
      const std::size_t m = s.starts[a + 1] - idx < own_tile ? s.starts[a + 1] - idx : own_tile;
      const float* xs[own_tile];
      float own[own_tile];
      for (std::size_t p = 0; p < m; ++p) {
        // The points of a cluster are scattered over the table: their rows are fetched a
        // few points ahead.
        if (idx + p + prefetch_ahead < span)
          prefetch_row(points.row(static_cast<std::size_t>(s.order[idx + p + prefetch_ahead])), d);
        xs[p] = points.row(static_cast<std::size_t>(s.order[idx + p]));
      }
      if (m == 4) {
        distances_to_centroid<4>(xs, ca, d, own);
      } else {
        for (std::size_t p = 0; p < m; ++p) own[p] = distance(xs[p], ca, d);
      }
      for (std::size_t p = 0; p < m; ++p) {
        const float d_a = own[p];
        ++count;
        if (d_a > stats(a, 1)) stats(a, 1) = d_a;
        const float reach = slack.widen(d_a);
        if (reach <= gap) continue;
        if (!loaded) {
          nblocks = load_neighbor_blocks(a, centroids, t, s, slack.certified ? &norms : nullptr, slack);
          loaded = true;
        }
        tile_x[waiting] = xs[p];
        tile_reach[waiting] = reach;
        tile_own[waiting] = d_a;
        tile_cut[waiting] = slack.certified ? certified_cut(d_a, norms, slack) : 0.0f;
        tile_point[waiting] = static_cast<std::size_t>(s.order[idx + p]);
        if (++waiting == bisector_tile) screen_tile();
      }
    }
    if (waiting) screen_tile();
  }
  counted += count;
}

}  // namespace

void tolva_pass(const float_rows& points, const float_rows& centroids, const tolva_tables& t,
                labels_t& labels, float_rows& stats, distance_counter& count,
                tolva_pass_scratch& s, const float_slack& slack, int threads, label_moves* moves) {
  const std::size_t n = points.rows(), k = centroids.rows(), d = centroids.cols();
  for (std::size_t c = 0; c < k; ++c) stats(c, 1) = 0.0f;
  if (!counts_stay_exact(stats, n)) {
    if (slack.certified)
      pass_in_index_order<true>(points, centroids, t, labels, stats, count, slack);
    else
      pass_in_index_order<false>(points, centroids, t, labels, stats, count, slack);
    return;
  }
  // A stretch of points at a time, cluster by cluster within it, so that each cluster's
  // neighbour blocks are built once per stretch and stay in cache while its points are
  // screened.
  const std::size_t least_rows = tolva_stretch_bytes / (d * sizeof(float) + 1);
  std::size_t span_rows = std::max(least_rows, tolva_stretch_per_cluster * k);
  // A point beyond its half-gap is screened against every neighbour of its cluster: the pass
  // costs about a distance per member and neighbour.
  double work = 0.0;
  for (std::size_t c = 0; c < k; ++c)
    work += static_cast<double>(stats(c, 0)) * (1.0 + static_cast<double>(stats(c, 2)));
  const thread_team team = threads_for_work(threads, distance_work(work, d));
  const int t_count = team_size(team);
  if (t_count == 1) {
    for (std::size_t lo = 0; lo < n; lo += span_rows)
      screen_stretch(points, centroids, t, labels, stats, count, s, slack, lo, std::min(span_rows, n - lo),
                     nullptr, 0);
    return;
  }
  // Threads take shorter stretches, so that each has several to take as it frees up (the
  // cores are not equally fast): tolva_stretches_per_thread each, if that leaves a cluster
  // at least a quarter of its points on one thread, else at least one each.
  const std::size_t per_thread = static_cast<std::size_t>(tolva_stretches_per_thread * t_count);
  const std::size_t shortest = std::max(least_rows, tolva_stretch_per_cluster / 4 * k);
  span_rows = std::min(span_rows, std::max(shortest, (n + per_thread - 1) / per_thread));
  const std::size_t each = (n + static_cast<std::size_t>(t_count) - 1) / static_cast<std::size_t>(t_count);
  span_rows = std::min(span_rows, std::max(parallel_block, each));
  const std::size_t stretches = (n + span_rows - 1) / span_rows;
  // Each thread: its own scratch (kept from pass to pass), its own changes of the counts
  // (from 0) and radii, its count.
  if (s.per_thread.size() < static_cast<std::size_t>(t_count))
    s.per_thread.resize(static_cast<std::size_t>(t_count));
  for (auto& own_scratch : s.per_thread)
    if (!own_scratch || own_scratch->order.size() < span_rows)
      own_scratch.reset(
          new tolva_pass_scratch(span_rows, static_cast<long long>(k), static_cast<long long>(d)));
  std::vector<float_rows> own(static_cast<std::size_t>(t_count), float_rows(static_cast<long long>(k), 3));
  std::vector<distance_counter> counted(static_cast<std::size_t>(t_count), 0);
  label_moves* const report = moves && moves->open(t_count) ? moves : nullptr;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team_size(team))
  for (std::size_t r = 0; r < stretches; ++r) {
    const std::size_t q = static_cast<std::size_t>(thread_number()), lo = r * span_rows;
    screen_stretch(points, centroids, t, labels, own[q], counted[q], *s.per_thread[q], slack, lo,
                   std::min(span_rows, n - lo), report, static_cast<int>(q));
  }
  if (report) report->close();
  // Counts are whole numbers below 2^24 (counts_stay_exact), so their float sums are exact.
  for (int q = 0; q < t_count; ++q) {
    const float_rows& o = own[static_cast<std::size_t>(q)];
    for (std::size_t c = 0; c < k; ++c) {
      stats(c, 0) += o(c, 0);
      if (o(c, 1) > stats(c, 1)) stats(c, 1) = o(c, 1);
    }
    count += counted[static_cast<std::size_t>(q)];
  }
}

namespace {

// Besides Lloyd's tables: the k x k half distances and neighbour lists, and the two k x k x d
// tables of midpoints and bisector directions, allocated in full once per call however
// few pairs are neighbours (memory grows with k^2 * d), and the blocked centroids of the pairs;
// then the pass's scratch: the points' cluster order and one cluster's neighbour blocks.
std::vector<table_size> tolva_run_tables(std::size_t n, long long k, std::size_t d) {
  const long long rows = static_cast<long long>(n), cols = static_cast<long long>(d);
  return {table_of<float>(rows, cols), table_of<float>(k, cols), table_of<float>(k, cols),
          table_of<float>(k, 3),       table_of<int>(rows),      table_of<int>(k),
          table_of<float>(k),          table_of<float>(k, k),    table_of<float>(k),
          table_of<int>(k, k),         table_of<float>(k * k, cols), table_of<float>(k * k, cols),
          table_of<double>(k, cols),   table_of<int>(rows),      table_of<float>(k + 7, cols),
          table_of<int>(rows),         table_of<std::size_t>(k + 1), table_of<float>(k + 7, 3 * cols + 1),
          table_of<int>(k + 7),        table_of<unsigned>(k + 7, 4), table_of<float>(k + 7, 4)};
}

void check_tolva(const char* title, std::size_t n, int k, std::size_t d) {
  check_memory_request(title, n, k, d, tolva_run_tables(n, k, d));
}

class tolva_step final : public assignment_step {
 public:
  explicit tolva_step(const loop_state& s)
      : stats_(static_cast<long long>(s.k), 3),
        neighbors_(static_cast<int>(s.k), static_cast<long long>(s.d)),
        pass_(s.n, static_cast<int>(s.k), static_cast<long long>(s.d)) {}

  void first(loop_state& s) override {
    // find_neighbors reloads the blocks from the next centroids, so they serve here first.
    assign_points(s.points, s.centroids, static_cast<int>(s.k), s.labels, &stats_, s.distance_count,
                  neighbors_.pair_blocks, s.threads);
  }

  void next(loop_state& s) override {
    // The radii read here are those of the previous pass (or of the first assignment), about
    // the centroids before this update. Certified: widened for rounding and grown by the
    // centroid's own move, so that they bound the members' distances to the new centroid
    // (a large move, as from the rounded means of huge clusters far from the origin, would
    // otherwise leave out a neighbour Lloyd reaches).
    const float_slack& slack = s.slack;
    if (slack.certified)
      for (std::size_t c = 0; c < s.k; ++c)
        stats_(c, 1) = slack.carry_up(slack.widen(stats_(c, 1)) + slack.movement(s.shift[c]));
    find_neighbors<float, int>(s.centroids, neighbors_.half_dist, neighbors_.nearest_half_dist, stats_,
                               neighbors_.neighbor_lists, neighbors_.midpoints, neighbors_.bisector_dirs,
                               s.distance_count, neighbors_.pair_blocks, s.threads);
    tolva_pass(s.points, s.centroids, neighbors_, s.labels, stats_, s.distance_count, pass_, slack,
               s.threads, s.moves);
  }

  // On shards, the radii: the largest distance measured to each centroid, a maximum over
  // every point, so the shards' maxima merge into the whole table's.
  int shared_rounds() const override { return 1; }
  std::vector<float> shared() const override {
    std::vector<float> radii(stats_.rows());
    for (std::size_t c = 0; c < radii.size(); ++c) radii[c] = stats_(c, 1);
    return radii;
  }
  void share(const std::vector<float>& merged) override {
    for (std::size_t c = 0; c < stats_.rows(); ++c) stats_(c, 1) = merged[c];
  }

 private:
  float_rows stats_;  // member count, radius, number of neighbours
  tolva_tables neighbors_;
  tolva_pass_scratch pass_;
};

std::unique_ptr<assignment_step> make_tolva(loop_state& s) {
  return std::unique_ptr<assignment_step>(new tolva_step(s));
}

}  // namespace

const driver tolva_driver = {"tolva", "tolva k-means", check_tolva, make_tolva};

}  // namespace quarvel
