#include "core/exact_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/distance.h"
#include "core/exact_compare.h"
#include "core/parallel.h"
#include "core/steps.h"
#include "kernels/gathered_squares.h"

namespace quarvel {

namespace {
const std::size_t screen_chunk = 64;

}  // namespace

void unsure_guard::pass(const float_rows& points, const float_rows& centroids, const labels_t& labels,
                        const std::vector<float>& shift, const float_slack& slack, bool first,
                        unsigned char* unsure, distance_counter& count, int threads) {
  const std::size_t n = points.rows(), k = centroids.rows(), d = points.cols();
  if (first) {
    upper_.assign(n, float_max);
    lower_.assign(n, 0.0f);
    seen_.assign(n, -1);
  }
  std::vector<float> moves(shift);
  for (float& m : moves) m = slack.movement(m);
  const largest_movements big = find_largest_movements(moves);
  blocks_.load(centroids);
  const std::size_t chunks = (n + screen_chunk - 1) / screen_chunk;
  distance_counter measured = 0;
  // Priced by the bound tests and what the last pass measured (every point on the first): a
  // pass that measures much must not stay on one thread for want of a warm pool.
  const double expected = first ? static_cast<double>(n) : static_cast<double>(last_measured_);
  const thread_team team =
      threads_for_work(threads, static_cast<double>(n) * 2.0 + distance_work(expected * static_cast<double>(k), d));
#pragma omp parallel num_threads(team_size(team)) reduction(+ : measured)
  {
    std::uint32_t index[screen_chunk];
    int chosen[screen_chunk];
    float least[screen_chunk], second[screen_chunk];
#pragma omp for schedule(dynamic, 16)
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t start = c * screen_chunk, m = std::min(screen_chunk, n - start);
      std::size_t open = 0;
      for (std::size_t i = start; i < start + m; ++i) {
        const int a = labels[i];
        if (!first && a == seen_[i]) {
          upper_[i] = slack.carry_up(upper_[i] + moves[static_cast<std::size_t>(a)]);
          lower_[i] = slack.carry_down(lower_[i] - (a == big.r ? big.max2 : big.max1));
          if (lower_[i] >= slack.widen(upper_[i])) continue;
        }
        index[open++] = static_cast<std::uint32_t>(i);
      }
      if (open == 0) continue;
      // The own square and the least of the others' from the two least: the least's centroid
      // is a, or the least is the others' and a's own square is measured again (same bits).
      nearest_two_centroids(points.data(), open, blocks_, chosen, least, second, index);
      measured += static_cast<distance_counter>(open);
      for (std::size_t p = 0; p < open; ++p) {
        const std::size_t i = index[p];
        const std::size_t a = static_cast<std::size_t>(labels[i]);
        const bool own_least = chosen[p] == static_cast<int>(a);
        const float own = own_least ? least[p] : squared_distance(points.row(i), centroids.row(a), d);
        seen_[i] = labels[i];
        upper_[i] = std::sqrt(own);
        lower_[i] = std::sqrt(own_least ? second[p] : least[p]);
        if (!(lower_[i] >= slack.widen(upper_[i]))) unsure[i] = 1;
      }
    }
  }
  last_measured_ = static_cast<std::size_t>(measured);
  count += measured * static_cast<distance_counter>(k);
}

std::vector<std::uint32_t> take_marks(unsigned char* unsure, std::size_t n) {
  std::vector<std::uint32_t> marked;
  std::size_t i = 0;
  // Marks are rare: sixty-four at a time past the unmarked.
  for (; i + 64 <= n; i += 64) {
    std::uint64_t eight[8];
    std::memcpy(eight, unsure + i, sizeof eight);
    if ((eight[0] | eight[1] | eight[2] | eight[3] | eight[4] | eight[5] | eight[6] | eight[7]) == 0) continue;
    for (std::size_t j = i; j < i + 64; ++j)
      if (unsure[j]) {
        unsure[j] = 0;
        marked.push_back(static_cast<std::uint32_t>(j));
      }
  }
  for (; i < n; ++i)
    if (unsure[i]) {
      unsure[i] = 0;
      marked.push_back(static_cast<std::uint32_t>(i));
    }
  return marked;
}

long long decide_unsure(const float_rows& points, const float_rows& centroids, const float_slack& slack,
                        const exact_points& exact, const std::vector<double>& centres, unsigned char* unsure,
                        int* labels, int threads) {
  return decide_marked(points, centroids, slack, exact, centres, take_marks(unsure, points.rows()), labels, threads);
}

long long decide_marked(const float_rows& points, const float_rows& centroids, const float_slack& slack,
                        const exact_points& exact, const std::vector<double>& centres,
                        const std::vector<std::uint32_t>& marked, int* labels, int threads) {
  const std::size_t k = centroids.rows(), d = points.cols();
  if (marked.empty()) return 0;
  // Each point is decided on its own, so the threads' shares change nothing. A decision
  // measures k float distances and compares a few candidates in exact arithmetic, which
  // reads the point's doubles across d columns: priced at twice its float distances.
  const thread_team team =
      threads_for_work(threads, 2.0 * distance_work(static_cast<double>(marked.size()) * static_cast<double>(k), d));
  const int t_count = team_size(team);
  std::vector<float> dist_all(static_cast<std::size_t>(t_count) * k);
  std::vector<int> near_all(static_cast<std::size_t>(t_count) * k);
#pragma omp parallel for schedule(dynamic, 4) num_threads(team_size(team))
  for (std::size_t q = 0; q < marked.size(); ++q) {
    const std::size_t own = static_cast<std::size_t>(thread_number());
    float* dist = dist_all.data() + own * k;
    int* near = near_all.data() + own * k;
    const std::size_t i = marked[q];
    float least = std::numeric_limits<float>::infinity();
    for (std::size_t j = 0; j < k; ++j) {
      dist[j] = distance(points.row(i), centroids.row(j), d);
      least = std::min(least, dist[j]);
    }
    // A centroid whose float distance clears widen(least) is farther, exactly, than the
    // nearest one (core/float_slack.h).
    const float reach = slack.widen(least);
    std::size_t near_count = 0;
    for (std::size_t j = 0; j < k; ++j)
      if (!(dist[j] >= reach)) near[near_count++] = static_cast<int>(j);
    const double* x = exact.data.values + i;
    int best = near_count == 0 ? labels[i] : near[0];
    for (std::size_t c = 1; c < near_count; ++c) {
      const int j = near[c];
      // j > best: j wins only when strictly nearer.
      if (compare_squared_distances(x, exact.data.n, centres.data() + static_cast<std::size_t>(best) * d,
                                    centres.data() + static_cast<std::size_t>(j) * d, d) > 0)
        best = j;
    }
    labels[i] = best;
  }
  return static_cast<long long>(marked.size());
}

}  // namespace quarvel
