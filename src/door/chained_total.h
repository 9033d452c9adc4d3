// The total sum of squares of the caller's points as R's sum(scale(x, scale = FALSE)^2) forms
// it, on threads. That is one chain, total += (x[i, t] - mean[t])^2 over every value, column
// after column, in long double (wide, as R built with long doubles sums) or double, each
// addition rounded to nearest-even, then rounded to double.
//
// The chain cannot be split as it stands, but its terms are never negative. While the running
// sum s lies in one binade [2^e, 2^(e + 1)), it is a multiple of that binade's unit
// g = 2^(e - p + 1) (p significand bits), and s + t rounds to s plus t rounded to a multiple
// of g: unless t is an odd multiple of g / 2, a tie whose rounding depends on s's last bit,
// the rounded terms do not depend on s. So a block of terms adds the integer sum of its
// rounded terms whenever the running sum stays in the binade its terms were rounded for.
// Threads estimate each block's sum in double, which foretells the binade every block
// starts in, and round each block's terms for it; then one thread walks the blocks in order
// with the true running sum, taking a block's integer where the foretold binade held from
// the block's start to its end and no term was a tie, and adding the block's terms one by
// one as the chain does everywhere else (the first block, a block in which s crosses into
// the next binade, ties, non-finite terms). Same bits on any number of threads.
#ifndef QUARVEL_DOOR_CHAINED_TOTAL_H
#define QUARVEL_DOOR_CHAINED_TOTAL_H

#include "door/nearest_sums.h"

namespace quarvel {

// IN mean: the d column means the chain subtracts (colMeans, as R forms them).
double chained_total(const column_view& points, const double* mean, bool wide, int threads);

// The chain's own sum before its rounding to double; Acc is double or long double.
template <typename Acc>
Acc chained_sum(const column_view& points, const double* mean, int threads);

}  // namespace quarvel

#endif
