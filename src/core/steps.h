// Steps shared by the point-vector drivers: the update of the centroids to the means of
// their members, centroid movements, the convergence test, the centroid-pair half distances
// and the largest movements. Each driver calls these in the order its algorithm dictates.
#ifndef QUARVEL_CORE_STEPS_H
#define QUARVEL_CORE_STEPS_H

#include <cstddef>
#include <vector>

#include "kernels/centroid_blocks.h"
#include "core/float_rows.h"

namespace quarvel {

// Adds every point's coordinates, in point order, to the row of its label.
// IN points, labels; INOUT sums (cleared by the caller).
void accumulate_sums(const float_rows& points, const labels_t& labels, float_rows& sums);

// OUT counts[c] := entry 0 of the statistics row c (a float count) truncated to an integer.
void counts_from_stats(const float_rows& stats, std::vector<int>& counts);

// Sums into means: a row with a positive count is divided by it, coordinate by coordinate.
// An empty cluster keeps its all-zero row, so its centroid moves to the origin, unless keep
// is given: then it takes row c of keep (the centroid it had), and no centre is made up.
// INOUT sums; IN counts, keep (k x d or null).
void divide_by_counts(float_rows& sums, const std::vector<int>& counts,
                      const float_rows* keep = nullptr);

// OUT shift[c] := distance between row c of after and row c of before. Counts nothing.
void centroid_shifts(const float_rows& after, const float_rows& before, std::vector<float>& shift);

// The same as movements of the bound-based drivers, which count them: adds k to count.
void centroid_movements(const float_rows& after, const float_rows& before, std::vector<float>& m,
                        distance_counter& count);

// Square root of the mean squared shift, all in float.
float rms_shift(const std::vector<float>& shift);

// The convergence test: converged when tol_f >= rms (a NaN never converges).
bool converged(float rms, float tol_f);

// For every pair i < j in order: h = 0.5 * distance; half_dist[i][j] = half_dist[j][i] = h,
// diagonal = largest float; gap[c] := the smallest h of cluster c (largest float if none).
// Adds k(k-1)/2 to count. IN centroids; OUT half_dist (k x k), gap (k); INOUT count.
// The distances of a row are taken eight at a time from a blocked copy of the centroids
// (kernels/centroid_blocks.h), with the bits of distance(); scratch is reloaded from
// centroids, so a driver that calls this every iteration keeps one and passes it, and nothing
// is allocated in its loop. threads: rows of pairs shared among threads (for_each_centroid_pair),
// with the same tables and count.
void centroid_half_distances(const float_rows& centroids, float_rows& half_dist,
                             std::vector<float>& gap, distance_counter& count,
                             centroid_blocks& scratch, int threads = 1);

// Largest and second-largest movement and the first cluster reaching the largest.
struct largest_movements {
  float max1 = 0.0f;
  float max2 = 0.0f;
  int r = 0;
};
largest_movements find_largest_movements(const std::vector<float>& m);

}  // namespace quarvel

#endif
