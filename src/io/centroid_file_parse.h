// Parsing of centroid files, free of R so that it can be tested and fuzzed on its own.
//
// Line i (every line counts, empty ones included) holds centroid i; values are separated by
// commas, every double quote is deleted, and each value is converted with the standard
// library's string-to-float rules. A value that fails to convert is left out of its row.
#ifndef QUARVEL_IO_CENTROID_FILE_PARSE_H
#define QUARVEL_IO_CENTROID_FILE_PARSE_H

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <istream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quarvel {

template <typename T> T convert_centroid_value(const std::string& s);
// As std::stof, except that a subnormal result is a value: it is a representable float,
// though strtof reports it as a range error. Overflow and underflow to 0 still fail.
template <> inline float convert_centroid_value<float>(const std::string& s) {
  const char* begin = s.c_str();
  char* end = nullptr;
  const int saved = errno;
  errno = 0;
  const float v = std::strtof(begin, &end);
  const bool range = errno == ERANGE;
  errno = saved;
  if (end == begin) throw std::invalid_argument("stof");
  if (range && !(v != 0.0f && std::isfinite(v))) throw std::out_of_range("stof");
  return v;
}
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

// Reads the first k lines of the stream, character by character, into rows; widths[i] is
// the number of values line i held, of which row i keeps only the first `keep`. Returns the
// number of values that failed to convert. Nothing past line k is read, and no whole line is
// ever held, so a file of one enormous line costs no more than the values kept from it and
// its longest value. The pieces come out exactly as parse_centroid_line cuts them: a comma
// always closes a piece, the end of a line closes one only when it holds a character (a
// trailing comma adds nothing).
template <typename T>
std::size_t parse_centroid_stream(std::istream& in, int k, std::size_t keep,
                                  std::vector<std::vector<T>>& rows,
                                  std::vector<std::size_t>& widths) {
  rows.clear();
  widths.clear();
  if (!in) return 0;
  std::streambuf* buf = in.rdbuf();
  typedef std::char_traits<char> traits;
  std::size_t failures = 0;
  std::string piece;
  for (int i = 0; i < k; ++i) {
    if (traits::eq_int_type(buf->sgetc(), traits::eof())) break;
    std::vector<T> row;
    std::size_t width = 0, raw = 0;
    bool ends_at_nul = false;
    piece.clear();
    for (;;) {
      const traits::int_type ch = buf->sbumpc();
      const bool line_end = traits::eq_int_type(ch, traits::eof()) || ch == '\n';
      if (line_end || ch == ',') {
        if (!line_end || raw > 0) {
          try {
            const T value = convert_centroid_value<T>(piece);
            if (row.size() < keep) row.push_back(value);
            ++width;
          } catch (...) {
            ++failures;
          }
        }
        piece.clear();
        raw = 0;
        ends_at_nul = false;
        if (line_end) break;
      } else {
        ++raw;
        // The conversion reads the piece only up to its first NUL byte, so nothing after one
        // is kept: a zero-filled or sparse file costs no memory however large it is.
        if (ch != '"' && !ends_at_nul) piece.push_back(traits::to_char_type(ch));
        if (ch == '\0') ends_at_nul = true;
      }
    }
    rows.push_back(std::move(row));
    widths.push_back(width);
  }
  return failures;
}

// The same, keeping every value of the first k lines.
template <typename T>
std::size_t parse_centroid_stream(std::istream& in, int k, std::vector<std::vector<T>>& rows) {
  std::vector<std::size_t> widths;
  return parse_centroid_stream<T>(in, k, std::numeric_limits<std::size_t>::max(), rows, widths);
}

}  // namespace quarvel

#endif
