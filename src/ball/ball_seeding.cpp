#include "ball/ball_seeding.h"

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/input_file.h"
#include "core/seeding.h"

namespace quarvel {

void check_ball_run_shape(std::size_t n, int k) {
  check_points_and_clusters(n, k);
  // Whatever the seeding: the run keeps an n x k and a k x k table, and more clusters than
  // points can only stay empty.
  if (static_cast<std::size_t>(k) > n) {
    std::ostringstream msg;
    msg << "`k` = " << k << " is larger than the number of points (" << n
        << "); Ball k-means needs k <= n.";
    throw std::invalid_argument(msg.str());
  }
}

namespace {
void check_seed_source(const point_matrix& points, const point_matrix& centroids, int k,
                       const std::string& init) {
  if (k < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  if (static_cast<Eigen::Index>(k) > points.rows()) {
    std::ostringstream msg;
    msg << "`k` = " << k << " is larger than the number of points (" << points.rows() << "); \""
        << init << "\" seeding needs k <= n.";
    throw std::invalid_argument(msg.str());
  }
  if (centroids.rows() != k || centroids.cols() != points.cols())
    throw std::invalid_argument("init_ball_centroids: the centroid matrix must be k x d");
}
}  // namespace

point_matrix init_ball_centroids(const point_matrix& points, point_matrix& centroids, int k,
                                 int /*seeding_option*/, std::string init) {
  if (init == "random") {
    check_seed_source(points, centroids, k, init);
    const std::size_t n = static_cast<std::size_t>(points.rows());
    std::vector<int> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    shuffle(idx.data(), n);
    for (int i = 0; i < k; ++i) centroids.row(i) = points.row(idx[static_cast<std::size_t>(i)]);
  } else if (init == "sequential") {
    check_seed_source(points, centroids, k, init);
    for (int i = 0; i < k; ++i) centroids.row(i) = points.row(i);
  } else {
    centroids = load_centroids(init, k, static_cast<int>(points.cols()));
  }
  return centroids;
}

void parse_ball_centroids(std::istream& in, point_matrix& centroids, const std::string& source) {
  const Eigen::Index k = centroids.rows(), d = centroids.cols();
  std::string line, field;
  Eigen::Index i = 0;
  for (; std::getline(in, line); ++i) {
    if (i >= k) continue;
    // getline on ',' yields exactly the fields: none for an empty line, none after a final
    // comma, an empty one between two commas.
    std::istringstream fields(line);
    Eigen::Index j = 0;
    for (; std::getline(fields, field, ','); ++j) {
      if (j >= d) {
        std::ostringstream msg;
        msg << "line " << (i + 1) << " of the centroid file '" << source << "' has more than "
            << d << " values, the number of columns of the data.";
        throw std::invalid_argument(msg.str());
      }
      centroids(i, j) = static_cast<float>(std::atof(field.c_str()));
    }
  }
}

point_matrix load_centroids(std::string path, int k, int d) {
  if (k < 0 || d < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  point_matrix centroids = point_matrix::Zero(k, d);
  // Only regular files are read: a pipe or a device would block or never end.
  std::ifstream in;
  open_regular_file(path, in);
  if (!in) return centroids;
  parse_ball_centroids(in, centroids, path);
  return centroids;
}

}  // namespace quarvel
