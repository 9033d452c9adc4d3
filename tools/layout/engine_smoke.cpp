// The engine without R: every algorithm on a small fixed data set from the same seeds, built
// from the core sources alone (no R or Rcpp header on the include path). All must agree on
// the partition of these well-separated groups and report their counts.
#include <cstdio>
#include <vector>

#include "engine/engine.h"

int main() {
  using namespace quarvel;
  const std::size_t n = 60, d = 2;
  std::vector<double> values(n * d);
  for (std::size_t i = 0; i < n; ++i) {
    const double group = static_cast<double>(i % 3) * 10.0;
    values[i] = group + static_cast<double>(i % 7) * 0.1;          // column 0
    values[i + n] = group - static_cast<double>(i % 5) * 0.1;      // column 1
  }
  const point_view points{values.data(), n, d};
  float_rows seeds(3, 2);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t j = 0; j < d; ++j) seeds(c, j) = points.at(c, j);
  run_options options;
  options.max_iter = 100;

  int failures = 0;
  labels_t reference;
  for (const char* name : {"lloyd", "elkan", "hamerly", "annulus", "exponion", "tolva", "ball"}) {
    algorithm_id id;
    if (!algorithm_from_name(name, id)) { std::printf("unknown %s\n", name); return 1; }
    const run_result r = run_kmeans(id, points, seeds, options);
    if (reference.empty()) reference = r.labels;
    const bool same = r.labels == reference && r.converged;
    failures += same ? 0 : 1;
    std::printf("%-9s iterations %d, distances %llu, converged %d, same partition %d\n", name,
                r.iterations, static_cast<unsigned long long>(r.distance_count), r.converged, same);
  }
  std::printf("%d passed, %d failed\n", 7 - failures, failures);
  return failures == 0 ? 0 : 1;
}
