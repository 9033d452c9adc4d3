// Test entry point for the gathered kernels: distances and nearest choices of points taken by
// index, against the scalar distance() and the argmin the Ball ring driver used to take.
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ball/ball_types.h"
#include "binding/test/test_routines.h"
#include "kernels/gathered_blocks.h"
#include "kernels/nearest_kernels.h"
#include "binding/r_tables.h"

using namespace quarvel;

// (points, centroids, index (0-based rows of points), order (0-based rows of centroids, the
// rows to load), to): the length(index) x to distance table, the argmin of each row and the
// argmin with ties to the lowest centroid row (by_id, the certified Ball rule), from the
// scalar loops ("reference"), the package's functions ("in_use") and every kernel set
// available here.
extern "C" SEXP quarvel_test_gathered_kernels(SEXP points_sexp, SEXP centroids_sexp, SEXP index_sexp,
                                              SEXP order_sexp, SEXP to_sexp) {
  BEGIN_RCPP
  const std::size_t to = static_cast<std::size_t>(Rcpp::as<int>(to_sexp));
  const gathered_case in(points_sexp, centroids_sexp, index_sexp);
  const float_rows &points = in.points, &centroids = in.centroids;
  const std::vector<std::uint32_t>& index = in.index;
  const std::size_t d = points.cols();
  const std::vector<std::uint32_t> order = row_numbers(order_sexp, centroids.rows(), "order");
  if (centroids.cols() != d || to == 0 || to > order.size()) Rcpp::stop("shapes do not match");
  const std::size_t n = index.size();
  using table = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const auto result = [&](const std::vector<float>& dist, const std::vector<int>& chosen,
                          const std::vector<int>& by_id) {
    Rcpp::NumericMatrix m(static_cast<int>(n), static_cast<int>(to));
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t j = 0; j < to; ++j) m(p, j) = dist[p * to + j];
    return Rcpp::List::create(Rcpp::Named("distances") = m,
                              Rcpp::Named("chosen") = Rcpp::IntegerVector(chosen.begin(), chosen.end()),
                              Rcpp::Named("by_id") = Rcpp::IntegerVector(by_id.begin(), by_id.end()));
  };

  std::vector<float> dist(n * to);
  std::vector<int> chosen(n), by_id(n);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t j = 0; j < to; ++j)
      dist[p * to + j] = distance(points.row(index[p]), centroids.row(order[j]), d);
  const Eigen::Map<const table> rows(dist.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(to));
  for (std::size_t p = 0; p < n; ++p) chosen[p] = static_cast<int>(row_argmin(rows, static_cast<Eigen::Index>(p)));
  for (std::size_t p = 0; p < n; ++p) {
    std::size_t best = 0;
    for (std::size_t j = 1; j < to; ++j) {
      const float dj = dist[p * to + j], db = dist[p * to + best];
      if (dj < db || (dj == db && order[j] < order[best])) best = j;
    }
    by_id[p] = static_cast<int>(best);
  }
  Rcpp::List out;
  out["reference"] = result(dist, chosen, by_id);

  // The blocks hold every row of order; only the first `to` may count.
  gathered_blocks blocks;
  blocks.load(centroids.data(), d, 1, d, order.data(), order.size());
  std::fill(dist.begin(), dist.end(), -1.0f);
  std::fill(chosen.begin(), chosen.end(), -1);
  std::fill(by_id.begin(), by_id.end(), -1);
  gathered_distances(points.data(), index.data(), n, blocks, to, dist.data());
  gathered_nearest(points.data(), index.data(), n, blocks, to, chosen.data());
  gathered_nearest(points.data(), index.data(), n, blocks, to, by_id.data(), order.data());
  out["in_use"] = result(dist, chosen, by_id);
  for (const char* name : {"portable", "sse2", "avx2", "avx512"}) {
    const block_kernels* kernels = find_block_kernels(name);
    if (!kernels) continue;
    std::fill(dist.begin(), dist.end(), -1.0f);
    std::fill(chosen.begin(), chosen.end(), -1);
    std::fill(by_id.begin(), by_id.end(), -1);
    if (n > 0) {
      kernels->gathered(points.data(), index.data(), n, d, blocks.data(), to, dist.data());
      kernels->gathered_nearest(points.data(), index.data(), n, d, blocks.data(), to, chosen.data(),
                                nullptr);
      kernels->gathered_nearest(points.data(), index.data(), n, d, blocks.data(), to, by_id.data(),
                                order.data());
    }
    out[name] = result(dist, chosen, by_id);
  }
  return out;
  END_RCPP
}
