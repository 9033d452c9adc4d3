#include "core/exact_sums.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/parallel.h"

namespace quarvel {

namespace {

// A double's integer significand and the position of its lowest bit, p in [0, 2045]: the
// value is m * 2^(p - 1074). Returns false for +-0 and for Inf and NaN (flagged by the caller).
inline bool split_double(double f, std::uint64_t& m, int& p, bool& negative, bool& finite) {
  std::uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const std::uint64_t e = (bits >> 52) & 0x7ffu, frac = bits & ((std::uint64_t{1} << 52) - 1);
  negative = (bits >> 63) != 0;
  finite = e != 0x7ffu;
  if (!finite) return false;
  if (e == 0) {
    if (frac == 0) return false;
    m = frac;
    p = 0;
  } else {
    m = frac | (std::uint64_t{1} << 52);
    p = static_cast<int>(e) - 1;
  }
  return true;
}

inline int leading_bits(unsigned __int128 v) {
  const std::uint64_t hi = static_cast<std::uint64_t>(v >> 64), lo = static_cast<std::uint64_t>(v);
  if (hi != 0) return 128 - __builtin_clzll(hi);
  if (lo != 0) return 64 - __builtin_clzll(lo);
  return 0;
}

void normalise_words(std::int64_t* w, std::size_t width) {
  for (std::size_t i = 0; i + 1 < width; ++i) {
    const std::int64_t carry = w[i] >> 32;  // arithmetic: floor(w / 2^32)
    w[i] -= static_cast<std::int64_t>(static_cast<std::uint64_t>(carry) << 32);
    w[i + 1] += carry;
  }
}

// Per column, the lowest and highest exponent position among values get(i, j), on threads
// that each take a share of the points; positions merge by min and max, so the thread count
// changes nothing.
template <class Get>
exact_layout layout_of(std::size_t n, std::size_t d, int threads, Get get) {
  std::vector<int> lo(d, 2045), hi(d, 0);
  const thread_team team = threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) / 8.0);
  const int t_count = team_size(team);
  std::vector<int> lo_t(static_cast<std::size_t>(t_count) * d, 2045), hi_t(static_cast<std::size_t>(t_count) * d, 0);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (int t = 0; t < t_count; ++t) {
    int* l = lo_t.data() + static_cast<std::size_t>(t) * d;
    int* h = hi_t.data() + static_cast<std::size_t>(t) * d;
    const std::size_t from = n * static_cast<std::size_t>(t) / static_cast<std::size_t>(t_count);
    const std::size_t to = n * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(t_count);
    for (std::size_t i = from; i < to; ++i)
      for (std::size_t j = 0; j < d; ++j) {
        std::uint64_t m;
        int p;
        bool negative, finite;
        if (!split_double(get(i, j), m, p, negative, finite)) continue;
        l[j] = std::min(l[j], p);
        h[j] = std::max(h[j], p);
      }
  }
  for (int t = 0; t < t_count; ++t)
    for (std::size_t j = 0; j < d; ++j) {
      lo[j] = std::min(lo[j], lo_t[static_cast<std::size_t>(t) * d + j]);
      hi[j] = std::max(hi[j], hi_t[static_cast<std::size_t>(t) * d + j]);
    }
  return exact_layout::of_positions(lo, hi);
}

// The nearest binary floating-point value of `bits` significant bits whose smallest
// normal exponent is min_normal to the quotient (see rounded_quotient): its significand and
// power of two (mant * 2^power), ties to even.
template <int bits, int min_normal>
void quotient_parts(const std::int64_t* words, std::size_t width, int scale, long long count,
                    std::uint64_t& mant, int& power, bool& negative) {
  // The magnitude, in words of [0, 2^32) but the top one, and its sign.
  std::vector<std::int64_t> mag(words, words + width);
  negative = mag[width - 1] < 0;
  if (negative) {
    for (std::int64_t& w : mag) w = -w;
    normalise_words(mag.data(), width);
  }
  std::size_t top = width;
  while (top > 0 && mag[top - 1] == 0) --top;
  mant = 0;
  power = 0;
  if (top == 0) return;
  const std::size_t hi = top - 1;
  // T holds words hi .. hi - 3 (those below 0 are zero; the top one is below 2^32); its
  // lowest bit stands for 2^(32 (hi - 3) + scale).
  unsigned __int128 T = 0;
  for (int j = static_cast<int>(hi); j >= static_cast<int>(hi) - 3; --j) {
    T <<= 32;
    if (j >= 0) T += static_cast<unsigned __int128>(static_cast<std::uint64_t>(mag[static_cast<std::size_t>(j)]));
  }
  bool sticky = false;
  for (int j = 0; j + 3 < static_cast<int>(hi); ++j) sticky = sticky || mag[static_cast<std::size_t>(j)] != 0;
  const unsigned __int128 divisor = static_cast<unsigned __int128>(static_cast<std::uint64_t>(count));
  const unsigned __int128 q = T / divisor;
  sticky = sticky || (T % divisor) != 0;
  const int e2 = 32 * (static_cast<int>(hi) - 3) + scale;
  const int nb = leading_bits(q);
  const int lead = nb - 1 + e2;
  // `bits` significant bits, fewer where the result is subnormal.
  const int keep = lead >= min_normal ? bits : lead - (min_normal - bits + 1) + 1;
  const int shift = nb - keep;  // > 0: q has at least 65 bits
  bool up;
  if (shift >= 128) {
    mant = 0;
    up = false;
  } else {
    mant = static_cast<std::uint64_t>(q >> shift);
    const unsigned __int128 rem = q - (static_cast<unsigned __int128>(mant) << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    up = rem > half || (rem == half && (sticky || (mant & 1u) != 0));
  }
  if (up) ++mant;
  power = e2 + shift;
}

// A value as three 32-bit pieces at word `slot` of its column's sums (slot from the
// column's first word, base); false for +-0 (nothing to add) and, with bad set, for Inf,
// NaN and a value outside the layout.
struct value_pieces {
  int slot;
  std::int64_t piece[3];
};

inline bool pieces_of(double v, int base, std::size_t width, value_pieces& out, bool& bad) {
  std::uint64_t m;
  int p;
  bool negative, finite;
  if (!split_double(v, m, p, negative, finite)) {
    if (!finite) bad = true;
    return false;
  }
  out.slot = (p >> 5) - base;
  if (out.slot < 0 || static_cast<std::size_t>(out.slot) + 3 >= width) {
    bad = true;  // outside the table the layout was made from
    return false;
  }
  const unsigned __int128 wide = static_cast<unsigned __int128>(m) << (p & 31);
  out.piece[0] = static_cast<std::int64_t>(static_cast<std::uint64_t>(wide) & 0xffffffffu);
  out.piece[1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(wide >> 32) & 0xffffffffu);
  out.piece[2] = static_cast<std::int64_t>(static_cast<std::uint64_t>(wide >> 64));
  if (negative)
    for (std::int64_t& q : out.piece) q = -q;
  return true;
}

// The pieces added to (subtracted from) the words w of one sum.
inline void add_pieces(std::int64_t* w, const value_pieces& v) {
  w[v.slot] += v.piece[0];
  w[v.slot + 1] += v.piece[1];
  w[v.slot + 2] += v.piece[2];
}
inline void subtract_pieces(std::int64_t* w, const value_pieces& v) {
  w[v.slot] -= v.piece[0];
  w[v.slot + 1] -= v.piece[1];
  w[v.slot + 2] -= v.piece[2];
}

// One value into (out of, subtract) the words w of one sum whose column starts at word
// `base`; a non-finite value, or one outside the layout, sets bad.
inline void take_into(std::int64_t* w, int base, std::size_t width, double v, bool subtract, unsigned char& bad) {
  value_pieces p;
  bool wrong = false;
  if (pieces_of(v, base, width, p, wrong)) {
    if (subtract)
      subtract_pieces(w, p);
    else
      add_pieces(w, p);
  }
  if (wrong) bad = 1;
}

}  // namespace

exact_layout exact_layout::of_positions(const std::vector<int>& lo_given, const std::vector<int>& hi) {
  const std::size_t d = hi.size();
  exact_layout out;
  out.d = d;
  out.base.resize(d);
  std::size_t width = 1;
  for (std::size_t j = 0; j < d; ++j) {
    const int top_position = std::max(hi[j], 0);
    const int lo = std::min(lo_given[j], top_position);  // a column of zeros
    out.base[j] = lo >> 5;
    // A value spans three words from its own; the carries of 2^31 terms need one more.
    const int top = (top_position >> 5) + 3;
    width = std::max(width, static_cast<std::size_t>(top - out.base[j] + 1));
  }
  out.width = width;
  return out;
}

exact_layout exact_layout::of(const float_rows& points, int threads) {
  return layout_of(points.rows(), points.cols(), threads,
                   [&](std::size_t i, std::size_t j) { return static_cast<double>(points(i, j)); });
}

exact_layout exact_layout::of(const double* const* columns, std::size_t n, std::size_t d, int threads) {
  return layout_of(n, d, threads, [&](std::size_t i, std::size_t j) { return columns[j][i]; });
}

exact_sums::exact_sums(const exact_layout& layout, std::size_t k)
    : layout_(&layout),
      k_(k),
      words_(k * layout.d * layout.width, 0),
      counts_(k, 0),
      bad_(k, 0) {}

template <class T>
void exact_sums::take(std::size_t c, const T* x, std::size_t stride, bool subtract) {
  const std::size_t d = layout_->d, width = layout_->width;
  std::int64_t* w = words(c, 0);
  for (std::size_t t = 0; t < d; ++t, w += width)
    take_into(w, layout_->base[t], width, static_cast<double>(x[t * stride]), subtract, bad_[c]);
}

void exact_sums::move(std::size_t from, std::size_t to, const double* x, std::size_t stride) {
  const std::size_t d = layout_->d, width = layout_->width;
  std::int64_t* out = words(from, 0);
  std::int64_t* in = words(to, 0);
  for (std::size_t t = 0; t < d; ++t, out += width, in += width) {
    value_pieces p;
    bool wrong = false;
    if (pieces_of(x[t * stride], layout_->base[t], width, p, wrong)) {
      subtract_pieces(out, p);
      add_pieces(in, p);
    }
    if (wrong) bad_[from] = bad_[to] = 1;
  }
  --counts_[from];
  ++counts_[to];
}

void exact_sums::join_rows(const double* values, std::size_t stride, std::size_t first, std::size_t last,
                           const int* labels) {
  for (std::size_t t = 0; t < layout_->d; ++t) {
    const double* column = values + t * stride;
    const int base = layout_->base[t];
    for (std::size_t i = first; i < last; ++i) {
      const std::size_t c = static_cast<std::size_t>(labels[i]);
      take_into(words(c, t), base, layout_->width, column[i], false, bad_[c]);
    }
  }
  for (std::size_t i = first; i < last; ++i) ++counts_[static_cast<std::size_t>(labels[i])];
}

void exact_sums::add(std::size_t c, const float* x) {
  take(c, x, 1, false);
  ++counts_[c];
}

void exact_sums::subtract(std::size_t c, const float* x) {
  take(c, x, 1, true);
  --counts_[c];
}

void exact_sums::add(std::size_t c, const double* x, std::size_t stride) {
  take(c, x, stride, false);
  ++counts_[c];
}

void exact_sums::subtract(std::size_t c, const double* x, std::size_t stride) {
  take(c, x, stride, true);
  --counts_[c];
}

void exact_sums::normalise() {
  const std::size_t width = layout_->width, sums = k_ * layout_->d;
  for (std::size_t s = 0; s < sums; ++s) normalise_words(words_.data() + s * width, width);
}

void exact_sums::merge(const exact_sums& other) {
  for (std::size_t i = 0; i < words_.size(); ++i) words_[i] += other.words_[i];
  for (std::size_t c = 0; c < k_; ++c) {
    counts_[c] += other.counts_[c];
    bad_[c] = static_cast<unsigned char>(bad_[c] | other.bad_[c]);
  }
}

std::vector<std::int64_t> exact_sums::record() const {
  std::vector<std::int64_t> out(words_);
  out.insert(out.end(), counts_.begin(), counts_.end());
  out.insert(out.end(), bad_.begin(), bad_.end());
  return out;
}

bool exact_sums::merge_record(const std::int64_t* record, std::size_t size) {
  if (size != words_.size() + 2 * k_) return false;
  for (std::size_t i = 0; i < words_.size(); ++i) words_[i] += record[i];
  const std::int64_t* counts = record + words_.size();
  for (std::size_t c = 0; c < k_; ++c) {
    counts_[c] += counts[c];
    bad_[c] = static_cast<unsigned char>(bad_[c] | (counts[k_ + c] != 0));
  }
  return true;
}

void exact_sums::clear() {
  std::fill(words_.begin(), words_.end(), 0);
  std::fill(counts_.begin(), counts_.end(), 0);
  std::fill(bad_.begin(), bad_.end(), 0);
}

template <class T>
void exact_sums::mean_of(std::size_t c, T* out) {
  const std::size_t d = layout_->d, width = layout_->width;
  for (std::size_t t = 0; t < d; ++t) {
    std::int64_t* w = words(c, t);
    normalise_words(w, width);
    const int scale = 32 * layout_->base[t] - 1074;
    if (bad_[c]) {
      out[t] = std::numeric_limits<T>::quiet_NaN();
    } else if (sizeof(T) == sizeof(float)) {
      out[t] = static_cast<T>(rounded_quotient(w, width, scale, counts_[c]));
    } else {
      out[t] = static_cast<T>(rounded_quotient_double(w, width, scale, counts_[c]));
    }
  }
}

void exact_sums::mean(std::size_t c, float* out) { mean_of(c, out); }
void exact_sums::mean(std::size_t c, double* out) { mean_of(c, out); }

double exact_sums::sum_as_double(std::size_t c, std::size_t t) {
  std::int64_t* w = words(c, t);
  normalise_words(w, layout_->width);
  return rounded_quotient_double(w, layout_->width, 32 * layout_->base[t] - 1074, 1);
}

namespace {

template <class T>
T rounded_as(const std::int64_t* words, std::size_t width, int scale, long long count) {
  std::uint64_t mant;
  int power;
  bool negative;
  quotient_parts<std::numeric_limits<T>::digits, std::numeric_limits<T>::min_exponent - 1>(
      words, width, scale, count, mant, power, negative);
  const T r = std::ldexp(static_cast<T>(mant), power);
  return negative ? -r : r;
}

}  // namespace

float rounded_quotient(const std::int64_t* words, std::size_t width, int scale, long long count) {
  return rounded_as<float>(words, width, scale, count);
}

double rounded_quotient_double(const std::int64_t* words, std::size_t width, int scale, long long count) {
  return rounded_as<double>(words, width, scale, count);
}

}  // namespace quarvel
