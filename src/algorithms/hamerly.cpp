// Hamerly k-means: one upper and one lower bound per point. A point whose bounds fail even
// after its upper bound is made exact is compared with every other centroid.
#include <cmath>
#include <cstdint>
#include <limits>

#include "algorithms/bound_driver.h"
#include "algorithms/bound_scan.h"
#include "algorithms/bounds.h"

using namespace quarvel;

namespace {

struct hamerly_search : no_search_tables {
  static constexpr long long max_clusters = no_cluster_limit;

  static std::vector<table_size> tables(std::size_t, long long k, std::size_t) {
    // The squared distances of a batch of points to every centroid.
    return {table_of<float>(static_cast<long long>(search_batch), static_cast<long long>(square_row_width(static_cast<std::size_t>(k))))};
  }

  explicit hamerly_search(const bound_run&) {}

  static constexpr bool fuses = true;

  // The points start + tight[p] that failed the bound test (floor[tight[p]] the larger of
  // l and s), measured against every centroid at once: u is made exact from the square of
  // the own distance (the bits of distance()), counted as one, and only a point that still
  // fails the test is searched as search() would. Returns how many were.
  std::size_t fused(const bound_run& run, thread_scratch& scratch, std::size_t start, const std::uint32_t* tight,
                    std::size_t count, const float* floor, int* labels, float* upper, float* lower) {
    std::size_t looked = 0;
    const auto own_then_search = [&](std::size_t q, float* sq) {
      const std::size_t b = tight[q], i = start + b;
      const int a = labels[i];
      const float u = std::sqrt(sq[static_cast<std::size_t>(a)]);
      upper[i] = u;
      if (floor[b] >= run.slack.widen(u)) return;
      ++looked;
      labels[i] = scan(run, sq, a, upper[i], lower[i]);
    };
    if (two_nearest_search(run)) {
      for_two_nearest(run, scratch, start, tight, count, own_then_search,
                      [&](std::size_t q, int chosen, float least, float second) {
                        const std::size_t b = tight[q], i = start + b;
                        const std::size_t a = static_cast<std::size_t>(labels[i]);
                        // The own square is the least's when a holds it, else measured alone.
                        const float own = chosen == labels[i]
                                              ? least
                                              : squared_distance(run.points.row(i), run.centroids.row(a), run.d);
                        upper[i] = std::sqrt(own);
                        if (floor[b] >= run.slack.widen(upper[i])) return;
                        ++looked;
                        settle(chosen, least, second, labels[i], upper[i], lower[i]);
                      });
    } else {
      for_square_rows(run, scratch, start, tight, count, own_then_search);
    }
    scratch.count += count + looked * (run.k - 1);
    return looked;
  }

  // Every other centroid in index order. As defined, l is not reset first: a point that
  // stays keeps the smaller of its old lower bound and the distances met. The pair pass has just
  // loaded run.pair_blocks with the centroids in force, so the squared distances of a batch
  // of points come from there in one blocked pass; the distance to a itself is computed and
  // thrown away, which is why it is not counted.
  void search(const bound_run& run, thread_scratch& scratch, std::size_t start, const std::uint32_t* look,
              std::size_t count, int* labels, float* upper, float* lower) {
    const auto row_search = [&](std::size_t q, float* sq) {
      const std::size_t i = start + look[q];
      labels[i] = scan(run, sq, labels[i], upper[i], lower[i]);
    };
    if (two_nearest_search(run)) {
      for_two_nearest(run, scratch, start, look, count, row_search,
                      [&](std::size_t q, int chosen, float least, float second) {
                        const std::size_t i = start + look[q];
                        settle(chosen, least, second, labels[i], upper[i], lower[i]);
                      });
    } else {
      for_square_rows(run, scratch, start, look, count, row_search);
    }
    scratch.count += count * (run.k - 1);
  }

 private:
  // Published and certified, a search ends with u the least distance of all, l the second
  // (the own centroid's among them) and the first centroid at the least: what one blocked
  // pass keeps in registers (nearest_two_centroids), where a row of squares per point would be
  // written, screened and scanned. Roots are monotone, so u and l have the scan's bits; a
  // root tie between unequal squares, where the two could name different centroids, leaves
  // l == u, and the point to the exact decision.
  static bool two_nearest_search(const bound_run& run) { return run.published && run.slack.certified; }

  static void settle(int chosen, float least, float second, int& label, float& u, float& l) {
    label = chosen;
    u = std::sqrt(least);
    l = std::sqrt(second);
  }

  // The points start + index[q], q < count, search_batch at a time through the blocked
  // two-nearest pass: found(q, chosen, least, second) for each, or row(q, squares) for one
  // with no finite distance, which the scan's rules decide.
  template <class Row, class Found>
  static void for_two_nearest(const bound_run& run, thread_scratch& scratch, std::size_t start,
                              const std::uint32_t* index, std::size_t count, Row row, Found found) {
    std::uint32_t rows[search_batch];
    int chosen[search_batch];
    float least[search_batch], second[search_batch];
    for (std::size_t first = 0; first < count; first += search_batch) {
      const std::size_t m = count - first < search_batch ? count - first : search_batch;
      for (std::size_t p = 0; p < m; ++p) rows[p] = static_cast<std::uint32_t>(start + index[first + p]);
      nearest_two_centroids(run.points.data(), m, run.pair_blocks, chosen, least, second, rows);
      for (std::size_t p = 0; p < m; ++p) {
        if (chosen[p] >= 0) {
          found(first + p, chosen[p], least[p], second[p]);
          continue;
        }
        for_square_rows(run, scratch, start, index + first + p, 1,
                        [&](std::size_t, float* sq) { row(first + p, sq); });
      }
    }
  }

  // Only a distance below u or l can change anything (certified: a distance equal to u is
  // looked at too, for Lloyd's tie rule), and its square lies below the screen of u and l,
  // which only falls as they do; the others are passed over without a root.
  // sq is a row of the batch; a's own square is made NaN, so that it never passes, and the
  // scan runs over the whole row, whose lanes past k only end it.
  // Published: l starts afresh, so that it ends as the second-nearest distance (every other
  // centroid is measured, so no unexamined one bounds it).
  //
  // Published, the screen never widens past whole_row_screen (as defined, l keeps its old
  // value until a nearer centroid replaces u, so the order of the row matters there).
  static int scan(const bound_run& run, float* sq, int a, float& u, float& l) {
    sq[static_cast<std::size_t>(a)] = std::numeric_limits<float>::quiet_NaN();
    const std::size_t width = square_row_width(run.k);
    float tight = std::numeric_limits<float>::infinity();
    if (run.published) {
      l = std::numeric_limits<float>::infinity();
      tight = whole_row_screen(sq, width, static_cast<std::size_t>(a), u);
    }
    return screened_scan(sq, run.k, width, a, tight, run.slack, u, l, [](std::size_t) { return true; });
  }
};

}  // namespace

namespace quarvel {
const driver hamerly_driver = bound_driver<single_bound<hamerly_search>>("hamerly", "Hamerly k-means");
}  // namespace quarvel
