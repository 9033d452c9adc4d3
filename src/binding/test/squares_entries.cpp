// Test entry point for the squared-distance kernel of the batched searches: points taken by
// index against a run of centroid blocks, from every kernel set, against squared_distance().
#include <Rcpp.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "binding/r_tables.h"
#include "binding/test/test_routines.h"
#include "core/distance.h"
#include "kernels/gathered_squares.h"

using namespace quarvel;

// (points, centroids, index (0-based rows of points), first, last (blocks of eight
// centroids)): the length(index) x 8 (last - first) table of squared distances from the
// scalar loop ("reference", NaN past the last centroid when there are coordinates) and from every kernel set here.
extern "C" SEXP quarvel_test_gathered_squares(SEXP points_sexp, SEXP centroids_sexp, SEXP index_sexp,
                                              SEXP first_sexp, SEXP last_sexp) {
  BEGIN_RCPP
  const gathered_case in(points_sexp, centroids_sexp, index_sexp);
  const float_rows &points = in.points, &centroids = in.centroids;
  const std::vector<std::uint32_t>& index = in.index;
  const std::size_t d = points.cols(), k = centroids.rows(), w = centroid_block_width;
  const std::size_t first = static_cast<std::size_t>(Rcpp::as<int>(first_sexp));
  const std::size_t last = static_cast<std::size_t>(Rcpp::as<int>(last_sexp));
  if (centroids.cols() != d || first > last || last * w > square_row_width(k)) Rcpp::stop("shapes do not match");
  const std::size_t n = index.size(), cols = (last - first) * w;
  // Rows wider than the run, so that a write past it would show.
  const std::size_t stride = cols + 3;
  const auto result = [&](const std::vector<float>& sq) {
    Rcpp::NumericMatrix m(static_cast<int>(n), static_cast<int>(stride));
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t j = 0; j < stride; ++j) m(p, j) = sq[p * stride + j];
    return m;
  };
  std::vector<float> sq(n * stride, -1.0f);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t j = 0; j < cols; ++j) {
      const std::size_t c = first * w + j;
      // Padding lanes: NaN minus anything, or the empty sum 0 without coordinates.
      sq[p * stride + j] = c < k || d == 0 ? squared_distance(points.row(index[p]), centroids.row(c < k ? c : 0), d)
                                           : std::numeric_limits<float>::quiet_NaN();
    }
  Rcpp::List out;
  out["reference"] = result(sq);
  const centroid_blocks blocks(centroids);
  for (const char* name : {"portable", "sse2", "avx2", "avx512"}) {
    const block_kernels* kernels = find_block_kernels(name);
    if (!kernels) continue;
    std::fill(sq.begin(), sq.end(), -1.0f);
    gathered_squares(points.data(), index.data(), n, blocks, first, last, sq.data(), stride, *kernels);
    out[name] = result(sq);
  }
  return out;
  END_RCPP
}
