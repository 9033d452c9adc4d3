// The float filter and the exact decision of a run in exact arithmetic (core/exact_door.h).
#ifndef QUARVEL_CORE_EXACT_SCREEN_H
#define QUARVEL_CORE_EXACT_SCREEN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/exact_door.h"
#include "core/float_rows.h"
#include "core/float_slack.h"
#include "kernels/centroid_blocks.h"

namespace quarvel {

// The float filter for a step that marks nothing of its own (tolva, Ball): per point
// an upper bound u on its float distance to the step's centre a and a lower bound l on its
// distance to every other, loosened by the centres' moves as Hamerly's are (rounded outward,
// core/float_slack.h). A point whose l clears slack.widen(u) is settled without a distance;
// the others are measured against every centre (Lloyd's blocked squares), their bounds made
// tight, and marked in unsure unless l then clears widen(u). Adds what it measures to count.
class unsure_guard {
 public:
  // IN labels (the step's), shift (each centre's move since the last pass; ignored on the
  // first, which measures every point); INOUT unsure.
  void pass(const float_rows& points, const float_rows& centroids, const labels_t& labels,
            const std::vector<float>& shift, const float_slack& slack, bool first, unsigned char* unsure,
            distance_counter& count, int threads);

 private:
  std::vector<float> upper_, lower_;
  labels_t seen_;
  centroid_blocks blocks_;
  std::size_t last_measured_ = 0;  // points the last pass measured
};

// The points marked in unsure (n flags), in order, their marks cleared.
std::vector<std::uint32_t> take_marks(unsigned char* unsure, std::size_t n);

// Every point of marked decided again: the centroids whose float distance does not clear
// slack.widen of the nearest are compared on the caller's doubles (exact_points::data)
// against the double centres (k x d, row-major), exactly, the lowest index winning a tie.
// OUT labels[i] of those points. Returns how many were decided. threads: as for
// threads_for_work.
long long decide_marked(const float_rows& points, const float_rows& centroids, const float_slack& slack,
                        const exact_points& exact, const std::vector<double>& centres,
                        const std::vector<std::uint32_t>& marked, int* labels, int threads);
// The same for the points marked in unsure, their marks cleared.
long long decide_unsure(const float_rows& points, const float_rows& centroids, const float_slack& slack,
                        const exact_points& exact, const std::vector<double>& centres, unsigned char* unsure,
                        int* labels, int threads);

}  // namespace quarvel

#endif
