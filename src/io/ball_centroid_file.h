// Ball k-means' own centroid file format.
//
// The file: line i (every line counts, empty ones included) fills centroid row i; the text
// between commas is one field, field j fills column j. An empty field between commas is a
// field of value 0, a comma ending the line adds no field, an empty line holds none. Each
// field goes through atof (leading blanks skipped, the longest numeric prefix taken, no
// numeric prefix gives 0), then to float. No header, quoting or comments.
#ifndef QUARVEL_IO_BALL_CENTROID_FILE_H
#define QUARVEL_IO_BALL_CENTROID_FILE_H

#include <istream>
#include <string>

#include "core/point_matrix.h"

namespace quarvel {

// A k x d matrix read from the file at path. Entries the file does not provide are 0, and a
// file that cannot be opened gives the all-zero matrix (opened, when given, says which).
// Lines after the k-th are read and ignored; a line within the first k with more than d
// fields is an error, since its values would belong to no column.
point_matrix load_centroids(std::string path, int k, int d, bool* opened = nullptr);

// The parsing part of load_centroids, free of the file system. INOUT centroids (k x d).
void parse_ball_centroids(std::istream& in, point_matrix& centroids, const std::string& source);

}  // namespace quarvel

#endif
