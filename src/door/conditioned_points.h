// The front door's points made fit for single precision. Each column is moved by an offset
// (the middle of its range) and the whole table is scaled by one power of two, both in
// double, before the cast to float: an offset such as 1e8 or an epoch time then costs no
// significant bits, data near 1e-25 or 1e30 give squared distances far from underflow and
// overflow, and since a translation and a uniform scaling keep every nearest centre, the
// clustering is the data's own. Results are mapped back in double.
#ifndef QUARVEL_DOOR_CONDITIONED_POINTS_H
#define QUARVEL_DOOR_CONDITIONED_POINTS_H

#include <cstddef>
#include <functional>
#include <vector>

#include "core/exact_sums.h"
#include "core/float_rows.h"
#include "core/point_view.h"

namespace quarvel {

struct conditioned_points {
  float_rows points;           // n x d: (x - offset[j]) * 2^scale, rounded to float
  std::vector<double> offset;  // per column
  int scale = 0;               // the power of two
  exact_layout layout;         // the exact sums' words for these points
  exact_layout data_layout;  // and for the caller's doubles they were made from

  // IN rows (k x d, row-major doubles in the caller's units); OUT the same conditioned, -0
  // made +0, rounded to float.
  float_rows condition(const double* rows, std::size_t k) const;
  // IN a conditioned table (k x d); OUT row-major doubles in the caller's units.
  void restore(const float_rows& rows, double* out) const;
};

// Per column, the smallest and largest value (zeros as +0), and whether any value is NaN or
// infinite (the ranges then mean nothing). One threaded pass, by blocks of rows; ranges and
// flags merge by min, max and or, so no thread count changes them.
struct column_ranges {
  std::vector<double> lo, hi;
  bool nan = false, infinite = false;
};
column_ranges ranges_of(const point_view& view, int threads);

// The offsets (the middles of the ranges) and the power of two. Throws
// std::invalid_argument when a column's range does not fit in a double (the spread of values
// near +-1.8e308). Ranges merged from parts of a table give the whole table's conditioning.
struct conditioning {
  std::vector<double> offset;
  int scale = 0;
};
conditioning conditioning_for(const column_ranges& ranges);

// The caller has checked that every value is finite (ranges_of tells). One threaded pass
// writes the float table and gathers both exact layouts. Without condition, the offsets are 0
// and the scale 1: each value is only rounded to float.
conditioned_points condition_points(const point_view& view, int threads, bool condition = true);
// The same with given offsets and scale (those of a larger table this one is part of).
// side, when given, is a serial job of about side_work units (thread_budget.h) that reads the
// caller's values too: one thread of the team runs it while the others share the rows (on
// one thread it runs after them).
conditioned_points condition_points(const point_view& view, const conditioning& by, int threads,
                                    bool condition = true, const std::function<void()>* side = nullptr,
                                    double side_work = 0.0);

}  // namespace quarvel

#endif
