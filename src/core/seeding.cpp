#include "core/seeding.h"

#include <R_ext/Random.h>

#include <numeric>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/centroid_file.h"

namespace quarvel {

float_rows matrix_to_rows(const Rcpp::NumericMatrix& data) {
  if (!Rf_isMatrix(data)) throw Rcpp::not_a_matrix();
  const std::size_t n = static_cast<std::size_t>(data.nrow());
  const std::size_t d = static_cast<std::size_t>(data.ncol());
  float_rows points(static_cast<long long>(n), static_cast<long long>(d));
  const double* src = data.begin();
  for (std::size_t i = 0; i < n; ++i) {
    float* row = points.row(i);
    for (std::size_t j = 0; j < d; ++j) row[j] = static_cast<float>(src[i + j * n]);
  }
  return points;
}

void shuffle(int* v, std::uint64_t m, int /*unused*/) {
  if (m <= 1) return;
  for (std::uint64_t i = 0; i + 1 < m; ++i) {
    const double u = unif_rand();
    std::uint64_t j = i + static_cast<std::uint64_t>(static_cast<double>(m - i) * u);
    if (j >= m) j = m - 1;
    const int tmp = v[i];
    v[i] = v[j];
    v[j] = tmp;
  }
}

std::size_t random_seed_candidates(std::size_t n) { return n > 999999 ? 10000 : n; }

void check_points_and_clusters(std::size_t n, int k) {
  if (k < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  if (n == 0) throw std::invalid_argument("`data` has no rows: at least one point is needed.");
  if (k == 0) throw std::invalid_argument("`k` is 0: at least one cluster is needed (k >= 1).");
}

void check_run_shape(std::size_t n, int k, const std::string& init) {
  check_points_and_clusters(n, k);
  std::ostringstream msg;
  if (init == "random" && static_cast<std::size_t>(k) > random_seed_candidates(n)) {
    msg << "`k` = " << k << " is larger than the " << random_seed_candidates(n)
        << " points \"random\" seeding picks from; use a smaller k or a centroid file.";
  } else if (init == "sequential" && static_cast<std::size_t>(k) > n) {
    msg << "`k` = " << k << " is larger than the number of points (" << n
        << "); \"sequential\" seeding needs k <= n.";
  } else {
    return;
  }
  throw std::invalid_argument(msg.str());
}

void init_centroids(float_rows& centroids, const float_rows& points, int k, std::string init) {
  if (init == "random") {
    const std::size_t c = random_seed_candidates(points.rows());
    std::vector<int> idx(c);
    std::iota(idx.begin(), idx.end(), 0);
    if (c != 1) shuffle(idx.data(), c);
    for (int i = 0; i < k; ++i) centroids.set_row(i, points.row(idx[i]));
  } else if (init == "sequential") {
    for (int i = 0; i < k; ++i) centroids.set_row(i, points.row(i));
  } else {
    read_kplus_plus_centroids<float>(init, centroids, k);
  }
}

}  // namespace quarvel
