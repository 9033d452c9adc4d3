#include "door/nearest_sums.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/big_table.h"
#include "core/parallel.h"
#include "door/chained_total.h"
#include "kernels/nearest_kernels.h"

namespace quarvel {

namespace portable_double {
#define QUARVEL_DOUBLE_TARGET
#include "kernels/nearest_double.inc"
#undef QUARVEL_DOUBLE_TARGET
}  // namespace portable_double

#ifdef QUARVEL_AVX2_KERNEL
namespace avx2_double {
#define QUARVEL_DOUBLE_TARGET __attribute__((target("avx2")))
#include "kernels/nearest_double.inc"
#undef QUARVEL_DOUBLE_TARGET
}  // namespace avx2_double
#endif

namespace {

typedef void (*group_search)(const double* const*, std::size_t, std::size_t, const double*,
                             std::size_t, int*, double*);

group_search fastest_group_search() {
#ifdef QUARVEL_AVX2_KERNEL
  if (kernels::have_avx2()) return avx2_double::nearest_group;
#endif
  return portable_double::nearest_group;
}

// Points go to threads in blocks of this many, searched sixteen at a time.
const std::size_t point_block = 256;
const std::size_t group = 16;

bool row_is_finite(const column_view& points, std::size_t i) {
  for (std::size_t t = 0; t < points.d(); ++t)
    if (!std::isfinite(points.columns[t][i])) return false;
  return true;
}

// The nearest centre of a finite point whose every squared distance overflowed. Such a
// point is so far from the centres that x - c, in double, no longer tells them apart; the
// expanded form |c|^2 - 2 x.c (|x|^2 dropped, common to all) still does. The point is scaled
// by 2^-e, 2^e above every magnitude among it and the centres, so that nothing overflows:
// s |c|^2 - 2 (s x).c, summed over the coordinates in order; the lower index wins a tie.
int nearest_rescaled(const column_view& points, std::size_t i, const double* centres,
                     std::size_t k, double centre_max) {
  const std::size_t d = points.d();
  double big = centre_max;
  for (std::size_t t = 0; t < d; ++t) big = std::fmax(big, std::fabs(points.columns[t][i]));
  const int e = std::ilogb(big) + 1;
  int chosen = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < k; ++j) {
    const double* c = centres + j * d;
    double dot = 0.0, norm = 0.0;
    for (std::size_t t = 0; t < d; ++t) {
      const double a = std::ldexp(points.columns[t][i], -e) * c[t];
      const double b = std::ldexp(c[t], -e) * c[t];
      dot = dot + a;
      norm = norm + b;
    }
    const double f = norm - (dot + dot);
    if (f < best) {
      best = f;
      chosen = static_cast<int>(j);
    }
  }
  return chosen;
}

}  // namespace

void nearest_centres_double(const column_view& points, const double* centres, std::size_t k,
                            int* labels, int threads, open_points rule) {
  const std::size_t n = points.n, d = points.d();
  if (n == 0) return;
  const group_search search = fastest_group_search();
  const std::size_t blocks = (n + point_block - 1) / point_block;
  double centre_max = 0.0;
  for (std::size_t j = 0; j < k * d; ++j) centre_max = std::fmax(centre_max, std::fabs(centres[j]));
  // A distance in double costs about twice one in float (half the lanes).
  const thread_team team = threads_for_work(threads, 2.0 * distance_work(static_cast<double>(n) * k, d));
#pragma omp parallel num_threads(team_size(team))
  {
    int chosen[point_block];
    double best[point_block];
    // The last block's short tail is copied, padded to a whole group, column by column.
    std::vector<double> tail;
    std::vector<const double*> cols(d);
#pragma omp for schedule(static)
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t start = b * point_block;
      const std::size_t m = n - start < point_block ? n - start : point_block;
      const std::size_t whole = m / group * group;
      for (std::size_t t = 0; t < d; ++t) cols[t] = points.columns[t] + start;
      for (std::size_t g = 0; g < whole; g += group)
        search(cols.data(), g, d, centres, k, chosen + g, best + g);
      if (whole < m) {
        tail.assign(group * d, 0.0);
        for (std::size_t t = 0; t < d; ++t) {
          for (std::size_t i = whole; i < m; ++i) tail[t * group + (i - whole)] = cols[t][i];
          cols[t] = tail.data() + t * group;
        }
        search(cols.data(), 0, d, centres, k, chosen + whole, best + whole);
      }
      for (std::size_t i = 0; i < m; ++i) {
        // Only a point with no distance below +Inf can hold a NaN or an infinity.
        const bool open = !(best[i] < std::numeric_limits<double>::infinity());
        if (!open || rule == open_points::first_centre) labels[start + i] = chosen[i];
        else if (!row_is_finite(points, start + i)) labels[start + i] = -1;
        else labels[start + i] = nearest_rescaled(points, start + i, centres, k, centre_max);
      }
    }
  }
}

namespace {

// Each point's squared distance to its centre as rowSums((x - centers[cluster, ])^2) forms
// it: the coordinates' squares summed in order, in Acc, rounded to double. OUT row[i] for the
// points in [from, to).
template <typename Acc>
void row_distances(const column_view& points, const double* centres, const int* labels,
                   std::size_t from, std::size_t to, double* row) {
  const std::size_t d = points.d();
  const double* const* cols = points.columns.data();
  for (std::size_t i = from; i < to; ++i) {
    const double* centre = centres + static_cast<std::size_t>(labels[i] - 1) * d;
    Acc r = 0;
    for (std::size_t t = 0; t < d; ++t) {
      const double e = cols[t][i] - centre[t];
      const double sq = e * e;
      r += sq;
    }
    row[i] = static_cast<double>(r);
  }
}

// withinss of the clusters c with c % stride == first: sum() over each cluster's row
// distances in point order, into within and size (k entries each; only those clusters are
// written). A run of points of one cluster is summed in a register; the arithmetic is the
// same as through the array.
template <typename Acc>
void within_sums(const double* row, const int* labels, std::size_t n, std::size_t first,
                 std::size_t stride, std::vector<Acc>& within, int* size) {
  std::size_t current = within.size();  // none yet
  Acc run = 0;
  // Whose each cluster is, looked up: a division per point would cost more than its sum.
  std::vector<unsigned char> mine(within.size());
  for (std::size_t c = 0; c < mine.size(); ++c) mine[c] = c % stride == first;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t c = static_cast<std::size_t>(labels[i] - 1);
    if (!mine[c]) continue;
    if (c != current) {
      if (current < within.size()) within[current] = run;
      current = c;
      run = within[c];
    }
    run += row[i];
    ++size[c];
  }
  if (current < within.size()) within[current] = run;
}

// colMeans(x) of columns t0 .. t0 + 3 (those below d): each column's values summed in order
// in Acc, divided by n. Four chains side by side, each in its own order. OUT mean[t].
template <typename Acc>
void column_means_of(const column_view& points, std::size_t t0, double* mean) {
  const std::size_t n = points.n, w = std::min<std::size_t>(4, points.d() - t0);
  Acc s[4] = {0, 0, 0, 0};
  const double* c[4];
  for (std::size_t u = 0; u < w; ++u) c[u] = points.columns[t0 + u];
  if (w == 4) {
    for (std::size_t i = 0; i < n; ++i) {
      s[0] += c[0][i];
      s[1] += c[1][i];
      s[2] += c[2][i];
      s[3] += c[3][i];
    }
  } else {
    for (std::size_t u = 0; u < w; ++u)
      for (std::size_t i = 0; i < n; ++i) s[u] += c[u][i];
  }
  for (std::size_t u = 0; u < w; ++u) {
    s[u] /= static_cast<Acc>(n);
    mean[t0 + u] = static_cast<double>(s[u]);
  }
}

// One region: the column means and the row distances by blocks of points (each result its
// own, in its own order), then the clusters' chains shared among the threads; then the total
// (door/chained_total.h). Every sum keeps its order whatever the number of threads.
template <typename Acc>
void fit_sums_with(const column_view& points, const double* centres, std::size_t k,
                   const int* labels, double* withinss, int* size, double& totss, int threads,
                   const double* known_totss) {
  const bool need_total = known_totss == nullptr;
  const std::size_t n = points.n, d = points.d();
  std::vector<Acc> within(k, Acc(0));
  for (std::size_t c = 0; c < k; ++c) size[c] = 0;
  unset_vector<double> row(n);  // written whole by the first loop, on its threads
  std::vector<double> mean(d);
  // About 8 units a coordinate: (long) double arithmetic in one chain per sum, one value at a
  // time (1,000,000 x 8 takes ~35 ms on one thread, ~0.5 ns a unit as the float passes).
  const thread_team team = threads_for_work(threads, 8.0 * static_cast<double>(n) * static_cast<double>(d));
  const int t_count = team_size(team);
  const std::size_t blocks = (n + point_block - 1) / point_block;
  const std::size_t groups = need_total ? (d + 3) / 4 : 0;
#pragma omp parallel num_threads(team_size(team))
  {
    // The means' chains first, four columns to a thread; the threads without one start on
    // the rows, which the others join when their chains end.
#pragma omp for schedule(static) nowait
    for (std::size_t g = 0; g < groups; ++g) column_means_of<Acc>(points, 4 * g, mean.data());
#pragma omp for schedule(dynamic, 64)
    for (std::size_t b = 0; b < blocks; ++b)
      row_distances<Acc>(points, centres, labels, b * point_block, std::min(n, (b + 1) * point_block), row.data());
    // The implicit barrier: rows and means are complete.
    const int me = thread_number();
    if (t_count == 1) {
      within_sums(row.data(), labels, n, 0, 1, within, size);
    } else {
      // Into copies of the thread's own, so that no two threads write to one cache line.
      const std::size_t first = static_cast<std::size_t>(me), stride = static_cast<std::size_t>(t_count);
      std::vector<Acc> mine(k, Acc(0));
      std::vector<int> my_size(k, 0);
      within_sums(row.data(), labels, n, first, stride, mine, my_size.data());
      for (std::size_t c = first; c < k; c += stride) {
        within[c] = mine[c];
        size[c] = my_size[c];
      }
    }
  }
  for (std::size_t c = 0; c < k; ++c) withinss[c] = sum_to_double(within[c]);
  totss = need_total ? chained_total(points, mean.data(), std::is_same<Acc, long double>::value, threads)
                     : *known_totss;
}

template <typename Acc>
void means_with(const column_view& points, double* mean) {
  for (std::size_t t = 0; t < points.d(); t += 4) column_means_of<Acc>(points, t, mean);
}

}  // namespace

void fit_sums(const column_view& points, const double* centres, std::size_t k, const int* labels,
              bool wide, double* withinss, int* size, double& totss, int threads, const double* known_totss) {
  if (wide)
    fit_sums_with<long double>(points, centres, k, labels, withinss, size, totss, threads, known_totss);
  else
    fit_sums_with<double>(points, centres, k, labels, withinss, size, totss, threads, known_totss);
}

void column_means(const column_view& points, bool wide, double* mean) {
  if (wide)
    means_with<long double>(points, mean);
  else
    means_with<double>(points, mean);
}

void cluster_means(const column_view& points, const int* labels, std::size_t k, double* means,
                   int threads) {
  const std::size_t n = points.n, d = points.d();
  std::vector<std::size_t> size(k, 0);
  for (std::size_t i = 0; i < n; ++i) ++size[static_cast<std::size_t>(labels[i] - 1)];
  // A column per thread at most: each column's sums keep their row order.
  const thread_team team = threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) / 8.0)
                               .capped(static_cast<int>(d));
#pragma omp parallel num_threads(team_size(team))
  {
    std::vector<double> sum(k);
#pragma omp for schedule(static)
    for (std::size_t t = 0; t < d; ++t) {
      const double* col = points.columns[t];
      std::fill(sum.begin(), sum.end(), 0.0);
      for (std::size_t i = 0; i < n; ++i) sum[static_cast<std::size_t>(labels[i] - 1)] += col[i];
      for (std::size_t c = 0; c < k; ++c)
        if (size[c] > 0) means[c * d + t] = sum[c] / static_cast<double>(size[c]);
    }
  }
}

value_scan scan_values(const double* values, std::size_t count, int threads) {
  bool nan = false, infinite = false;
  double big = 0.0;
  // Two values weigh about one unit (a pass bound by memory, ~0.25 ns a value).
  const thread_team team = threads_for_work(threads, static_cast<double>(count) / 2.0);
#pragma omp parallel for schedule(static) num_threads(team_size(team)) \
    reduction(|| : nan, infinite) reduction(max : big)
  for (std::size_t i = 0; i < count; ++i) {
    const double v = values[i];
    const double a = std::fabs(v);
    if (v != v) nan = true;
    else if (a == std::numeric_limits<double>::infinity()) infinite = true;
    else if (a > big) big = a;
  }
  value_scan out;
  out.nan = nan;
  out.infinite = infinite;
  out.max_abs = big;
  return out;
}

}  // namespace quarvel
