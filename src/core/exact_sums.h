// Cluster sums of coordinates formed without rounding, so that they depend neither on the
// order of the points nor on how the points are split among threads.
//
// A finite double is m * 2^(p - 1074) with an integer |m| < 2^53 and p in [0, 2045] (a float
// is taken as the double it widens to). Each sum is kept as signed 64-bit words w[0..W)
// standing for sum w[i] * 2^(32 (base + i) - 1074): a value lands in the three words around
// bit p (m shifted by p mod 32 is below 2^85, split into 32-bit pieces). Words are brought
// back to [0, 2^32) (the top one keeps the sign) after every batch of at most 2^31 additions,
// so no word can overflow in between: each addition changes a word by less than 2^32. Per
// column, the words span only the exponents that column holds (base and W from its smallest
// and largest magnitude), plus one for the carries of up to 2^31 terms.
//
// Adding and subtracting are exact, so a point that changes cluster leaves the old sum and
// joins the new one without drift, and partial sums (per thread, per shard) merge exactly.
//
// The mean of a cluster is the float or double nearest to (exact sum) / count, ties to even:
// the sum's leading 128 bits are divided by the count in 128-bit integers and the rest of the
// sum is kept as a sticky bit, which rounds a quotient of more than 65 bits correctly.
#ifndef QUARVEL_CORE_EXACT_SUMS_H
#define QUARVEL_CORE_EXACT_SUMS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/float_rows.h"

namespace quarvel {

// The exponent position p of a finite nonzero double, m * 2^(p - 1074); -1 for +-0, Inf and
// NaN, which take no words.
inline int exact_position(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int e = static_cast<int>((bits >> 52) & 0x7ffu);
  if (e == 0x7ff || (bits << 1) == 0) return -1;
  return e == 0 ? 0 : e - 1;
}

// The words a column's sums need: from the smallest to the largest exponent position among
// its nonzero values. Built once per table, shared by every accumulator.
struct exact_layout {
  std::size_t d = 0;
  std::size_t width = 1;           // words per sum, the same for every column
  std::vector<int> base;           // per column, the word index of word 0
  static exact_layout of(const float_rows& points, int threads = 1);
  // n points of d doubles, coordinate t of point i at columns[t][i].
  static exact_layout of(const double* const* columns, std::size_t n, std::size_t d, int threads = 1);
  // From each column's lowest and highest exact_position (lo > hi: no nonzero value), as a
  // pass that reads the values for another purpose gathers them.
  static exact_layout of_positions(const std::vector<int>& lo, const std::vector<int>& hi);
};

class exact_sums {
 public:
  exact_sums() = default;
  // k sums of d coordinates, all zero, and k zero counts.
  exact_sums(const exact_layout& layout, std::size_t k);

  std::size_t clusters() const { return k_; }

  // IN x (d floats): joins / leaves cluster c.
  void add(std::size_t c, const float* x);
  void subtract(std::size_t c, const float* x);
  // IN d doubles x[0], x[stride], ...: joins / leaves cluster c.
  void add(std::size_t c, const double* x, std::size_t stride);
  void subtract(std::size_t c, const double* x, std::size_t stride);
  // IN d doubles x[0], x[stride], ...: leave cluster from and join cluster to (each value
  // split once for both).
  void move(std::size_t from, std::size_t to, const double* x, std::size_t stride);
  // Rows first .. last - 1 of a table of doubles held by columns (coordinate t of row i at
  // values[t * stride + i]) join the clusters labels[i], a column at a time: each column is
  // read in order, where a row at a time would touch d cache lines far apart per point.
  void join_rows(const double* values, std::size_t stride, std::size_t first, std::size_t last, const int* labels);

  // Every word to [0, 2^32) but the top one; call after at most 2^31 additions per sum.
  void normalise();

  // INOUT: other's sums and counts added to these (exactly); other is left as it was.
  void merge(const exact_sums& other);
  void clear();

  // The sums as one record of integers: the words, then the k counts, then the k non-finite
  // flags; how sums made elsewhere (a shard's, on another process) travel to be merged.
  std::vector<std::int64_t> record() const;
  // INOUT: a record of sums with this layout and k added to these (exactly); false when its
  // size is not theirs.
  bool merge_record(const std::int64_t* record, std::size_t size);

  long long count(std::size_t c) const { return counts_[c]; }
  bool nonfinite(std::size_t c) const { return bad_[c] != 0; }

  // Row c of means: coordinate t the float (double) nearest to sum / count(c) (count(c) > 0;
  // NaN when a non-finite value was added). Normalises first.
  void mean(std::size_t c, float* out);
  void mean(std::size_t c, double* out);

  // The sum of coordinate t of cluster c rounded to the nearest double (for tests).
  double sum_as_double(std::size_t c, std::size_t t);

 private:
  std::int64_t* words(std::size_t c, std::size_t t) { return words_.data() + (c * layout_->d + t) * layout_->width; }
  template <class T>
  void take(std::size_t c, const T* x, std::size_t stride, bool negative);
  template <class T>
  void mean_of(std::size_t c, T* out);

  const exact_layout* layout_ = nullptr;
  std::size_t k_ = 0;
  std::vector<std::int64_t> words_;
  std::vector<long long> counts_;
  std::vector<unsigned char> bad_;
};

// The nearest float (double) to (the integer held by words[0..width), each word w standing
// for words[w] * 2^(32 w)) * 2^scale / count, ties to even; words normalised, count > 0.
float rounded_quotient(const std::int64_t* words, std::size_t width, int scale, long long count);
double rounded_quotient_double(const std::int64_t* words, std::size_t width, int scale, long long count);

}  // namespace quarvel

#endif
