// (value, index) pairs packed into one unsigned 64-bit key whose integer order is the order
// of the plain comparator: ascending value, -0 equal to +0, every NaN after every
// number, equal values by ascending index. Plain integer compares make the per-iteration
// sorts of the Exponion lists cheap, and a list that was sorted last iteration is re-sorted
// from its old order, which the small movements of the centroids barely disturb.
#ifndef QUARVEL_CORE_ORDER_KEYS_H
#define QUARVEL_CORE_ORDER_KEYS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarvel {

using order_key = std::uint64_t;

// The usual monotone map of float bits to unsigned (negatives flipped whole, the sign bit
// set on the rest), after -0 is made +0; a NaN of either sign maps above +inf.
inline std::uint32_t float_order_bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  const std::uint32_t magnitude = b & 0x7FFFFFFFu;
  if (magnitude == 0) b = 0;
  const std::uint32_t flip = static_cast<std::uint32_t>(static_cast<std::int32_t>(b) >> 31) | 0x80000000u;
  // +inf maps to 0xFF800000.
  return magnitude > 0x7F800000u ? 0xFFC00000u : b ^ flip;
}

// index must be non-negative.
inline order_key make_order_key(float value, int index) {
  return (static_cast<order_key>(float_order_bits(value)) << 32) | static_cast<std::uint32_t>(index);
}

inline int order_key_index(order_key key) { return static_cast<int>(key & 0xFFFFFFFFu); }

// Gives every key of the list the value of its index in `values` and sorts the list again,
// starting from its present order: insertion sort while the list stays close to sorted, and
// past a budget of moves (a list far out of order) std::sort. Keys are distinct, so both
// give the one sorted list. Returns whether it came to std::sort; with `messy` (a list that
// came to it last time) it goes there at once, without the moves that would come first,
// unless the keys are out of step in few places.
inline bool rekey_sorted(order_key* keys, std::size_t n, const float* values, bool messy = false) {
  if (n == 0) return false;
  if (messy) {
    // Unless the list has settled since (few keys out of step), as centroids do.
    std::size_t descents = 0;
    for (std::size_t r = 0; r < n; ++r) {
      const int i = order_key_index(keys[r]);
      keys[r] = make_order_key(values[i], i);
      descents += r > 0 && keys[r - 1] > keys[r] ? 1 : 0;
    }
    if (descents * 16 >= n) {
      std::sort(keys, keys + n);
      return true;
    }
  }
  std::size_t budget = 4 * n + 64;
  // The largest key so far stays in a register: a list still in order is one pass.
  order_key top = keys[0] = make_order_key(values[order_key_index(keys[0])], order_key_index(keys[0]));
  for (std::size_t p = 1; p < n; ++p) {
    const int j = order_key_index(keys[p]);
    const order_key v = make_order_key(values[j], j);
    if (!(v < top)) {
      keys[p] = top = v;
      continue;
    }
    std::size_t q = p;
    while (q > 0 && keys[q - 1] > v) {
      keys[q] = keys[q - 1];
      --q;
    }
    keys[q] = v;
    const std::size_t moved = p - q;
    if (moved > budget) {
      for (std::size_t r = p + 1; r < n; ++r) {
        const int i = order_key_index(keys[r]);
        keys[r] = make_order_key(values[i], i);
      }
      std::sort(keys, keys + n);
      return true;
    }
    budget -= moved;
  }
  return false;
}

// Position in [first, first + width) of the first key not below key (first + width if none),
// halving without a branch on the comparisons, which would mispredict half of the time.
inline std::size_t keys_below(const order_key* first, std::size_t width, order_key key) {
  if (width == 0) return 0;
  const order_key* base = first;
  while (width > 1) {
    const std::size_t half = width / 2;
    base = base[half] < key ? base + half : base;
    width -= half;
  }
  return static_cast<std::size_t>(base - first) + (*base < key ? 1 : 0);
}

// Position of the first key not below (value, past_index): with past_index above every index
// in the list, all keys whose value equals `value` come before it.
inline std::size_t first_key_not_below(const order_key* first, const order_key* last, float value,
                                       int past_index) {
  return keys_below(first, static_cast<std::size_t>(last - first), make_order_key(value, past_index));
}

// The same for a cut that usually falls close to the front of the list: the head is counted
// without a branch, and past it the cut is bracketed by doubling steps before the halving.
inline std::size_t first_key_not_below_near_front(const order_key* first, const order_key* last,
                                                  float value, int past_index) {
  const order_key key = make_order_key(value, past_index);
  const std::size_t n = static_cast<std::size_t>(last - first);
  constexpr std::size_t head = 16;
  const std::size_t counted = n < head ? n : head;
  std::size_t below = 0;
  for (std::size_t p = 0; p < counted; ++p) below += first[p] < key ? 1 : 0;
  if (below < head) return below;
  std::size_t lo = head, step = head;
  while (lo + step < n && first[lo + step - 1] < key) {
    lo += step;
    step += step;
  }
  return lo + keys_below(first + lo, (lo + step < n ? lo + step : n) - lo, key);
}

// A sorted list read through a summary: the value bits (upper half) of the last key of every
// full segment of summary_stride keys. Counting the segments that lie wholly below a key
// reads the summary, a sixteenth of the list, and one segment of the list itself, where a
// halving search over the list would wait on a dozen of its cache lines one after another.
constexpr std::size_t summary_stride = 16;

inline std::size_t summary_size(std::size_t n) { return n / summary_stride; }

inline void summarize_keys(const order_key* keys, std::size_t n, std::uint32_t* summary) {
  for (std::size_t s = 0; s < summary_size(n); ++s)
    summary[s] = static_cast<std::uint32_t>(keys[(s + 1) * summary_stride - 1] >> 32);
}

// first_key_not_below_near_front with the summary of the list: the head is counted first, as
// there, and the last key looked at; past them, the segments below the cut, then the keys of
// the next segment. With
// past_index above every index, a key is below (value, past_index) exactly when its value
// bits do not exceed those of value.
inline std::size_t first_key_not_below_summarized(const order_key* first, std::size_t n,
                                                  const std::uint32_t* summary, float value,
                                                  int past_index) {
  const order_key key = make_order_key(value, past_index);
  const std::size_t counted = n < summary_stride ? n : summary_stride;
  // A wide cut often takes the whole list: its last key, read beside the head, settles that.
  const bool all = n > 0 && first[n - 1] < key;
  std::size_t below = 0;
  for (std::size_t p = 0; p < counted; ++p) below += first[p] < key ? 1 : 0;
  if (below < summary_stride) return below;
  if (all) return n;
  const std::uint32_t bits = float_order_bits(value);
  std::size_t segments = 0;
  for (std::size_t s = 0; s < summary_size(n); ++s) segments += summary[s] <= bits ? 1 : 0;
  const std::size_t from = segments * summary_stride;
  const std::size_t to = n - from < summary_stride ? n : from + summary_stride;
  std::size_t more = 0;
  for (std::size_t p = from; p < to; ++p) more += first[p] < key ? 1 : 0;
  return from + more;
}

}  // namespace quarvel

#endif
