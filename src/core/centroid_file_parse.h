// Parsing of centroid files, free of R so that it can be tested and fuzzed on its own.
//
// Line i (every line counts, empty ones included) holds centroid i; values are separated by
// commas, every double quote is deleted, and each value is converted with the standard
// library's string-to-float rules. A value that fails to convert is left out of its row.
#ifndef QUARVEL_CORE_CENTROID_FILE_PARSE_H
#define QUARVEL_CORE_CENTROID_FILE_PARSE_H

#include <cstddef>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarvel {

template <typename T> T convert_centroid_value(const std::string& s);
template <> inline float convert_centroid_value<float>(const std::string& s) { return std::stof(s); }
template <> inline double convert_centroid_value<double>(const std::string& s) { return std::stod(s); }

// One line into values; returns how many pieces failed to convert.
template <typename T>
std::size_t parse_centroid_line(const std::string& line, std::vector<T>& values) {
  values.clear();
  std::size_t failures = 0;
  std::istringstream pieces(line);
  std::string piece;
  while (std::getline(pieces, piece, ',')) {
    try {
      std::string cleaned;
      cleaned.reserve(piece.size());
      for (char ch : piece)
        if (ch != '"') cleaned.push_back(ch);
      values.push_back(convert_centroid_value<T>(cleaned));
    } catch (...) {
      ++failures;
    }
  }
  return failures;
}

// Reads the first k lines of the stream into rows (the rest is read and ignored). Returns the
// number of values that failed to convert.
template <typename T>
std::size_t parse_centroid_stream(std::istream& in, int k, std::vector<std::vector<T>>& rows) {
  rows.clear();
  std::size_t failures = 0;
  std::string line;
  std::vector<T> values;
  long long i = 0;
  while (std::getline(in, line)) {
    if (i < k) {
      failures += parse_centroid_line(line, values);
      rows.push_back(values);
      ++i;
    }
  }
  return failures;
}

}  // namespace quarvel

#endif
