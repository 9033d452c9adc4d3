// Test entry point for the packed (value, index) keys of the Exponion and Annulus lists,
// against a plain comparator of (value, index) pairs.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "binding/test/test_routines.h"
#include "core/order_keys.h"

using namespace quarvel;

namespace {

// The plain (value, index) pair and comparator the packed keys must agree with.
struct keyed_index {
  float value;
  int index;
};

// Ascending by value, equal values by ascending index. A NaN value (only from non-finite
// data) sorts after every number, which keeps the order strict and weak so that sorting and
// searching stay inside the list.
bool keyed_less(const keyed_index& x, const keyed_index& y) {
  const bool xn = std::isnan(x.value), yn = std::isnan(y.value);
  if (xn != yn) return yn;
  if (!xn && x.value != y.value) return x.value < y.value;
  return x.index < y.index;
}

// Position of the first entry not below (value, k): as every index is below k, all entries
// whose value equals `value` come before it.
std::size_t first_not_below(const keyed_index* first, const keyed_index* last, float value,
                            int k) {
  const keyed_index key{value, k};
  return static_cast<std::size_t>(std::lower_bound(first, last, key, keyed_less) - first);
}

}  // namespace

// (values, start, cuts): values as floats, start a 0-based order of their indices to re-sort
// from. Returns the indices in the order of rekey_sorted and of keyed_less, and for every cut
// the positions first_key_not_below, first_key_not_below_near_front and first_not_below give
// in the sorted lists.
extern "C" SEXP quarvel_test_order_keys(SEXP values_sexp, SEXP start_sexp, SEXP cuts_sexp) {
  BEGIN_RCPP
  const Rcpp::NumericVector values_in(values_sexp);
  const Rcpp::IntegerVector start(start_sexp);
  const Rcpp::NumericVector cuts(cuts_sexp);
  const std::size_t n = static_cast<std::size_t>(values_in.size());
  if (static_cast<std::size_t>(start.size()) != n) Rcpp::stop("start must order every value");
  std::vector<float> values(n);
  std::vector<order_key> keys(n);
  std::vector<keyed_index> keyed(n);
  for (std::size_t i = 0; i < n; ++i) {
    values[i] = static_cast<float>(values_in[i]);
    if (start[i] < 0 || static_cast<std::size_t>(start[i]) >= n) Rcpp::stop("start out of range");
    // The value is replaced by rekey_sorted; the index is all that the start order gives.
    keys[i] = make_order_key(1.0f, start[i]);
    keyed[i] = {values[i], static_cast<int>(i)};
  }
  rekey_sorted(keys.data(), n, values.data());
  std::sort(keyed.begin(), keyed.end(), keyed_less);
  Rcpp::IntegerVector by_key(n), by_less(n);
  for (std::size_t i = 0; i < n; ++i) {
    by_key[i] = order_key_index(keys[i]);
    by_less[i] = keyed[i].index;
  }
  Rcpp::IntegerVector cut_key(cuts.size()), cut_front(cuts.size()), cut_less(cuts.size());
  const int past = static_cast<int>(n);
  for (R_xlen_t c = 0; c < cuts.size(); ++c) {
    const float v = static_cast<float>(cuts[c]);
    cut_key[c] = static_cast<int>(first_key_not_below(keys.data(), keys.data() + n, v, past));
    cut_front[c] = static_cast<int>(first_key_not_below_near_front(keys.data(), keys.data() + n, v, past));
    cut_less[c] = static_cast<int>(first_not_below(keyed.data(), keyed.data() + n, v, past));
  }
  return Rcpp::List::create(Rcpp::Named("by_key") = by_key, Rcpp::Named("by_less") = by_less,
                            Rcpp::Named("cut_key") = cut_key, Rcpp::Named("cut_front") = cut_front,
                            Rcpp::Named("cut_less") = cut_less);
  END_RCPP
}
