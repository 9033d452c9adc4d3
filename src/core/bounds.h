// Pieces of the bound-based drivers that more than one of them uses: the one-lower-bound
// scheme of Hamerly, Annulus and Exponion (which differ only in their search step), the
// candidate update of those searches, and the sorted (value, index) lists the Annulus and
// Exponion searches cut with a binary search.
#ifndef QUARVEL_CORE_BOUNDS_H
#define QUARVEL_CORE_BOUNDS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/bound_driver.h"
#include "core/distance.h"
#include "core/float_rows.h"
#include "core/steps.h"

namespace quarvel {

// A search with no per-pair or per-iteration tables of its own.
struct no_search_tables {
  void pair(std::size_t, std::size_t, float, float) {}
  void prepare(const bound_run&) {}
};

// What a candidate at distance delta does to the point's two bounds: strictly closer than the
// upper bound u, it becomes the nearest and the old u the second-nearest distance; otherwise,
// strictly closer than the lower bound l, it lowers l. Ties change nothing, so the candidate
// met first keeps the point.
enum class candidate { none, nearest, second };
inline candidate offer_candidate(float delta, float& u, float& l) {
  if (delta < u) {
    l = u;
    u = delta;
    return candidate::nearest;
  }
  if (delta < l) {
    l = delta;
    return candidate::second;
  }
  return candidate::none;
}

// One upper bound u(i) on the distance to the point's own centroid and one lower bound l(i)
// on the distance to every other centroid. A point is left alone while max(l(i), s(a)) >= u(i);
// else u(i) is made exact, and only if the test still fails does Search look further:
//
//   static constexpr long long max_clusters;
//   static std::vector<table_size> tables(n, k, d);       what it will allocate
//   explicit Search(const bound_run&);
//   void pair(...); void prepare(const bound_run&);       (see bound_driver.h)
//   int search(bound_run&, std::size_t i, int a, float& u, float& l);
//
// search() gets the exact own distance in u and returns the new label, with u and l updated.
template <class Search>
class single_bound {
 public:
  static constexpr long long max_clusters = Search::max_clusters;

  static std::vector<table_size> tables(std::size_t n, long long k, std::size_t d) {
    std::vector<table_size> out = Search::tables(n, k, d);
    out.push_back(table_of<float>(static_cast<long long>(n), 2));  // upper and lower bounds
    return out;
  }

  explicit single_bound(const bound_run& run)
      : upper_(run.n, float_max), lower_(run.n, 0.0f), search_(run) {}

  void pair(std::size_t i, std::size_t j, float dist, float half) { search_.pair(i, j, dist, half); }
  void prepare(const bound_run& run) { search_.prepare(run); }

  void assign(bound_run& run) {
    for (std::size_t i = 0; i < run.n; ++i) {
      const int a = run.labels[i];
      float& u = upper_[i];
      float& l = lower_[i];
      const float s = run.gap[static_cast<std::size_t>(a)];
      const float g = l > s ? l : s;
      if (g >= u) continue;
      u = distance(run.points.row(i), run.centroids.row(static_cast<std::size_t>(a)), run.d);
      ++run.distance_count;
      if (g >= u) continue;
      run.labels[i] = search_.search(run, i, a, u, l);
    }
  }

  // The own centroid moved by m(a), every other one by at most the largest movement among
  // the others. Lower bounds are not clamped at 0: the tests compare them as they are.
  void update_bounds(const bound_run& run) {
    const largest_movements big = find_largest_movements(run.movement);
    for (std::size_t i = 0; i < run.n; ++i) {
      const int a = run.labels[i];
      upper_[i] += run.movement[static_cast<std::size_t>(a)];
      lower_[i] -= a == big.r ? big.max2 : big.max1;
    }
  }

 private:
  std::vector<float> upper_, lower_;
  Search search_;
};

// A centroid index keyed by a norm or a distance.
struct keyed_index {
  float value;
  int index;
};

// Ascending by value, equal values by ascending index. A NaN value (only from non-finite
// data) sorts after every number, which keeps the order strict and weak so that sorting and
// searching stay inside the list.
inline bool keyed_less(const keyed_index& x, const keyed_index& y) {
  const bool xn = std::isnan(x.value), yn = std::isnan(y.value);
  if (xn != yn) return yn;
  if (!xn && x.value != y.value) return x.value < y.value;
  return x.index < y.index;
}

inline void sort_keyed(keyed_index* first, keyed_index* last) {
  std::sort(first, last, keyed_less);
}

// Position of the first entry not below (value, k): as every index is below k, all entries
// whose value equals `value` come before it.
inline std::size_t first_not_below(const keyed_index* first, const keyed_index* last, float value,
                                   int k) {
  const keyed_index key{value, k};
  return static_cast<std::size_t>(std::lower_bound(first, last, key, keyed_less) - first);
}

}  // namespace quarvel

#endif
