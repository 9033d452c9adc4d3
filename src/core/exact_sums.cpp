#include "core/exact_sums.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/parallel.h"

namespace quarvel {

namespace {

// A float's integer significand and the position of its lowest bit, p in [0, 253]: the value
// is m * 2^(p - 149). Returns false for +-0 and for Inf and NaN (flagged by the caller).
inline bool split_float(float f, std::int64_t& m, int& p, bool& negative, bool& finite) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const std::uint32_t e = (bits >> 23) & 0xffu, frac = bits & 0x7fffffu;
  negative = (bits >> 31) != 0;
  finite = e != 0xffu;
  if (!finite) return false;
  if (e == 0) {
    if (frac == 0) return false;
    m = static_cast<std::int64_t>(frac);
    p = 0;
  } else {
    m = static_cast<std::int64_t>(frac | 0x800000u);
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

}  // namespace

exact_layout exact_layout::of(const float_rows& points, int threads) {
  exact_layout out;
  const std::size_t n = points.rows(), d = points.cols();
  out.d = d;
  std::vector<int> lo(d, 253), hi(d, 0);
  const thread_team team = threads_for_work(threads, static_cast<double>(n) * static_cast<double>(d) / 8.0);
  const int t_count = team_size(team);
  std::vector<int> lo_t(static_cast<std::size_t>(t_count) * d, 253), hi_t(static_cast<std::size_t>(t_count) * d, 0);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (int t = 0; t < t_count; ++t) {
    int* l = lo_t.data() + static_cast<std::size_t>(t) * d;
    int* h = hi_t.data() + static_cast<std::size_t>(t) * d;
    const std::size_t from = n * static_cast<std::size_t>(t) / static_cast<std::size_t>(t_count);
    const std::size_t to = n * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(t_count);
    for (std::size_t i = from; i < to; ++i) {
      const float* x = points.row(i);
      for (std::size_t j = 0; j < d; ++j) {
        std::int64_t m;
        int p;
        bool negative, finite;
        if (!split_float(x[j], m, p, negative, finite)) continue;
        l[j] = std::min(l[j], p);
        h[j] = std::max(h[j], p);
      }
    }
  }
  for (int t = 0; t < t_count; ++t)
    for (std::size_t j = 0; j < d; ++j) {
      lo[j] = std::min(lo[j], lo_t[static_cast<std::size_t>(t) * d + j]);
      hi[j] = std::max(hi[j], hi_t[static_cast<std::size_t>(t) * d + j]);
    }
  out.base.resize(d);
  std::size_t width = 1;
  for (std::size_t j = 0; j < d; ++j) {
    if (lo[j] > hi[j]) lo[j] = hi[j];  // a column of zeros
    out.base[j] = lo[j] >> 5;
    // The float spills into the next word; the carries of 2^31 terms need one more.
    const int top = (hi[j] >> 5) + 2;
    width = std::max(width, static_cast<std::size_t>(top - out.base[j] + 1));
  }
  out.width = width;
  return out;
}

exact_sums::exact_sums(const exact_layout& layout, std::size_t k)
    : layout_(&layout),
      k_(k),
      words_(k * layout.d * layout.width, 0),
      counts_(k, 0),
      bad_(k, 0) {}

void exact_sums::take(std::size_t c, const float* x, bool subtract) {
  const std::size_t d = layout_->d, width = layout_->width;
  std::int64_t* w = words(c, 0);
  for (std::size_t t = 0; t < d; ++t, w += width) {
    std::int64_t m;
    int p;
    bool negative, finite;
    if (!split_float(x[t], m, p, negative, finite)) {
      if (!finite) bad_[c] = 1;
      continue;
    }
    const int slot = (p >> 5) - layout_->base[t];
    if (slot < 0 || static_cast<std::size_t>(slot) + 2 >= width) {
      bad_[c] = 1;  // outside the table the layout was made from
      continue;
    }
    std::int64_t v = m << (p & 31);
    if (negative != subtract) v = -v;
    const std::int64_t high = v >> 32;
    w[slot] += v - static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32);
    w[slot + 1] += high;
  }
}

void exact_sums::add(std::size_t c, const float* x) {
  take(c, x, false);
  ++counts_[c];
}

void exact_sums::subtract(std::size_t c, const float* x) {
  take(c, x, true);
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

void exact_sums::mean(std::size_t c, float* out) {
  const std::size_t d = layout_->d, width = layout_->width;
  for (std::size_t t = 0; t < d; ++t) {
    std::int64_t* w = words(c, t);
    normalise_words(w, width);
    out[t] = bad_[c] ? std::numeric_limits<float>::quiet_NaN()
                     : rounded_quotient(w, width, 32 * layout_->base[t] - 149, counts_[c]);
  }
}

double exact_sums::sum_as_double(std::size_t c, std::size_t t) {
  std::int64_t* w = words(c, t);
  normalise_words(w, layout_->width);
  // Divided by 1 into a float would lose bits; a sum is exact in double when it has at most
  // 53 significant bits, which is all a test of small sums asks.
  double v = 0.0;
  for (std::size_t i = layout_->width; i-- > 0;)
    v += std::ldexp(static_cast<double>(w[i]), 32 * (static_cast<int>(i) + layout_->base[t]) - 149);
  return v;
}

float rounded_quotient(const std::int64_t* words, std::size_t width, int scale, long long count) {
  // The magnitude, in words of [0, 2^32) but the top one, and its sign.
  std::vector<std::int64_t> mag(words, words + width);
  bool negative = mag[width - 1] < 0;
  if (negative) {
    for (std::int64_t& w : mag) w = -w;
    normalise_words(mag.data(), width);
  }
  std::size_t top = width;
  while (top > 0 && mag[top - 1] == 0) --top;
  if (top == 0) return 0.0f;
  const std::size_t hi = top - 1;
  // T holds words hi, hi - 1, hi - 2 (those below 0 are zero); its lowest bit stands for
  // 2^(32 (hi - 2) + scale).
  unsigned __int128 T = 0;
  for (int j = static_cast<int>(hi); j >= static_cast<int>(hi) - 2; --j) {
    T <<= 32;
    if (j >= 0) T += static_cast<unsigned __int128>(static_cast<std::uint64_t>(mag[static_cast<std::size_t>(j)]));
  }
  bool sticky = false;
  for (int j = 0; j + 2 < static_cast<int>(hi); ++j) sticky = sticky || mag[static_cast<std::size_t>(j)] != 0;
  const unsigned __int128 divisor = static_cast<unsigned __int128>(static_cast<std::uint64_t>(count));
  const unsigned __int128 q = T / divisor;
  sticky = sticky || (T % divisor) != 0;
  const int e2 = 32 * (static_cast<int>(hi) - 2) + scale;
  const int nb = leading_bits(q);
  const int lead = nb - 1 + e2;
  // 24 significant bits, fewer where the result is subnormal (nothing below 2^-149).
  const int keep = lead >= -126 ? 24 : lead + 150;
  const int shift = nb - keep;  // > 0: q has at least 33 bits
  std::uint64_t mant;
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
  const float r = std::ldexp(static_cast<float>(mant), e2 + shift);
  return negative ? -r : r;
}

}  // namespace quarvel
