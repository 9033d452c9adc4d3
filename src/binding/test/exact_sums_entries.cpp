// Test-only .Call entry points for the exact member sums, the exact comparison and the
// threaded total chain.
#include <Rcpp.h>

#include <vector>

#include "binding/r_tables.h"
#include "binding/test/test_routines.h"
#include "core/exact_compare.h"
#include "core/exact_sums.h"
#include "door/chained_total.h"
#include "door/nearest_sums.h"

using namespace quarvel;

// Exposes the exact arithmetic to R, so that its results can be checked there. One entry adds rows
// to clusters over several partial sums, takes some away again, merges the parts and returns means
// and counts. Another returns two signs for the same pair of squared distances, and the last
// returns one total computed in double and in long double. The entries share no state. Labels must
// lie in 1..k and drop in 1..n, as both are shifted to 0-based and used directly as indices.
extern "C" SEXP quarvel_test_exact_means(SEXP dataSEXP, SEXP labelsSEXP, SEXP kSEXP, SEXP dropSEXP,
                                         SEXP partsSEXP, SEXP doublesSEXP) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix data(dataSEXP);
  const Rcpp::IntegerVector labels(labelsSEXP), drop(dropSEXP);
  const int k = Rcpp::as<int>(kSEXP), parts = Rcpp::as<int>(partsSEXP);
  const bool doubles = Rcpp::as<bool>(doublesSEXP);
  const float_rows points = matrix_to_rows(data);
  const std::size_t n = points.rows(), d = points.cols();
  std::vector<const double*> columns(d);
  // R stores a matrix by column, so column t starts t * n doubles in, and row i is read from
  // data.begin() + i in strides of n.
  for (std::size_t t = 0; t < d; ++t) columns[t] = data.begin() + t * n;
  const exact_layout layout = doubles ? exact_layout::of(columns.data(), n, d) : exact_layout::of(points);
  const auto join = [&](exact_sums& s, std::size_t c, std::size_t i, bool leave) {
    if (doubles && leave) s.subtract(c, data.begin() + i, n);
    else if (doubles) s.add(c, data.begin() + i, n);
    else if (leave) s.subtract(c, points.row(i));
    else s.add(c, points.row(i));
  };
  exact_sums total(layout, static_cast<std::size_t>(k));
  // Row i goes to part i mod parts; the parts merge at the end.
  std::vector<exact_sums> part;
  // parts must be at least 1 when there are rows, because the row number is taken modulo it.
  for (int p = 0; p < parts; ++p) part.emplace_back(layout, static_cast<std::size_t>(k));
  for (std::size_t i = 0; i < n; ++i)
    join(part[i % static_cast<std::size_t>(parts)], static_cast<std::size_t>(labels[i] - 1), i, false);
  for (int r : drop) {
    const std::size_t i = static_cast<std::size_t>(r - 1);
    // With parts = 3, row i = 4 joined part 1 but leaves part 2, so a part can hold a removal
    // without its addition until the merge. A row named twice in drop is taken away twice.
    join(part[(i + 1) % static_cast<std::size_t>(parts)], static_cast<std::size_t>(labels[i] - 1), i, true);
  }
  for (exact_sums& p : part) {
    p.normalise();
    total.merge(p);
  }
  total.normalise();
  Rcpp::NumericMatrix means(k, static_cast<int>(d));
  Rcpp::IntegerVector counts(k);
  std::vector<float> row(d);
  std::vector<double> wide(d);
  for (int c = 0; c < k; ++c) {
    counts[c] = static_cast<int>(total.count(static_cast<std::size_t>(c)));
    // A cluster left without members keeps the zeros its matrix row was created with.
    if (counts[c] <= 0) continue;
    if (doubles) {
      total.mean(static_cast<std::size_t>(c), wide.data());
      for (std::size_t t = 0; t < d; ++t) means(c, static_cast<int>(t)) = wide[t];
    } else {
      total.mean(static_cast<std::size_t>(c), row.data());
      for (std::size_t t = 0; t < d; ++t) means(c, static_cast<int>(t)) = row[t];
    }
  }
  return Rcpp::List::create(Rcpp::Named("means") = means, Rcpp::Named("counts") = counts);
  END_RCPP
}

extern "C" SEXP quarvel_test_compare_squared(SEXP xSEXP, SEXP aSEXP, SEXP bSEXP) {
  BEGIN_RCPP
  const Rcpp::NumericVector x(xSEXP), a(aSEXP), b(bSEXP);
  const std::size_t d = static_cast<std::size_t>(x.size());
  if (a.size() != x.size() || b.size() != x.size()) Rcpp::stop("x, a and b must have one length");
  return Rcpp::IntegerVector::create(compare_squared_distances(x.begin(), 1, a.begin(), b.begin(), d),
                                     compare_squared_distances_exactly(x.begin(), 1, a.begin(), b.begin(), d));
  END_RCPP
}

extern "C" SEXP quarvel_test_chained_sum(SEXP dataSEXP, SEXP threadsSEXP) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix data(dataSEXP);
  const int threads = Rcpp::as<int>(threadsSEXP);
  column_view view;
  view.n = static_cast<std::size_t>(data.nrow());
  for (int t = 0; t < data.ncol(); ++t) view.columns.push_back(data.begin() + static_cast<std::size_t>(t) * view.n);
  std::vector<double> mean(view.d());
  column_means(view, false, mean.data());
  const double narrow = chained_sum<double>(view, mean.data(), threads);
  column_means(view, true, mean.data());
  const long double wide = chained_sum<long double>(view, mean.data(), threads);
  // R has no long double, so the total travels as a rounded double plus the remainder: with a
  // 64-bit significand, 2^53 + 1 gives hi = 2^53 and lo = 1.
  const double hi = static_cast<double>(wide);
  return Rcpp::NumericVector::create(narrow, hi, static_cast<double>(wide - hi));
  END_RCPP
}
