// The engine without R: every algorithm on fixed data from the same seeds, built from the
// core sources alone (no R or Rcpp header on the include path), on 1 to 4 threads. The
// groups are well separated, so all algorithms must reach one partition; every thread count
// must give the same bits (labels, centroids, iterations, distance count).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "defined/defined_run.h"
#include "engine/engine.h"

namespace {

bool same_run(const quarvel::run_result& a, const quarvel::run_result& b) {
  return a.labels == b.labels && a.iterations == b.iterations &&
         a.distance_count == b.distance_count && a.converged == b.converged &&
         a.centroids.rows() == b.centroids.rows() &&
         std::memcmp(a.centroids.data(), b.centroids.data(),
                     sizeof(float) * a.centroids.rows() * a.centroids.cols()) == 0;
}

}  // namespace

int main() {
  using namespace quarvel;
  const std::size_t n = 3000, d = 3, k = 6;
  std::vector<double> values(n * d);
  unsigned state = 12345u;
  auto noise = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) % 1000) / 1000.0;
  };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < d; ++j)
      values[i + j * n] = static_cast<double>((i % k) * 10 + j) + 12.0 * noise();
  const point_view points{values.data(), n, d};
  float_rows seeds(k, d);
  for (std::size_t c = 0; c < k; ++c)
    for (std::size_t j = 0; j < d; ++j) seeds(c, j) = points.at(c, j);

  int passed = 0, failed = 0;
  // As the routines define it, and as the front door runs it (exact sums, certified, the
  // published bounds): every algorithm on the same labels, on any thread count; at the door
  // also on Lloyd's centroid bits.
  for (const bool door : {false, true}) {
  labels_t reference;
  float_rows lloyd_centroids;
  for (int i = 0; i < algorithm_count(); ++i) {
    const algorithm_id id = static_cast<algorithm_id>(i);
    const char* name = algorithm_name(id);
    algorithm_id back;
    if (!algorithm_from_name(name, back) || back != id) {
      std::printf("the name %s does not lead back to its algorithm\n", name);
      return 1;
    }
    run_options options;
    options.max_iter = 100;
    options.certified = options.published = door;
    const run_result one = door ? run_kmeans(id, points, seeds, options) : run_defined(id, points, seeds, options);
    if (reference.empty()) {
      reference = one.labels;
      lloyd_centroids = one.centroids;
    }
    bool ok = one.labels == reference && one.converged;
    if (door)
      ok = ok && std::equal(one.centroids.data(), one.centroids.data() + one.centroids.rows() * one.centroids.cols(),
                            lloyd_centroids.data());
    for (int t = 2; t <= 4; ++t) {
      options.threads = t;
      ok = ok && same_run(door ? run_kmeans(id, points, seeds, options) : run_defined(id, points, seeds, options), one);
    }
    (ok ? passed : failed)++;
    std::printf("%-9s %-7s iterations %d, distances %llu, converged %d, same on 1-4 threads %d\n", name,
                door ? "door" : "defined", one.iterations,
                static_cast<unsigned long long>(one.distance_count), one.converged, ok);
  }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
