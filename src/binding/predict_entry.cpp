// .Call entries of the front door's double-precision passes (door/nearest_sums.h): predict(),
// the sums of squares of a fit and the scan of a point matrix. The points are read where R
// holds them; the R side has checked the arguments, and what it could not guarantee is
// checked here before any pointer is used.
#include <Rcpp.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "binding/r_observer.h"
#include "binding/routines.h"
#include "binding/unwind_guard.h"
#include "door/nearest_sums.h"

namespace {

// Columns `which` (1-based) of a double matrix or of a list of double vectors of one length.
quarvel::column_view columns_of(SEXP x, SEXP which_sexp) {
  const Rcpp::IntegerVector which(which_sexp);
  quarvel::column_view view;
  if (TYPEOF(x) == REALSXP && Rf_isMatrix(x)) {
    view.n = static_cast<std::size_t>(Rf_nrows(x));
    const int p = Rf_ncols(x);
    for (const int j : which) {
      if (j < 1 || j > p) throw std::invalid_argument("column number out of range");
      view.columns.push_back(REAL(x) + static_cast<std::size_t>(j - 1) * view.n);
    }
  } else if (TYPEOF(x) == VECSXP) {
    const R_xlen_t p = Rf_xlength(x);
    bool first = true;
    for (const int j : which) {
      if (j < 1 || j > p) throw std::invalid_argument("column number out of range");
      const SEXP col = VECTOR_ELT(x, j - 1);
      if (TYPEOF(col) != REALSXP) throw std::invalid_argument("columns must be double vectors");
      const std::size_t len = static_cast<std::size_t>(Rf_xlength(col));
      if (first) view.n = len;
      else if (len != view.n) throw std::invalid_argument("columns of different lengths");
      first = false;
      view.columns.push_back(REAL(col));
    }
  } else {
    throw std::invalid_argument("points must be a double matrix or a list of double columns");
  }
  return view;
}

// A k x d double matrix (R's layout) as k rows of d doubles.
std::vector<double> centre_rows(SEXP centres, std::size_t d) {
  if (TYPEOF(centres) != REALSXP || !Rf_isMatrix(centres) ||
      static_cast<std::size_t>(Rf_ncols(centres)) != d)
    throw std::invalid_argument("centres must be a double matrix with a column per coordinate");
  const std::size_t k = static_cast<std::size_t>(Rf_nrows(centres));
  std::vector<double> rows(k * d);
  const double* src = REAL(centres);
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t t = 0; t < d; ++t) rows[j * d + t] = src[j + t * k];
  return rows;
}

}  // namespace

extern "C" SEXP quarvel_predict(SEXP x, SEXP which, SEXP centres, SEXP threads) {
  BEGIN_RCPP
  const quarvel::column_view points = columns_of(x, which);
  const std::vector<double> rows = centre_rows(centres, points.d());
  const std::size_t k = points.d() == 0 ? 0 : rows.size() / points.d();
  if (k == 0 || points.d() == 0) throw std::invalid_argument("no centres or no coordinates");
  Rcpp::IntegerVector labels(quarvel::allocate_protected(INTSXP, static_cast<R_xlen_t>(points.n)));
  // In stretches of rows, each worth some tens of milliseconds, so that an interrupt is felt.
  const int team = Rcpp::as<int>(threads);
  const std::size_t stretch = std::max<std::size_t>(4096, (std::size_t(1) << 24) / (k * points.d()));
  quarvel::r_observer observer;
  for (std::size_t from = 0; from < points.n && observer.poll(); from += stretch) {
    quarvel::column_view part;
    part.n = std::min(stretch, points.n - from);
    for (const double* column : points.columns) part.columns.push_back(column + from);
    quarvel::nearest_centres_double(part, rows.data(), k, labels.begin() + from, team);
  }
  observer.raise_if_interrupted();
  for (int& l : labels) l = l < 0 ? NA_INTEGER : l + 1;
  return labels;
  END_RCPP
}

namespace {

// A fit's points (every column of the double matrix x, in place), its k centres as rows and
// its 1-based cluster numbers, checked.
struct clustered {
  quarvel::column_view points;
  std::vector<double> rows;
  std::size_t k = 0;
  const int* labels = nullptr;
};

clustered clustered_points(SEXP x, SEXP centres, SEXP cluster) {
  if (TYPEOF(x) != REALSXP || !Rf_isMatrix(x)) throw std::invalid_argument("x must be a double matrix");
  Rcpp::IntegerVector all(Rf_ncols(x));
  for (int j = 0; j < all.size(); ++j) all[j] = j + 1;
  clustered c;
  c.points = columns_of(x, all);
  c.rows = centre_rows(centres, c.points.d());
  c.k = c.points.d() == 0 ? 0 : c.rows.size() / c.points.d();
  if (TYPEOF(cluster) != INTSXP || static_cast<std::size_t>(Rf_xlength(cluster)) != c.points.n)
    throw std::invalid_argument("cluster must be an integer vector with one entry per point");
  c.labels = INTEGER(cluster);
  for (std::size_t i = 0; i < c.points.n; ++i)
    if (c.labels[i] < 1 || static_cast<std::size_t>(c.labels[i]) > c.k)
      throw std::invalid_argument("cluster numbers must lie in 1..k");
  return c;
}

}  // namespace

// totss: NULL, or the total sum of squares already summed for x (quarvel_prepare's).
extern "C" SEXP quarvel_fit_sums(SEXP x, SEXP centres, SEXP cluster, SEXP wide, SEXP threads, SEXP totssSEXP) {
  BEGIN_RCPP
  const clustered c = clustered_points(x, centres, cluster);
  const quarvel::column_view& points = c.points;
  const std::vector<double>& rows = c.rows;
  const std::size_t k = c.k;
  const int* labels = c.labels;
  Rcpp::NumericVector withinss(k);
  Rcpp::IntegerVector size(k);
  double totss = 0.0;
  const double known = Rf_isNull(totssSEXP) ? 0.0 : Rcpp::as<double>(totssSEXP);
  quarvel::fit_sums(points, rows.data(), k, labels, Rcpp::as<bool>(wide), withinss.begin(),
                    size.begin(), totss, Rcpp::as<int>(threads), Rf_isNull(totssSEXP) ? nullptr : &known);
  return Rcpp::List::create(Rcpp::Named("withinss") = withinss, Rcpp::Named("size") = size,
                            Rcpp::Named("totss") = totss);
  END_RCPP
}

// The means of the clusters of x (1-based labels), as a k x d double matrix; a cluster with
// no points keeps its row of `centres`.
extern "C" SEXP quarvel_cluster_means(SEXP x, SEXP centres, SEXP cluster, SEXP threads) {
  BEGIN_RCPP
  clustered c = clustered_points(x, centres, cluster);
  const std::size_t d = c.points.d(), k = c.k;
  std::vector<double>& rows = c.rows;
  quarvel::cluster_means(c.points, c.labels, k, rows.data(), Rcpp::as<int>(threads));
  Rcpp::NumericVector out(quarvel::allocate_protected(REALSXP, static_cast<R_xlen_t>(k * d)));
  out.attr("dim") = Rcpp::Dimension(static_cast<int>(k), static_cast<int>(d));
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t t = 0; t < d; ++t) out[j + t * k] = rows[j * d + t];
  return out;
  END_RCPP
}

extern "C" SEXP quarvel_scan_values(SEXP x, SEXP threads) {
  BEGIN_RCPP
  if (TYPEOF(x) != REALSXP) throw std::invalid_argument("x must be a double vector");
  const quarvel::value_scan s = quarvel::scan_values(REAL(x), static_cast<std::size_t>(Rf_xlength(x)),
                                                     Rcpp::as<int>(threads));
  return Rcpp::List::create(Rcpp::Named("nan") = s.nan, Rcpp::Named("infinite") = s.infinite,
                            Rcpp::Named("max_abs") = s.max_abs);
  END_RCPP
}
