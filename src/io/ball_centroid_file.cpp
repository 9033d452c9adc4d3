#include "io/ball_centroid_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "io/input_file.h"

namespace quarvel {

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

point_matrix load_centroids(std::string path, int k, int d, bool* opened) {
  if (k < 0 || d < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  point_matrix centroids = point_matrix::Zero(k, d);
  // Only regular files are read: a pipe or a device would block or never end.
  std::ifstream in;
  open_regular_file(path, in);
  if (opened != nullptr) *opened = in.is_open();
  if (!in) return centroids;
  parse_ball_centroids(in, centroids, path);
  return centroids;
}

}  // namespace quarvel
