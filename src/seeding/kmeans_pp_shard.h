// k-means++ over a table split into shards (engine/shard_run.h). Each shard keeps its
// points' squared distances to the nearest centre chosen so far; the running sum that
// decides each draw is one chain in the stacked order, continued from the end of the shard
// before, so the draws pick the rows kmeans_pp_rows (seeding/kmeans_pp.h) picks on the
// stacked table from the same uniform values.
#ifndef QUARVEL_SEEDING_KMEANS_PP_SHARD_H
#define QUARVEL_SEEDING_KMEANS_PP_SHARD_H

#include <cstddef>
#include <vector>

#include "core/float_rows.h"

namespace quarvel {

class kmeans_pp_shard {
 public:
  // The points are referenced: they outlive the seeding.
  explicit kmeans_pp_shard(const float_rows& points) : points_(points), nearest_(points.rows()), running_(points.rows()) {}

  // IN centre (d floats, a row of the stacked table): the distances updated for one more
  // centre, the first when first.
  void add_centre(const float* centre, bool first, int threads);
  // The running sums continued from `from` (the chain's value at the end of the shards
  // before); returns its value at the end of this shard.
  double chain(double from);
  // The last point of positive weight, or -1.
  long long last_positive() const { return last_positive_; }
  // The first point whose running sum exceeds target, or -1 when none does.
  long long pick(double target) const;

 private:
  const float_rows& points_;
  std::vector<double> nearest_, running_;
  long long last_positive_ = -1;
};

}  // namespace quarvel

#endif
