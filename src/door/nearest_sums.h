// The front door's double-precision passes over the caller's points: the nearest centre of
// every point (predict) and the sums of squares of a fit. They read the points in place,
// one pointer per coordinate column (R's column-major doubles), and copy nothing of them.
#ifndef QUARVEL_DOOR_NEAREST_SUMS_H
#define QUARVEL_DOOR_NEAREST_SUMS_H

#include <cfloat>
#include <cstddef>
#include <limits>
#include <vector>

namespace quarvel {

// n points of d coordinates: coordinate t of point i is columns[t][i].
struct column_view {
  std::vector<const double*> columns;
  std::size_t n = 0;
  std::size_t d() const { return columns.size(); }
};

// R's conversion of its long-double (or double) sum to a double in sum(): beyond the double
// range is infinite.
template <typename Acc>
double sum_to_double(Acc s) {
  if (s > static_cast<Acc>(DBL_MAX)) return std::numeric_limits<double>::infinity();
  if (s < -static_cast<Acc>(DBL_MAX)) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(s);
}

// For every point, the 0-based index of the nearest of k centres (row-major, k x d), by the
// squared distance summed over the coordinates in order in double, one rounding per
// operation: 0 + (x_0 - c_0)^2 + (x_1 - c_1)^2 + ... Only a strictly smaller distance wins,
// from +Inf, so ties go to the lower index, and a point whose every distance is NaN or +Inf
// gets 0 unless it is finite: a finite point whose every distance overflows is searched
// again by the expanded form |c|^2 - 2 x.c, scaled by a power of two, so it still gets its
// nearest centre. A point with a NaN or infinite coordinate gets -1. Points go to threads in fixed
// blocks; each result depends on its point only, so the thread count changes nothing.
// With first_centre, every point with no distance below +Inf gets 0 instead (the cpp_*
// routines' cluster, the plain scan's). OUT labels (n entries).
enum class open_points { searched, first_centre };
void nearest_centres_double(const column_view& points, const double* centres, std::size_t k,
                            int* labels, int threads, open_points open = open_points::searched);

// The sums of squares of a clustering, accumulated as R's rowSums() and sum() accumulate
// (in `long double` when wide is true, as R built with long doubles does), in the same
// order, so that they agree with the R formulas bit for bit:
//   withinss[c] = sum over the points of c, in point order, of the point's squared distance
//                 to centre c (summed over its coordinates in order);
//   totss       = sum over every coordinate, column after column, of (x - colmean)^2.
// labels are 1-based cluster numbers in 1..k. OUT withinss (k), size (k). With threads, the
// clusters are shared among them and the total is formed by door/chained_total.h; every sum
// keeps its order, so the thread count changes no bit.
// With known_totss, totss is taken from there (door/chained_total.h, of the same points and
// wide, made earlier) and not summed again.
void fit_sums(const column_view& points, const double* centres, std::size_t k, const int* labels,
              bool wide, double* withinss, int* size, double& totss, int threads = 1,
              const double* known_totss = nullptr);

// colMeans(x) as R forms it (each column summed in order in long double when wide, else
// double, then divided by n), on the calling thread. Allocates nothing, so it can run as a
// side job of a region. OUT mean (d).
void column_means(const column_view& points, bool wide, double* mean);

// The mean of every cluster's points, in double: per cluster and coordinate, the points'
// values added in point order from 0, then divided by the cluster's size, which is the
// order and rounding of stats::kmeans's Lloyd step. labels are 1-based in 1..k. A cluster
// with no points keeps its row of `means` as given. Threads share the coordinates, so the
// thread count changes no bit. IN/OUT means (k x d, row-major).
void cluster_means(const column_view& points, const int* labels, std::size_t k, double* means,
                   int threads = 1);

// One pass over `count` doubles: whether any is NaN, whether any is infinite, and the
// largest magnitude among the finite ones (0 when there are none).
struct value_scan {
  bool nan = false;
  bool infinite = false;
  double max_abs = 0.0;
};
value_scan scan_values(const double* values, std::size_t count, int threads);

}  // namespace quarvel

#endif
