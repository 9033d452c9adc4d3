// Test entry point for the bisector screen of the tolva pass: every kernel set this processor
// can run against the scalar filters and distance() of the index-order walk.
#include <Rcpp.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "binding/test/test_routines.h"
#include "kernels/bisector_blocks.h"
#include "core/distance.h"
#include "binding/r_tables.h"

using namespace quarvel;

// (points n x d, limits length L, midpoints / directions / centroids L x d, reach and cut of
// the side test, each length n):
// per point and lane (L rounded up to whole blocks) the mask bits, as an n x nblocks matrix of
// the mask words, and an n x (8 nblocks) matrix of distances, NA where the bit is clear; from
// the scalar filters ("reference"), the kernel in use ("in_use") and every kernel set here.
extern "C" SEXP quarvel_test_crossed_kernels(SEXP points_sexp, SEXP limits_sexp, SEXP mids_sexp,
                                             SEXP dirs_sexp, SEXP centres_sexp, SEXP reach_sexp,
                                             SEXP cut_sexp) {
  BEGIN_RCPP
  const float_rows points = matrix_to_rows(Rcpp::NumericMatrix(points_sexp));
  const float_rows mids = matrix_to_rows(Rcpp::NumericMatrix(mids_sexp));
  const float_rows dirs = matrix_to_rows(Rcpp::NumericMatrix(dirs_sexp));
  const float_rows centres = matrix_to_rows(Rcpp::NumericMatrix(centres_sexp));
  const Rcpp::NumericVector limits_in(limits_sexp), reach_in(reach_sexp), cut_in(cut_sexp);
  const std::size_t n = points.rows(), d = points.cols(), lanes = mids.rows();
  if (static_cast<std::size_t>(limits_in.size()) != lanes || dirs.rows() != lanes ||
      centres.rows() != lanes || mids.cols() != d || dirs.cols() != d || centres.cols() != d ||
      static_cast<std::size_t>(reach_in.size()) != n || static_cast<std::size_t>(cut_in.size()) != n)
    Rcpp::stop("shapes do not match");
  const std::size_t w = centroid_block_width, nblocks = (lanes + w - 1) / w;
  std::vector<float> limits(limits_in.begin(), limits_in.end()), reach(reach_in.begin(), reach_in.end()),
      cut(cut_in.begin(), cut_in.end());

  // Whatever the pad lanes hold besides their limit must not matter: they start out as
  // values that would pass both filters.
  std::vector<float> blocks(nblocks * bisector_block_floats(d), 0.5f);
  for (std::size_t l = 0; l < lanes; ++l)
    set_bisector_lane(blocks.data(), d, l, limits[l], mids.row(l), dirs.row(l), centres.row(l));
  if (close_bisector_blocks(blocks.data(), d, lanes) != nblocks) Rcpp::stop("block count");

  std::vector<const float*> x(n);
  for (std::size_t p = 0; p < n; ++p) x[p] = points.row(p);
  std::vector<unsigned> masks(n * nblocks);
  std::vector<float> dists(n * nblocks * w);
  const auto result = [&]() {
    Rcpp::NumericMatrix m(static_cast<int>(n), static_cast<int>(nblocks));
    Rcpp::NumericMatrix dist(static_cast<int>(n), static_cast<int>(nblocks * w));
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t b = 0; b < nblocks; ++b) {
        const unsigned mask = masks[p * nblocks + b];
        m(p, b) = static_cast<double>(mask);
        for (std::size_t l = 0; l < w; ++l)
          dist(p, b * w + l) = (mask >> l) & 1u ? static_cast<double>(dists[(p * nblocks + b) * w + l]) : NA_REAL;
      }
    return Rcpp::List::create(Rcpp::Named("masks") = m, Rcpp::Named("distances") = dist);
  };
  const auto reset = [&]() {
    std::fill(masks.begin(), masks.end(), 0xdeadbeefu);
    std::fill(dists.begin(), dists.end(), -1.0f);
  };

  reset();
  std::fill(masks.begin(), masks.end(), 0u);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t l = 0; l < lanes; ++l) {
      if (!(reach[p] > limits[l])) continue;
      const float* xp = points.row(p);
      const float* mid = mids.row(l);
      const float* dir = dirs.row(l);
      float dot = 0.0f;
      for (std::size_t m = 0; m < d; ++m) dot += (xp[m] - mid[m]) * dir[m];
      if (!(dot > cut[p])) continue;
      masks[p * nblocks + l / w] |= 1u << (l % w);
      dists[p * nblocks * w + l] = distance(xp, centres.row(l), d);
    }
  Rcpp::List out;
  out["reference"] = result();

  reset();
  crossed_bisectors(x.data(), reach.data(), cut.data(), n, d, blocks.data(), nblocks, masks.data(), dists.data());
  out["in_use"] = result();
  for (const char* name : {"portable", "sse2", "avx2", "avx512"}) {
    const block_kernels* kernels = find_block_kernels(name);
    if (!kernels) continue;
    reset();
    kernels->crossed(x.data(), reach.data(), cut.data(), n, d, blocks.data(), nblocks, masks.data(), dists.data());
    out[name] = result();
  }
  return out;
  END_RCPP
}
