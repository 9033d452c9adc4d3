// libFuzzer target: the centroid file parser (src/io/centroid_file_parse.h).
//
// Input layout: byte 0 gives k (0..63), byte 1 the number of values a row keeps (0..7, or
// every value when 7), the rest is the file. Besides running under the sanitizers, the
// streaming parser is checked against the plain line-by-line reading it must agree with:
// the file cut into lines by std::getline and each line cut into values by
// parse_centroid_line. Any difference aborts, and libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "io/centroid_file_parse.h"

namespace {

template <typename T>
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "centroid parser (%s values): %s\n", sizeof(T) == 4 ? "float" : "double",
               what);
  std::abort();
}

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b, std::size_t n) {
  return a.size() >= n && b.size() >= n &&
         (n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(T)) == 0);
}

template <typename T>
void compare_with_lines(const std::string& file, int k, std::size_t keep) {
  std::vector<std::vector<T>> reference;
  std::size_t reference_failures = 0;
  {
    std::istringstream in(file);
    std::string line;
    std::vector<T> values;
    while (static_cast<int>(reference.size()) < k && std::getline(in, line)) {
      reference_failures += quarvel::parse_centroid_line(line, values);
      reference.push_back(values);
    }
  }

  std::vector<std::vector<T>> rows;
  std::vector<std::size_t> widths;
  std::istringstream in(file);
  const std::size_t failures = quarvel::parse_centroid_stream<T>(in, k, keep, rows, widths);

  check<T>(failures == reference_failures, "failure count differs");
  check<T>(rows.size() == reference.size() && widths.size() == rows.size(), "line count differs");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    check<T>(widths[i] == reference[i].size(), "row width differs");
    const std::size_t kept = widths[i] < keep ? widths[i] : keep;
    check<T>(rows[i].size() == kept, "row keeps the wrong number of values");
    check<T>(same_bits(rows[i], reference[i], kept), "row values differ");
  }

  // The overload that keeps everything agrees too.
  std::vector<std::vector<T>> all;
  std::istringstream again(file);
  check<T>(quarvel::parse_centroid_stream<T>(again, k, all) == reference_failures,
           "keep-all failure count differs");
  check<T>(all.size() == reference.size(), "keep-all line count differs");
  for (std::size_t i = 0; i < all.size(); ++i)
    check<T>(all[i].size() == reference[i].size() &&
                 same_bits(all[i], reference[i], all[i].size()),
             "keep-all row differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int k = data[0] % 64;
  const std::size_t keep_byte = data[1] % 8;
  const std::size_t keep = keep_byte == 7 ? std::numeric_limits<std::size_t>::max() : keep_byte;
  const std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
  compare_with_lines<float>(file, k, keep);
  compare_with_lines<double>(file, k, keep);
  return 0;
}
