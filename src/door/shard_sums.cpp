/*
 * Carries a fit's running sums through one shard at a time: each chain_ function loads the
 * caller's totals, adds this shard's points in order and stores the totals back. The caller zeroes
 * them before the first shard and passes shards in stacked order, since floating-point addition
 * depends on order. The flag wide picks the accumulator type and must stay the same for a whole
 * chain.
 */
#include "door/shard_sums.h"

#include <cfloat>
#include <limits>

namespace quarvel {

namespace {

template <typename Acc>
void within_with(const column_view& points, const int* labels, const double* centres,
                 std::size_t k, long double* within) {
  const std::size_t n = points.n, d = points.d();
  // With Acc double this narrowing loses nothing, as the values carried in were themselves stored
  // from doubles.
  std::vector<Acc> run(within, within + k);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t c = static_cast<std::size_t>(labels[i] - 1);
    const double* centre = centres + c * d;
    Acc row = 0;
    for (std::size_t t = 0; t < d; ++t) {
      const double e = points.columns[t][i] - centre[t];
      const double sq = e * e;
      row += sq;
    }
    // The row is rounded to double before it joins the cluster's sum, even when Acc is long
    // double, because rowSums() hands sum() doubles.
    run[c] += static_cast<double>(row);
  }
  for (std::size_t c = 0; c < k; ++c) within[c] = run[c];
}

template <typename Acc>
void columns_with(const column_view& points, long double* column) {
  for (std::size_t t = 0; t < points.d(); ++t) {
    Acc s = static_cast<Acc>(column[t]);
    const double* col = points.columns[t];
    for (std::size_t i = 0; i < points.n; ++i) s += col[i];
    column[t] = s;
  }
}

// Handles one column per call, so the caller must take column t through every shard before
// starting t + 1; two shards and two columns run (t0, s0), (t0, s1), (t1, s0), (t1, s1).
template <typename Acc>
void total_with(const column_view& points, std::size_t t, double mean, long double& total) {
  Acc s = static_cast<Acc>(total);
  const double* col = points.columns[t];
  for (std::size_t i = 0; i < points.n; ++i) {
    const double e = col[i] - mean;
    const double sq = e * e;
    s += sq;
  }
  total = s;
}

}  // namespace

void chain_cluster_sums(const column_view& points, const int* labels, std::size_t k,
                        double* sums, double* size) {
  const std::size_t n = points.n, d = points.d();
  for (std::size_t i = 0; i < n; ++i) size[labels[i] - 1] += 1.0;
  for (std::size_t t = 0; t < d; ++t) {
    const double* col = points.columns[t];
    // Row-major slot: label 3 with d = 2 and t = 1 adds to sums[5].
    for (std::size_t i = 0; i < n; ++i) sums[static_cast<std::size_t>(labels[i] - 1) * d + t] += col[i];
  }
  (void)k;
}

void chain_within_sums(const column_view& points, const int* labels, const double* centres,
                       std::size_t k, bool wide, long double* within) {
  if (wide) within_with<long double>(points, labels, centres, k, within);
  else within_with<double>(points, labels, centres, k, within);
}

void chain_column_sums(const column_view& points, bool wide, long double* column) {
  if (wide) columns_with<long double>(points, column);
  else columns_with<double>(points, column);
}

void chain_total(const column_view& points, std::size_t t, double mean, bool wide,
                 long double& total) {
  if (wide) total_with<long double>(points, t, mean, total);
  else total_with<double>(points, t, mean, total);
}

double column_mean(long double sum, double n, bool wide) {
  // Divides in long double and rounds once; the narrow branch rounds the sum first, so its
  // division is in double.
  if (wide) return static_cast<double>(sum / static_cast<long double>(n));
  return static_cast<double>(sum) / n;
}

double sum_as_double(long double sum, bool wide) {
  if (!wide) return static_cast<double>(sum);
  // A NaN sum fails both range tests and is returned as NaN.
  if (sum > static_cast<long double>(DBL_MAX)) return std::numeric_limits<double>::infinity();
  if (sum < -static_cast<long double>(DBL_MAX)) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(sum);
}

}  // namespace quarvel
