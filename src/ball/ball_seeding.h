// Seeding of the Ball k-means centroid matrix: k random points, the first k points, or a
// centroid file of Ball's own format.
//
// The file: line i (every line counts, empty ones included) fills centroid row i; the text
// between commas is one field, field j fills column j. An empty field between commas is a
// field of value 0, a comma ending the line adds no field, an empty line holds none. Each
// field goes through atof (leading blanks skipped, the longest numeric prefix taken, no
// numeric prefix gives 0), then to float. No header, quoting or comments.
#ifndef QUARVEL_BALL_SEEDING_H
#define QUARVEL_BALL_SEEDING_H

#include <cstddef>
#include <istream>
#include <string>

#include "ball/ball_types.h"

namespace quarvel {

// Rejects the runs Ball k-means cannot serve: no points, fewer than one cluster, or more
// clusters than points, whatever the seeding ("random" picks among all points, with no cap).
// A negative k fails with the length error of the table it would size.
void check_ball_run_shape(std::size_t n, int k);

// Fills the k x d centroid matrix from "random", "sequential" or the file named by init and
// returns a copy of it. The seeding option is accepted and not used. "random" shuffles the
// indices of all n points with the core shuffle (n - 1 draws of R's unif_rand).
point_matrix init_ball_centroids(const point_matrix& points, point_matrix& centroids, int k,
                                 int seeding_option, std::string init);

// A k x d matrix read from the file at path. Entries the file does not provide are 0, and a
// file that cannot be opened gives the all-zero matrix, silently. Lines after the k-th are
// read and ignored; a line within the first k with more than d fields is an error, since its
// values would belong to no column.
point_matrix load_centroids(std::string path, int k, int d);

// The parsing part of load_centroids, free of the file system. INOUT centroids (k x d).
void parse_ball_centroids(std::istream& in, point_matrix& centroids, const std::string& source);

}  // namespace quarvel

#endif
