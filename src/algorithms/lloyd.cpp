// Lloyd k-means: move every centroid to the mean of its members, then reassign every point
// by brute force. No pruning; the baseline the accelerated drivers are measured against.
#include "core/assign.h"
#include "core/member_sums.h"
#include "core/memory_guard.h"
#include "core/steps.h"
#include "engine/drivers.h"

namespace quarvel {

namespace {

void check_lloyd(const char* title, std::size_t n, int k, std::size_t d) {
  // The tables below, plus the points already read and the centroid matrix and cluster
  // vector R will receive.
  check_memory_request(title, n, k, d,
                       {table_of<float>(n, d), table_of<float>(k, d), table_of<float>(k, d),
                        table_of<float>(k, 2), table_of<int>(n), table_of<int>(k),
                        table_of<float>(k), table_of<double>(k, d), table_of<int>(n)});
}

run_result run_lloyd(const char*, const point_view& view, const float_rows& seeds,
                     const run_options& options) {
  const float_rows points = rows_from_view(view);
  const std::size_t n = points.rows(), d = points.cols(), k = seeds.rows();
  const float tol_f = static_cast<float>(options.tol);
  const int max_iter = options.max_iter;

  run_result out;
  float_rows centroids = seeds, new_centroids(k, d), stats(k, 2);
  labels_t labels(n, 0);
  std::vector<int> counts(k);
  std::vector<float> shift(k);
  centroid_blocks blocks;
  member_sums sums;
  distance_counter distance_count = 0;
  int iteration = 0;
  const int threads = options.threads;

  assign_points(points, centroids, k, labels, stats, distance_count, blocks, threads);

  while (max_iter > 0) {
    ++iteration;
    sums.accumulate(points, labels, new_centroids, nullptr, threads);
    counts_from_stats(stats, counts);
    divide_by_counts(new_centroids, counts, options.keep_table(centroids));
    note_empty_clusters(counts, out.emptied);
    // The shifts only decide convergence; they are not counted as distance evaluations.
    // On convergence the centroids the labels were computed against are returned.
    centroid_shifts(new_centroids, centroids, shift);
    const float rms = rms_shift(shift);
    if (converged(rms, tol_f)) {
      out.converged = true;
      break;
    }
    assign_points(points, new_centroids, k, labels, stats, distance_count, blocks, threads);
    centroids = new_centroids;
    clear_rows(new_centroids);
    if (iteration == max_iter) break;
    if (!options.proceed(iteration, rms, distance_count)) {
      out.stopped = true;
      break;
    }
  }

  out.centroids = std::move(centroids);
  out.labels = std::move(labels);
  out.iterations = iteration;
  out.distance_count = distance_count;
  return out;
}

}  // namespace

const driver lloyd_driver = {"lloyd", "Lloyd k-means", check_lloyd, run_lloyd};

}  // namespace quarvel
