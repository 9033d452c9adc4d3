// What a run takes besides the points and the starting centroids, and what it gives back.
// Shared by the engine's callers and by the drivers, which see nothing of R.
#ifndef QUARVEL_CORE_RUN_H
#define QUARVEL_CORE_RUN_H

#include <cstddef>
#include <string>
#include <vector>

#include "core/float_rows.h"

namespace quarvel {

// Where the run stands after an iteration: its number (from 1), the root mean square shift
// of the centroids in it, and the distances evaluated so far.
struct iteration_report {
  int iteration;
  float shift;
  distance_counter distances;
};

// Called on the calling thread between iterations, never from inside a pass. Returning
// false stops the run at that point; the result then says stopped.
class run_observer {
 public:
  virtual ~run_observer() = default;
  virtual bool proceed(const iteration_report& report) = 0;
};

// What becomes of a centroid whose cluster has lost every point.
enum class empty_cluster_rule {
  to_origin,   // the mean of nothing: every coordinate 0
  keep_place,  // stays where it was, so no centre is made up
};

struct run_options {
  double tol = 0.0;  // converged when the rms shift, in float, is at most tol
  int max_iter = 100;
  int threads = 1;
  run_observer* observer = nullptr;
  empty_cluster_rule empty_clusters = empty_cluster_rule::to_origin;
  // The run's mode: every algorithm ends on Lloyd's labels, iterations and centroid bits
  // from the same start: pruning leaves room for rounding (core/float_slack.h) and ties go to
  // the lower index. The extra distances near ties are counted.
  bool certified = false;
  // The algorithms' bound rules: those of the published papers (Hamerly 2010, Elkan 2003,
  // Newling & Fleuret 2016) in place of the routines' own. Not a mode of its own: the entries
  // set it to certified; only the tests set it apart.
  bool published = false;
  // The slack's margin (core/float_slack.h) of a run in exact arithmetic on the caller's
  // doubles, set by its loop (engine/exact_run.h) from the conditioned start.
  float exact_margin = 0.0f;

  // The keep table for divide_by_counts under this rule: the centroids in force, or none.
  const float_rows* keep_table(const float_rows& centroids) const {
    return empty_clusters == empty_cluster_rule::keep_place ? &centroids : nullptr;
  }

  // The observer's answer after an iteration; a run without one always proceeds.
  bool proceed(int iteration, float shift, distance_counter distances) const {
    return observer == nullptr || observer->proceed(iteration_report{iteration, shift, distances});
  }
};

struct run_result {
  float_rows centroids;  // k x d: the centroids in force (defined/defined_run.h: by the routine's rule)
  labels_t labels;       // per point, 0-based
  int iterations = 0;
  distance_counter distance_count = 0;
  bool converged = false;  // met tol before max_iter ran out
  bool stopped = false;    // the observer asked the run to stop
  // Per cluster, 1 when it had no member after some assignment pass (it may have won points
  // back since); empty when the run made no update.
  std::vector<unsigned char> emptied;
  // A run on exact_points: the centres in the data's units (k x d, row-major), how many point
  // decisions the float filter left to the exact comparison, and its passes and updates.
  std::vector<double> exact_centroids;
  long long refined = 0;
  int passes = 0, updates = 0;
  // What ran, where the algorithm may change between passes ("auto: lloyd 3, hamerly 45");
  // empty for a run of one algorithm.
  std::string algorithm;
};

// Marks the clusters with no member in this pass's counts.
inline void note_empty_clusters(const std::vector<int>& counts,
                                std::vector<unsigned char>& emptied) {
  emptied.resize(counts.size(), 0);
  for (std::size_t c = 0; c < counts.size(); ++c)
    if (counts[c] <= 0) emptied[c] = 1;
}

}  // namespace quarvel

#endif
