#include "io/centroid_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/centroid_file_parse.h"
#include "io/input_file.h"

namespace quarvel {

template <typename T>
void read_kplus_plus_centroids(std::string path, float_rows& centroids, int k,
                               centroid_file_report& report) {
  report = centroid_file_report();
  std::ifstream in;
  open_regular_file(path, in);
  if (!in.is_open()) return;
  report.opened = true;
  // A row is kept only up to the table's width; the widths still count every value, so a
  // line of a million values costs d floats and is reported with its true length.
  const std::size_t d = centroids.cols();
  std::vector<std::vector<T>> rows;
  std::vector<std::size_t> widths;
  report.failed_values = parse_centroid_stream<T>(in, k, d, rows, widths);

  // k comes from the caller, the table's height from its allocation; a k above it would
  // write past the last row.
  if (rows.size() > centroids.rows())
    throw std::length_error("centroid file '" + path + "': " + std::to_string(rows.size()) +
                            " rows read for a table of " + std::to_string(centroids.rows()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (widths[i] != d) {
      std::ostringstream msg;
      msg << "centroid file '" << path << "': line " << (i + 1) << " holds " << widths[i]
          << " value" << (widths[i] == 1 ? "" : "s") << " but the data has " << d
          << " column" << (d == 1 ? "" : "s") << "; every centroid line must hold exactly "
          << d << " comma-separated numbers.";
      throw std::invalid_argument(msg.str());
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < d; ++j) centroids(i, j) = static_cast<float>(rows[i][j]);
}

template void read_kplus_plus_centroids<float>(std::string, float_rows&, int,
                                               centroid_file_report&);

}  // namespace quarvel
