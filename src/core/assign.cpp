#include "core/assign.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/parallel.h"

namespace quarvel {

namespace {
// Points are searched in chunks whose results live on the stack, so that a pass allocates
// nothing whatever n is. Threads take 16 chunks at a time as they free up: the cores are not
// equally fast, so an even split waits for the slowest, and single chunks break the streams.
const std::size_t chunk = 256;
}  // namespace

namespace {

// The threaded assign_points: every range of points searched on its own thread, with member
// counts per thread as integers and radii as maxima, which merge exactly (a float count is
// exact below 2^24, so larger runs stay on one thread). A point with no centroid strictly
// closer than the largest float takes the previous point's label, across ranges too: a pass
// that meets one is done again on one thread. Returns false in that case.
bool assign_points_threaded(const float_rows& points, const centroid_blocks& blocks, int k,
                            labels_t& labels, float_rows* stats, const thread_team& team) {
  const std::size_t n = points.rows(), d = points.cols(), kk = static_cast<std::size_t>(k);
  const int threads = team_size(team);
  std::vector<int> member_count(static_cast<std::size_t>(threads) * kk, 0);
  std::vector<float> radius(static_cast<std::size_t>(threads) * kk, 0.0f);
  bool missing = false;
#pragma omp parallel num_threads(team_size(team)) reduction(|| : missing)
  {
    const std::size_t t = static_cast<std::size_t>(thread_number());
    int* my_count = member_count.data() + t * kk;
    float* my_radius = radius.data() + t * kk;
    int found[chunk];
    float best[chunk];
#pragma omp for schedule(dynamic, 16)
    for (std::size_t start = 0; start < n; start += chunk) {
      const std::size_t m = n - start < chunk ? n - start : chunk;
      for (std::size_t i = 0; i < m; ++i) {
        found[i] = -1;
        best[i] = float_max;
      }
      nearest_centroids(points.data() + start * d, m, blocks, found, best);
      for (std::size_t i = 0; i < m; ++i) {
        const int c = found[i];
        if (c < 0) {
          missing = true;
          continue;
        }
        labels[start + i] = c;
        ++my_count[c];
        if (best[i] > my_radius[c]) my_radius[c] = best[i];
      }
    }
  }
  if (missing) return false;
  if (stats == nullptr) return true;
  for (std::size_t t = 0; t < static_cast<std::size_t>(threads); ++t) {
    for (std::size_t c = 0; c < kk; ++c) {
      float* s = stats->row(c);
      s[0] += static_cast<float>(member_count[t * kk + c]);
      if (radius[t * kk + c] > s[1]) s[1] = radius[t * kk + c];
    }
  }
  return true;
}

}  // namespace

void assign_points(const float_rows& points, const float_rows& centroids, int k, labels_t& labels,
                   float_rows* stats, distance_counter& count, centroid_blocks& scratch,
                   int threads) {
  if (k < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  const thread_team team = points.rows() < (std::size_t{1} << 24)
      ? threads_for_work(threads, distance_work(static_cast<double>(points.rows()) * centroids.rows(), points.cols()))
      : thread_team();
  if (team_size(team) > 1) {
    if (stats != nullptr) clear_rows(*stats);
    scratch.load(centroids);
    if (assign_points_threaded(points, scratch, k, labels, stats, team)) {
      count += static_cast<distance_counter>(points.rows()) * centroids.rows();
      return;
    }
  }
  for (auto& a : labels) a = 0;
  if (stats != nullptr) clear_rows(*stats);
  scratch.load(centroids);
  const std::size_t n = points.rows(), d = points.cols();
  int chosen = 0;
  int found[chunk];
  float best[chunk];
  for (std::size_t start = 0; start < n; start += chunk) {
    const std::size_t m = n - start < chunk ? n - start : chunk;
    for (std::size_t i = 0; i < m; ++i) {
      found[i] = -1;  // no centroid strictly closer than the largest float: see below
      best[i] = float_max;
    }
    nearest_centroids(points.data() + start * d, m, scratch, found, best);
    for (std::size_t i = 0; i < m; ++i) {
      // The scalar loop carries the chosen index from one point to the next.
      if (found[i] >= 0) chosen = found[i];
      labels[start + i] = chosen;
      if (stats == nullptr) continue;
      float* s = stats->row(static_cast<std::size_t>(chosen));
      s[0] += 1.0f;
      if (best[i] > s[1]) s[1] = best[i];
    }
  }
  count += static_cast<distance_counter>(n) * centroids.rows();
}

void assign_marking(const float_rows& points, const float_rows& centroids, const float_slack& slack,
                    labels_t& labels, unsigned char* unsure, distance_counter& count, centroid_blocks& scratch,
                    int threads, const point_bounds* bounds) {
  const std::size_t n = points.rows(), d = points.cols(), k = centroids.rows();
  scratch.load(centroids);
  const thread_team team = threads_for_work(threads, distance_work(static_cast<double>(n) * k, d));
#pragma omp parallel for schedule(dynamic, 16) num_threads(team_size(team))
  for (std::size_t start = 0; start < n; start += chunk) {
    int found[chunk];
    float least[chunk], second[chunk];
    const std::size_t m = n - start < chunk ? n - start : chunk;
    nearest_two_centroids(points.data() + start * d, m, scratch, found, least, second);
    for (std::size_t i = 0; i < m; ++i) {
      const float near = std::sqrt(least[i]);
      labels[start + i] = found[i] < 0 ? 0 : found[i];
      if (found[i] < 0 || !(near <= float_max) || !(std::sqrt(second[i]) >= slack.widen(near)))
        unsure[start + i] = 1;
    }
    if (bounds == nullptr) continue;
    for (std::size_t i = 0; i < m; ++i) {
      bounds->upper[start + i] = found[i] < 0 ? float_max : std::sqrt(least[i]);
      bounds->lower[start + i] = found[i] < 0 ? 0.0f : std::sqrt(second[i]);
    }
  }
  count += static_cast<distance_counter>(n) * k;
}

void first_assignment(const float_rows& points, const float_rows& centroids, labels_t& labels,
                      distance_counter& count, int threads) {
  const centroid_blocks blocks(centroids);
  const std::size_t n = points.rows(), d = points.cols();
  // Every point on its own: a point with no closer centroid keeps label 0.
  const thread_team team = threads_for_work(threads, distance_work(static_cast<double>(n) * centroids.rows(), d));
#pragma omp parallel for schedule(dynamic, 16) num_threads(team_size(team))
  for (std::size_t start = 0; start < n; start += chunk) {
    float best[chunk];
    const std::size_t m = n - start < chunk ? n - start : chunk;
    for (std::size_t i = 0; i < m; ++i) {
      labels[start + i] = 0;
      best[i] = float_max;
    }
    nearest_centroids(points.data() + start * d, m, blocks, labels.data() + start, best);
  }
  count += static_cast<distance_counter>(n) * centroids.rows();
}

}  // namespace quarvel
