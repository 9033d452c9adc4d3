#include "io/load_data.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "io/input_file.h"

namespace quarvel {

namespace {

// Calls field(piece) for each field of the line: the pieces between commas, where an empty
// piece before a comma counts but the empty piece after a trailing comma does not, so an
// empty line has no field at all.
template <typename F>
void for_each_field(const std::string& line, F field) {
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string::npos) {
      field(line.substr(start));
      return;
    }
    field(line.substr(start, comma - start));
    start = comma + 1;
  }
}

long long count_fields(const std::string& line) {
  long long count = 0;
  for_each_field(line, [&count](const std::string&) { ++count; });
  return count;
}

std::string plural(long long n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::ifstream open_data_file(const std::string& path) {
  std::ifstream in;
  open_regular_file(path, in);
  if (!in.is_open())
    throw std::invalid_argument("cannot open data file '" + path + "' (missing, unreadable, or not a regular file)");
  return in;
}

}  // namespace

point_matrix load_data(std::string path) {
  // First pass: the shape. Every line must hold as many fields as the first one, otherwise
  // the second pass would store fields outside the matrix.
  long long rows = 0, cols = 0;
  {
    std::ifstream in = open_data_file(path);
    std::string line;
    while (std::getline(in, line)) {
      const long long fields = count_fields(line);
      if (rows == 0) {
        cols = fields;
      } else if (fields != cols) {
        std::ostringstream msg;
        msg << "data file '" << path << "': line " << (rows + 1) << " holds "
            << plural(fields, "field") << " but line 1 holds " << cols
            << "; every line must hold the same number of comma-separated fields.";
        throw std::invalid_argument(msg.str());
      }
      ++rows;
    }
  }
  if (rows == 0) throw std::invalid_argument("data file '" + path + "' holds no line");

  point_matrix data(rows, cols);
  // Second pass: the values. The file is read again, so a file that changed in between is
  // caught here rather than written out of bounds.
  std::ifstream in = open_data_file(path);
  std::string line;
  long long i = 0;
  while (std::getline(in, line)) {
    if (i >= rows || count_fields(line) != cols)
      throw std::runtime_error("data file '" + path + "' changed while it was being read");
    long long j = 0;
    for_each_field(line, [&](const std::string& piece) {
      data(i, j++) = static_cast<float>(std::atof(piece.c_str()));
    });
    ++i;
  }
  if (i != rows) throw std::runtime_error("data file '" + path + "' changed while it was being read");
  return data;
}

namespace {

// Predicate "not white space" in the global locale, taken once per call.
struct not_space {
  std::locale loc;
  bool operator()(char ch) const { return !std::isspace(ch, loc); }
};

}  // namespace

std::string& ltrim(std::string& s) {
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space()));
  return s;
}

std::string& rtrim(std::string& s) {
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space()).base(), s.end());
  return s;
}

std::string& trim(std::string& s) { return ltrim(rtrim(s)); }

}  // namespace quarvel
