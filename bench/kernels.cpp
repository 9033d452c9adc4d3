// Kernel micro-benchmark: the blocked shared kernels against the plain scalar loops they
// replace, on the same data, checking on every repetition that the bits agree. Single
// thread; the two versions alternate within each repetition, medians are reported.
//   make bench-kernels
#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/assign.h"
#include "kernels/centroid_blocks.h"
#include "core/steps.h"

using namespace quarvel;

namespace {

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Takes a copy, so sorting leaves the caller's timings in their order. The vector must not be
// empty; with the 7 repetitions used here the result is element 3, the fourth smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Stricter than comparing floats with ==: 0.0f and -0.0f count as different, and a NaN matches one
// with the same bits. n counts floats, not rows.
bool same_bits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// The scalar loops as they were before the blocked kernels.
void scalar_assign(const float_rows& points, const float_rows& centroids, labels_t& labels, float_rows& stats) {
  for (auto& a : labels) a = 0;
  clear_rows(stats);
  // Carried from one point to the next, so each call starts from the label the previous point
  // received.
  int chosen = 0;
  distance_counter count = 0;
  for (std::size_t i = 0; i < points.rows(); ++i) {
    float best = float_max;
    chosen = nearest_centroid(points.row(i), centroids, chosen, best, count);
    labels[i] = chosen;
    float* s = stats.row(static_cast<std::size_t>(chosen));
    // Column 0 counts the cluster's points and column 1 keeps the largest best value among them. A
    // float counts exactly up to 16777216, far above the 50000 points of the largest shape.
    s[0] += 1.0f;
    if (best > s[1]) s[1] = best;
  }
}

void scalar_half_distances(const float_rows& c, float_rows& half, std::vector<float>& gap) {
  const std::size_t k = c.rows(), d = c.cols();
  for (auto& g : gap) g = float_max;
  for (std::size_t i = 0; i < k; ++i) half(i, i) = float_max;
  // Each unordered pair is measured once and written to both halves of the table: k = 1000 takes
  // 499500 distances. One value can lower the gap of both its centroids.
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      const float h = 0.5f * distance(c.row(i), c.row(j), d);
      half(i, j) = half(j, i) = h;
      if (h < gap[i]) gap[i] = h;
      if (h < gap[j]) gap[j] = h;
    }
}

// Adds onto whatever sums already holds, so the caller must clear it first. Points are added in
// index order, which fixes how the float sums round.
void scalar_sums(const float_rows& points, const labels_t& labels, float_rows& sums) {
  const std::size_t d = points.cols();
  for (std::size_t i = 0; i < points.rows(); ++i) {
    const float* x = points.row(i);
    float* s = sums.row(static_cast<std::size_t>(labels[i]));
    for (std::size_t t = 0; t < d; ++t) s[t] += x[t];
  }
}

}  // namespace

int main() {
  struct shape { std::size_t n, d, k; };
  const shape shapes[] = {{20000, 2, 20}, {20000, 2, 1000}, {10000, 8, 50}, {50000, 8, 200},
                          {20000, 16, 50}, {10000, 64, 100}, {10000, 64, 1000}};
  const int reps = 7;
  std::printf("kernels in use: %s\n\n", fastest_block_kernels().name);
  std::printf("| n x d, k | assignment scalar ms | blocked ms | x | centroid pairs scalar ms | blocked ms | x | sums scalar ms | new ms | x |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const shape& s : shapes) {
    // Reseeded for every shape, so a shape's data does not depend on the shapes run before it.
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
    float_rows centres(s.k, s.d), points(s.n, s.d), centroids(s.k, s.d);
    for (std::size_t j = 0; j < s.k; ++j)
      for (std::size_t t = 0; t < s.d; ++t) centres(j, t) = spread(rng);
    for (std::size_t i = 0; i < s.n; ++i) {
      const std::size_t c = rng() % s.k;
      for (std::size_t t = 0; t < s.d; ++t) points(i, t) = centres(c, t) + noise(rng);
    }
    // Points are drawn with replacement, so two centroids can coincide; their half distance is
    // then 0 and the points nearest to them are tied.
    for (std::size_t j = 0; j < s.k; ++j) centroids.set_row(j, points.row(rng() % s.n));

    labels_t la(s.n), lb(s.n);
    float_rows sa(s.k, 2), sb(s.k, 2), ha(s.k, s.k), hb(s.k, s.k), ua(s.k, s.d), ub(s.k, s.d);
    std::vector<float> ga(s.k), gb(s.k);
    centroid_blocks scratch;
    distance_counter count = 0;
    std::vector<double> t[6];
    bool same = true;
    for (int r = 0; r < reps; ++r) {
      // Even entries of t time the scalar loops and odd ones the blocked kernels; likewise the a
      // tables belong to the scalar side and the b tables to the other.
      t[0].push_back(seconds_of([&] { scalar_assign(points, centroids, la, sa); }));
      t[1].push_back(seconds_of([&] { assign_points(points, centroids, static_cast<int>(s.k), lb, sb, count, scratch); }));
      t[2].push_back(seconds_of([&] { scalar_half_distances(centroids, ha, ga); }));
      t[3].push_back(seconds_of([&] { centroid_half_distances(centroids, hb, gb, count, scratch); }));
      // Cleared outside the timed calls, since both sums accumulate; otherwise the second
      // repetition would add to the first.
      clear_rows(ua);
      clear_rows(ub);
      t[4].push_back(seconds_of([&] { scalar_sums(points, la, ua); }));
      t[5].push_back(seconds_of([&] { accumulate_sums(points, lb, ub); }));
      // Once false, it stays false for the rest of the shape, so one differing repetition is
      // enough to fail it.
      same = same && la == lb && same_bits(sa.data(), sb.data(), s.k * 2) && same_bits(ha.data(), hb.data(), s.k * s.k) &&
             ga == gb && same_bits(ua.data(), ub.data(), s.k * s.d);
    }
    double m[6];
    for (int i = 0; i < 6; ++i) m[i] = 1000.0 * median(t[i]);
    std::printf("| %zu x %zu, %zu | %.3f | %.3f | %.1f | %.3f | %.3f | %.1f | %.3f | %.3f | %.1f |%s\n", s.n, s.d, s.k,
                m[0], m[1], m[0] / m[1], m[2], m[3], m[2] / m[3], m[4], m[5], m[4] / m[5],
                same ? "" : "  RESULTS DIFFER");
    // The row is printed first, so the failing shape shows before the nonzero exit status.
    if (!same) return 1;
  }
  return 0;
}
