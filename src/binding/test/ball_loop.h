// Ball k-means as first written, for the test suite alone: its own loop on one thread over
// the run's parts (ball/ball_run.h) under the clock, with the statistics it printed. The
// product runs Ball through the engine's loop (ball/ball_ring.cpp).
#ifndef QUARVEL_BINDING_TEST_BALL_LOOP_H
#define QUARVEL_BINDING_TEST_BALL_LOOP_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "ball/ball_routines.h"
#include "ball/ball_run.h"
#include "ball/ball_types.h"
#include "core/uniform_source.h"

namespace quarvel {

// The result of a run of this loop.
struct output_data {
  std::uint32_t iterations = 0;
  std::uint64_t distance_count = 0;
  point_matrix centroids;
  ball_labels labels;  // the run's own labels at the end
  bool converged = false;
};

// Converged when tolerance >= the root mean square of the row shifts (Lloyd's measure), with
// a scratch vector the caller keeps; never for different shapes or no rows (NaN).
bool check_convergence(const point_matrix& new_centroids, const point_matrix& old_centroids,
                       float tolerance, std::vector<float>& scratch);

// The six statistics lines, headed by the header line.
void print_ball_statistics(const ball_run& run, const char* header, std::clock_t start, std::clock_t end);

// The loop on one thread, under the clock; pass(i, scratch) is called for every cluster in
// every completed iteration. A limit of 0 or less runs no iteration. Prints the statistics
// under header when asked, and returns the iteration count, the distance count and the
// final centroids (the means of the last update).
template <typename Pass>
output_data run_ball_loop(ball_run& run, int max_iter, float tol, bool count_center_dists, bool print,
                          const char* header, Pass&& pass) {
  output_data out;
  const std::clock_t start = std::clock();
  if (max_iter > 0) {
    std::vector<float> shifts;
    run.prev_changed = run.changed;
    for (;;) {
      run.begin(run.iteration + 1);
      run.update();
      if (check_convergence(run.new_centroids, run.centroids, tol, shifts)) {
        out.converged = true;
        break;
      }
      run.advance(count_center_dists);
      run.pass_clusters(thread_team(), [&](std::uint32_t i, int t) { pass(i, run.scratch(t)); });
      if (run.iteration == static_cast<std::uint32_t>(max_iter)) break;
      run.finish();
    }
  }
  const std::clock_t end = std::clock();
  if (print) print_ball_statistics(run, header, start, end);
  out.iterations = run.iteration;
  out.distance_count = run.distance_count;
  out.centroids = run.new_centroids;
  out.labels = run.labels;
  return out;
}

// Seeds with init_ball_centroids (init: "random", "sequential" or a Ball centroid file) and
// iterates until tol (as a float) reaches the root mean square centroid shift or max_iter
// iterations have run (0 or less: none). The centroids returned are the means of the last
// iteration; with no iteration they are all zero, not the seeds. Counts n * k for the first
// assignment, k * k per completed iteration, one per member of each recomputed cluster and
// (j + 2) per point measured in ring j. With print set, writes the run's statistics.
output_data ball_k_means_Ring(const point_matrix& points, bool print, int k, double tol,
                              int max_iter, std::string init, int seeding_option,
                              const uniform_source& uniform);


}  // namespace quarvel

#endif
