// Ball k-means with dividing rings.
#ifndef QUARVEL_BALL_RING_H
#define QUARVEL_BALL_RING_H

#include <memory>
#include <vector>

#include "ball/ball_run.h"
#include "ball/ball_types.h"
#include "core/iteration_step.h"
#include "core/run.h"

namespace quarvel {

// The pass over one cluster's members: each is placed in the ring of neighbours it can
// reach and measured against those alone. One per thread, with the thread's cluster_scratch;
// the scratch of both is allocated once for the run.
class ring_pass {
 public:
  explicit ring_pass(ball_run& run) : run_(&run), rings(run.k) {
    ring_bounds.reserve(run.k);
    breaks.reserve(run.k);
    piece_ring.reserve(run.k + 1);
  }

  void operator()(std::uint32_t i, cluster_scratch& w);

 private:
  ball_run* run_;
  // Per processed cluster, rebuilt from scratch each time.
  std::vector<float> ring_bounds;
  index_lists rings;
  std::vector<int> ring_choice;
  std::vector<float> breaks;
  std::vector<int> piece_ring;
  index_lists ring_places;  // published: each ring point's place in the member list
  std::vector<float> ring_dists;
};

// The engine's Ball k-means step, from the loop's points and starting centroids.
std::unique_ptr<assignment_step> make_ball_step(loop_state& s);

// The update of the defined routine (defined/defined_run.h), in place of the loop's: the
// means of the clusters the last pass changed, their members summed in list order. OUT
// s.new_centroids, s.counts; step is one make_ball_step made for s.
void ball_defined_update(assignment_step& step, loop_state& s);

}  // namespace quarvel

#endif
