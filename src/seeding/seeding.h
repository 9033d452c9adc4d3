// The one seeding module: starting centroids from "random", "sequential" or a centroid file,
// for the point-vector routines and for Ball k-means, and the shape checks that go with them.
#ifndef QUARVEL_SEEDING_SEEDING_H
#define QUARVEL_SEEDING_SEEDING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/float_rows.h"
#include "core/point_view.h"
#include "core/uniform_source.h"

namespace quarvel {

// Forward Fisher-Yates over v[0..m), exactly m - 1 draws of uniform (none for m <= 1).
void shuffle(int* v, std::uint64_t m, const uniform_source& uniform);

// Number of points "random" seeding picks from: all of them, or the first 10,000 once there
// are a million or more.
std::size_t random_seed_candidates(std::size_t n);

// Rejects, before any table is built, the runs whose seeding or assignment would read
// outside the tables: no points, fewer than one cluster, or more clusters than the seeding
// has points to pick. A negative k fails with the length error of the table it would size.
void check_run_shape(std::size_t n, int k, const std::string& init);

// The part of the check every routine shares: n >= 1 and k >= 1 (negative k: length error).
void check_points_and_clusters(std::size_t n, int k);

// Whose rules a seeding follows: the point-vector routines' ("random" from at most 10,000
// points, the comma-separated centroid file) or Ball k-means' ("random" from all points,
// Ball's own file format).
enum class seed_rules { point_vector, ball };

// check_run_shape, or Ball's own check, as the rules have it.
void check_seed_shape(std::size_t n, int k, const std::string& init, seed_rules rules);

// What seeding found in a centroid file, for the caller to report.
struct seed_report {
  bool file_opened = true;        // false: init named no file that could be opened
  std::size_t failed_values = 0;  // values of the file that did not convert
};

// OUT centroids (k x d); fills them from "random", "sequential" or the centroid file named
// by init. Entries a file does not provide stay 0. OUT report: what the file held, filled
// also when reading it throws.
void seed_centroids(float_rows& centroids, const point_view& points, int k,
                    const std::string& init, seed_rules rules, const uniform_source& uniform,
                    seed_report& report);

}  // namespace quarvel

#endif
