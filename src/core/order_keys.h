// (value, index) pairs packed into one unsigned 64-bit key whose integer order is the order
// of keyed_less (core/bounds.h): ascending value, -0 equal to +0, every NaN after every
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
  if (std::isnan(v)) return 0xFFC00000u;  // +inf maps to 0xFF800000
  if (v == 0.0f) v = 0.0f;
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// index must be non-negative.
inline order_key make_order_key(float value, int index) {
  return (static_cast<order_key>(float_order_bits(value)) << 32) | static_cast<std::uint32_t>(index);
}

inline int order_key_index(order_key key) { return static_cast<int>(key & 0xFFFFFFFFu); }

// Sorts [first, last) ascending. Insertion sort while the list is close to sorted; past a
// budget of moves (a list far out of order) the rest goes to std::sort. Keys are distinct, so
// both give the one sorted list.
inline void resort_keys(order_key* first, order_key* last) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  std::size_t budget = 4 * n + 64;
  for (std::size_t p = 1; p < n; ++p) {
    const order_key v = first[p];
    std::size_t q = p;
    while (q > 0 && first[q - 1] > v) {
      first[q] = first[q - 1];
      --q;
    }
    first[q] = v;
    const std::size_t moved = p - q;
    if (moved > budget) {
      std::sort(first, last);
      return;
    }
    budget -= moved;
  }
}

// Position of the first key not below (value, past_index): with past_index above every index
// in the list, all keys whose value equals `value` come before it.
inline std::size_t first_key_not_below(const order_key* first, const order_key* last, float value,
                                       int past_index) {
  return static_cast<std::size_t>(
      std::lower_bound(first, last, make_order_key(value, past_index)) - first);
}

}  // namespace quarvel

#endif
