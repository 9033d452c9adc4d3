/*
 * Runs the ring variant of Ball k-means from seeding to result for the tests. It checks the shape,
 * seeds the centroids, builds a ball_run that owns them and hands it with a ring_pass to the
 * run_ball_loop template. That loop calls back into the convergence test after each centroid
 * update, and into the statistics printer once at the end if asked.
 */
#include "binding/test/ball_loop.h"

#include <ostream>

#include "ball/ball_ring.h"
#include "core/console.h"
#include "core/steps.h"
#include "seeding/ball_seeding.h"

namespace quarvel {

bool check_convergence(const point_matrix& new_centroids, const point_matrix& old_centroids,
                       float tolerance, std::vector<float>& scratch) {
  if (new_centroids.rows() != old_centroids.rows() || new_centroids.cols() != old_centroids.cols())
    return false;
  // The loop passes the same vector each time, so after the first iteration this normally
  // allocates nothing.
  scratch.resize(static_cast<std::size_t>(new_centroids.rows()));
  for (Eigen::Index c = 0; c < new_centroids.rows(); ++c)
    scratch[static_cast<std::size_t>(c)] = row_distance(new_centroids, c, old_centroids, c);
  // Row shifts of 3 and 4 give sqrt((9 + 16) / 2), about 3.54, which converges at a tolerance of 4
  // but not at 3.
  return converged(rms_shift(scratch), tolerance);
}

void print_ball_statistics(const ball_run& run, const char* header, std::clock_t start, std::clock_t end) {
  // Time per round in the clock's own ticks, as (ticks / 1000) * 1000 / iterations; with no
  // iteration this divides by zero and prints inf or nan.
  const double per_round =
      (static_cast<double>(end - start) / 1000.0) * 1000.0 / static_cast<double>(run.iteration);
  console() << header << std::endl;
  console() << "k                :                  ||" << run.k << std::endl;
  console() << "iterations       :                  ||" << run.iteration << std::endl;
  console() << "The number of calculating distance: ||" << run.distance_count << std::endl;
  console() << "The number of neighbors:            ||" << run.neighbor_count << std::endl;
  console() << "Time per round:                     ||" << per_round << std::endl;
}

namespace {

// Seeding and the first assignment, from the point matrix.
ball_run start_run(const point_matrix& points, int k, const std::string& init,
                   int seeding_option, const uniform_source& uniform) {
  // Must come first, since k sizes the seed matrix on the next line.
  check_ball_run_shape(static_cast<std::size_t>(points.rows()), k);
  point_matrix seeds(k, points.cols());
  init_ball_centroids(points, seeds, k, seeding_option, init, uniform);
  return ball_run(points, std::move(seeds));
}

}  // namespace

output_data ball_k_means_Ring(const point_matrix& points, bool print, int k, double tol,
                              int max_iter, std::string init, int seeding_option,
                              const uniform_source& uniform) {
  ball_run run = start_run(points, k, init, seeding_option, uniform);
  // Counts the first assignment, which is already done when the run is constructed. The cast
  // precedes the product so that it is formed in distance_counter.
  run.distance_count = static_cast<distance_counter>(run.n) * run.k;
  ring_pass pass(run);
  return run_ball_loop(run, max_iter, static_cast<float>(tol), true, print,
                       "ball-k-means with dividing ring:", pass);
}

}  // namespace quarvel
