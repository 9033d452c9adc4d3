// Test entry points for the blocked kernels: every kernel this processor can run against the
// scalar loops (nearest_centroid, distance), and the screen squared_bound.
#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binding/result_list.h"
#include "binding/test/test_routines.h"
#include "core/assign.h"
#include "kernels/centroid_blocks.h"
#include "binding/r_tables.h"
#include "core/steps.h"

using namespace quarvel;

// (points, centroids, start_best, start_chosen): per point, the chosen index and best
// distance of the scalar loop started from (start_chosen[i], start_best[i]), and the same
// from every blocked kernel available here; also the kernel the package uses.
extern "C" SEXP quarvel_test_nearest_kernels(SEXP points_sexp, SEXP centroids_sexp, SEXP best_sexp,
                                             SEXP chosen_sexp) {
  BEGIN_RCPP
  const float_rows points = matrix_to_rows(Rcpp::NumericMatrix(points_sexp));
  const float_rows centroids = matrix_to_rows(Rcpp::NumericMatrix(centroids_sexp));
  const Rcpp::NumericVector best_in(best_sexp);
  const Rcpp::IntegerVector chosen_in(chosen_sexp);
  const std::size_t n = points.rows();
  if (centroids.cols() != points.cols() || static_cast<std::size_t>(best_in.size()) != n ||
      static_cast<std::size_t>(chosen_in.size()) != n)
    Rcpp::stop("shapes do not match");

  Rcpp::List out;
  Rcpp::IntegerVector ref_chosen(n);
  Rcpp::NumericVector ref_best(n);
  distance_counter count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float best = static_cast<float>(best_in[i]);
    ref_chosen[i] = nearest_centroid(points.row(i), centroids, chosen_in[i], best, count);
    ref_best[i] = best;
  }
  out["reference"] = Rcpp::List::create(Rcpp::Named("chosen") = ref_chosen, Rcpp::Named("best") = ref_best);

  const centroid_blocks blocks(centroids);
  for (const char* name : {"portable", "sse2", "avx2", "avx512"}) {
    const block_kernels* kernels = find_block_kernels(name);
    if (!kernels) continue;
    std::vector<int> chosen(chosen_in.begin(), chosen_in.end());
    std::vector<float> best(n);
    for (std::size_t i = 0; i < n; ++i) best[i] = static_cast<float>(best_in[i]);
    kernels->nearest(points.data(), n, points.cols(), blocks.data(), blocks.rows(), chosen.data(), best.data());
    out[name] = Rcpp::List::create(Rcpp::Named("chosen") = Rcpp::IntegerVector(chosen.begin(), chosen.end()),
                                   Rcpp::Named("best") = Rcpp::NumericVector(best.begin(), best.end()));
  }
  // The form the drivers call (core/assign.cpp), through the kernel chosen for this processor.
  std::vector<int> in_use_chosen(chosen_in.begin(), chosen_in.end());
  std::vector<float> in_use_best(n);
  for (std::size_t i = 0; i < n; ++i) in_use_best[i] = static_cast<float>(best_in[i]);
  nearest_centroids(points.data(), n, blocks, in_use_chosen.data(), in_use_best.data());
  out["dispatched"] = Rcpp::List::create(
      Rcpp::Named("chosen") = Rcpp::IntegerVector(in_use_chosen.begin(), in_use_chosen.end()),
      Rcpp::Named("best") = Rcpp::NumericVector(in_use_best.begin(), in_use_best.end()));
  out["in_use"] = std::string(fastest_block_kernels().name);
  return out;
  END_RCPP
}

// (points, centroids): per point, the first centroid at the least squared distance, that
// distance and the least of the others', from the scalar squared_distance in index order, and
// the same from every blocked kernel available here (nearest_two) and as the drivers call it,
// the rows in order and through an index ("gathered").
extern "C" SEXP quarvel_test_nearest_two(SEXP points_sexp, SEXP centroids_sexp) {
  BEGIN_RCPP
  const float_rows points = matrix_to_rows(Rcpp::NumericMatrix(points_sexp));
  const float_rows centroids = matrix_to_rows(Rcpp::NumericMatrix(centroids_sexp));
  const std::size_t n = points.rows(), k = centroids.rows(), d = points.cols();
  if (centroids.cols() != d) Rcpp::stop("shapes do not match");
  const auto result = [](const std::vector<int>& chosen, const std::vector<float>& least,
                         const std::vector<float>& second) {
    return Rcpp::List::create(Rcpp::Named("chosen") = Rcpp::IntegerVector(chosen.begin(), chosen.end()),
                              Rcpp::Named("least") = Rcpp::NumericVector(least.begin(), least.end()),
                              Rcpp::Named("second") = Rcpp::NumericVector(second.begin(), second.end()));
  };
  std::vector<int> chosen(n, -1);
  std::vector<float> least(n, INFINITY), second(n, INFINITY);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      const float s = squared_distance(points.row(i), centroids.row(j), d);
      if (s < least[i]) {
        second[i] = least[i];
        least[i] = s;
        chosen[i] = static_cast<int>(j);
      } else if (s < second[i]) {
        second[i] = s;
      }
    }
  }
  Rcpp::List out;
  out["reference"] = result(chosen, least, second);
  const centroid_blocks blocks(centroids);
  for (const char* name : {"portable", "sse2", "avx2", "avx512"}) {
    const block_kernels* kernels = find_block_kernels(name);
    if (!kernels) continue;
    kernels->nearest_two(points.data(), nullptr, n, d, blocks.data(), k, chosen.data(), least.data(), second.data());
    out[name] = result(chosen, least, second);
  }
  nearest_two_centroids(points.data(), n, blocks, chosen.data(), least.data(), second.data());
  out["dispatched"] = result(chosen, least, second);
  // Taken through an index, last row first, and put back in row order.
  std::vector<std::uint32_t> backwards(n);
  for (std::size_t i = 0; i < n; ++i) backwards[i] = static_cast<std::uint32_t>(n - 1 - i);
  std::vector<int> chosen_back(n);
  std::vector<float> least_back(n), second_back(n);
  nearest_two_centroids(points.data(), n, blocks, chosen_back.data(), least_back.data(), second_back.data(),
                        backwards.data());
  for (std::size_t i = 0; i < n; ++i) {
    chosen[n - 1 - i] = chosen_back[i];
    least[n - 1 - i] = least_back[i];
    second[n - 1 - i] = second_back[i];
  }
  out["gathered"] = result(chosen, least, second);
  return out;
  END_RCPP
}

// (best): for each value, how many floats s within 64 steps of the float nearest best * best
// (and s = 0, the smallest subnormal, float_max, +inf, NaN) violate
// "best > sqrt(s) implies s < squared_bound(best)". Zero everywhere when the screen is sound.
extern "C" SEXP quarvel_test_squared_bound(SEXP best_sexp) {
  BEGIN_RCPP
  const Rcpp::NumericVector best_in(best_sexp);
  Rcpp::IntegerVector violations(best_in.size());
  const auto from_bits = [](std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  };
  for (R_xlen_t i = 0; i < best_in.size(); ++i) {
    const float best = static_cast<float>(best_in[i]);
    const float bound = squared_bound(best);
    std::vector<float> probes = {0.0f, from_bits(1u), float_max, INFINITY, NAN};
    const float g = static_cast<float>(static_cast<double>(best) * static_cast<double>(best));
    std::uint32_t gb;
    std::memcpy(&gb, &g, sizeof gb);
    for (std::int64_t step = -64; step <= 64; ++step) {
      const std::int64_t b = static_cast<std::int64_t>(gb & 0x7fffffffu) + step;
      if (b >= 0 && b <= 0x7f800000) probes.push_back(from_bits(static_cast<std::uint32_t>(b)));
    }
    for (float s : probes)
      if (best > std::sqrt(s) && !(s < bound)) ++violations[i];
  }
  return violations;
  END_RCPP
}

// (centroids): the half distances and half-gaps of centroid_half_distances, the same
// computed with the scalar distance(), and, for every kernel
// available here, the whole distance table from its distances_from against distance().
extern "C" SEXP quarvel_test_pair_distances(SEXP centroids_sexp) {
  BEGIN_RCPP
  const float_rows centroids = matrix_to_rows(Rcpp::NumericMatrix(centroids_sexp));
  const std::size_t k = centroids.rows(), d = centroids.cols();
  const auto widen = [](const std::vector<float>& v) { return Rcpp::NumericVector(v.begin(), v.end()); };

  float_rows ref_half(k, k);
  std::vector<float> ref_gap(k, float_max);
  float_rows ref_dist(k, k);
  for (std::size_t i = 0; i < k; ++i) {
    ref_half(i, i) = float_max;
    for (std::size_t j = 0; j < k; ++j) ref_dist(i, j) = distance(centroids.row(i), centroids.row(j), d);
    for (std::size_t j = i + 1; j < k; ++j) {
      const float h = 0.5f * distance(centroids.row(i), centroids.row(j), d);
      ref_half(i, j) = ref_half(j, i) = h;
      if (h < ref_gap[i]) ref_gap[i] = h;
      if (h < ref_gap[j]) ref_gap[j] = h;
    }
  }
  Rcpp::List out;
  out["reference"] = Rcpp::List::create(Rcpp::Named("half") = rows_to_matrix(ref_half),
                                        Rcpp::Named("gap") = widen(ref_gap),
                                        Rcpp::Named("count") = static_cast<double>(k * (k ? k - 1 : 0) / 2));

  float_rows half(k, k);
  std::vector<float> gap(k);
  distance_counter count = 0;
  centroid_blocks scratch;
  centroid_half_distances(centroids, half, gap, count, scratch);
  out["blocked"] = Rcpp::List::create(Rcpp::Named("half") = rows_to_matrix(half), Rcpp::Named("gap") = widen(gap),
                                      Rcpp::Named("count") = static_cast<double>(count));

  out["distances"] = rows_to_matrix(ref_dist);
  const centroid_blocks blocks(centroids);
  for (const char* name : {"portable", "sse2", "avx2", "avx512"}) {
    const block_kernels* kernels = find_block_kernels(name);
    if (!kernels) continue;
    float_rows dist(k, k);
    for (std::size_t i = 0; i < k; ++i) {
      // Rows are asked for in two pieces, split off the block boundaries.
      const std::size_t split = i % (k + 1);
      kernels->distances(centroids.row(i), d, blocks.data(), 0, split, dist.row(i));
      kernels->distances(centroids.row(i), d, blocks.data(), split, k, dist.row(i) + split);
    }
    out[std::string("distances_") + name] = rows_to_matrix(dist);
  }
  return out;
  END_RCPP
}
