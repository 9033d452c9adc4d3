// Point and centroid tables of the point-vector drivers.
//
// A float_rows is a table of rows of 32-bit floats held in one contiguous block, row after
// row, so that the distance loops walk memory in order. Every row has the same length.
#ifndef QUARVEL_CORE_FLOAT_ROWS_H
#define QUARVEL_CORE_FLOAT_ROWS_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/big_table.h"

namespace quarvel {

// The largest finite float: the "no bound yet" value of every bound and half-gap.
constexpr float float_max = std::numeric_limits<float>::max();

// Signed sizes come straight from R integers; a negative one fails the way a
// std::vector of that size would, and a product too large to index fails before it wraps.
inline std::size_t checked_table_size(long long rows, long long cols) {
  const std::size_t limit = std::vector<float>().max_size();
  if (rows < 0 || cols < 0) throw std::length_error("cannot create std::vector larger than max_size()");
  const std::size_t r = static_cast<std::size_t>(rows), c = static_cast<std::size_t>(cols);
  if (c != 0 && r > limit / c) throw std::length_error("cannot create std::vector larger than max_size()");
  return r * c;
}

// The tag of a table whose values are left unset, for a pass that writes every one.
struct unset_values_t {};
constexpr unset_values_t unset_values{};

class float_rows {
 public:
  float_rows() = default;
  float_rows(long long rows, long long cols)
      : values_(checked_table_size(rows, cols), 0.0f),
        rows_(static_cast<std::size_t>(rows)),
        cols_(static_cast<std::size_t>(cols)) {}
  float_rows(long long rows, long long cols, unset_values_t)
      : values_(checked_table_size(rows, cols)),
        rows_(static_cast<std::size_t>(rows)),
        cols_(static_cast<std::size_t>(cols)) {}

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }

  float* row(std::size_t i) { return values_.data() + i * cols_; }
  const float* row(std::size_t i) const { return values_.data() + i * cols_; }
  float& operator()(std::size_t i, std::size_t j) { return values_[i * cols_ + j]; }
  float operator()(std::size_t i, std::size_t j) const { return values_[i * cols_ + j]; }

  float* data() { return values_.data(); }
  const float* data() const { return values_.data(); }

  // Copy one row of another table of the same width into row i.
  void set_row(std::size_t i, const float* src) {
    float* dst = row(i);
    for (std::size_t j = 0; j < cols_; ++j) dst[j] = src[j];
  }

 private:
  unset_vector<float> values_;
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
};

// clear_rows: every entry to 0.0, all lengths kept.
inline void clear_rows(float_rows& table) {
  float* v = table.data();
  const std::size_t total = table.rows() * table.cols();
  for (std::size_t i = 0; i < total; ++i) v[i] = 0.0f;
}

// Per point, the 0-based cluster index.
using labels_t = big_vector<int>;

// Count of distance evaluations, reported to R as a double.
using distance_counter = std::uint64_t;

}  // namespace quarvel

#endif
