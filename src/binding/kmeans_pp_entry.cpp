// .Call entries of the door's starts: k-means++ seeding, the rows picked with R's generator
// so that set.seed() makes them reproducible, and the check that a centroid file is a
// regular file. The R side has already checked and coerced `points` to a finite double
// matrix and `k` to an integer in 1..nrow(points).
#include <Rcpp.h>

#include <stdexcept>

#include "binding/memory_sizes.h"
#include "binding/r_observer.h"
#include "binding/routines.h"
#include "door/conditioned_points.h"
#include "io/input_file.h"
#include "core/float_rows.h"
#include "seeding/kmeans_pp.h"

namespace {

double r_uniform(void*) { return unif_rand(); }

// R's column-major doubles as float rows, each value rounded once, as the drivers read them.
quarvel::float_rows float_table(const Rcpp::NumericMatrix& data) {
  const std::size_t n = static_cast<std::size_t>(data.nrow());
  const std::size_t d = static_cast<std::size_t>(data.ncol());
  quarvel::float_rows points(static_cast<long long>(n), static_cast<long long>(d));
  const double* src = data.begin();
  for (std::size_t i = 0; i < n; ++i) {
    float* row = points.row(i);
    for (std::size_t j = 0; j < d; ++j) row[j] = static_cast<float>(src[i + j * n]);
  }
  return points;
}

}  // namespace

// The 1-based rows in the order picked; shorter than k when there are fewer distinct points.
// threads: as qkmeans() resolved it (0: automatic); progress: NULL or function(chosen, NA, NA).
extern "C" SEXP quarvel_kmeans_pp(SEXP points_sexp, SEXP k_sexp, SEXP threads_sexp,
                                  SEXP progress_sexp) {
  BEGIN_RCPP
  // The door's prepared points (centred, scaled, rounded: the distances its runs see), or a
  // double matrix rounded here.
  const bool prepared = TYPEOF(points_sexp) == EXTPTRSXP;
  if (!prepared && (TYPEOF(points_sexp) != REALSXP || !Rf_isMatrix(points_sexp)))
    throw std::invalid_argument("`points` must be a double matrix");
  const int k = Rcpp::as<int>(k_sexp);
  if (k < 1) throw std::invalid_argument("`k` must be at least 1");
  quarvel::float_rows own;
  if (!prepared) own = float_table(Rcpp::NumericMatrix(points_sexp));
  const quarvel::conditioned_points* held =
      prepared ? static_cast<const quarvel::conditioned_points*>(R_ExternalPtrAddr(points_sexp)) : nullptr;
  if (prepared && held == nullptr) throw std::invalid_argument("the prepared points are no longer valid");
  const quarvel::float_rows& points = prepared ? held->points : own;
  const int threads = Rcpp::as<int>(threads_sexp);
  quarvel::r_observer observer(progress_sexp);
  std::vector<std::size_t> rows;
  {
    Rcpp::RNGScope rng;  // GetRNGstate() now, PutRNGstate() on the way out
    rows = quarvel::with_sizes("k-means++ seeding", points.rows(), k, points.cols(), [&] {
      return quarvel::kmeans_pp_rows(points, static_cast<std::size_t>(k), r_uniform, nullptr,
                                     threads, &observer);
    });
  }
  observer.raise_if_interrupted();
  Rcpp::IntegerVector out(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) out[i] = static_cast<int>(rows[i]) + 1;
  return out;
  END_RCPP
}

// Whether `path` (one string, checked by the R side) names a regular file: the door reads a
// centroid file only then, so that a pipe or a device is an error, not a hang.
extern "C" SEXP quarvel_regular_file(SEXP path_sexp) {
  BEGIN_RCPP
  return Rcpp::wrap(quarvel::is_regular_file(Rcpp::as<std::string>(path_sexp)));
  END_RCPP
}
