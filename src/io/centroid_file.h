// The centroid file named by a seeding string other than "random" and "sequential".
#ifndef QUARVEL_IO_CENTROID_FILE_H
#define QUARVEL_IO_CENTROID_FILE_H

#include <cstddef>
#include <string>

#include "core/float_rows.h"

namespace quarvel {

// What reading a centroid file found, for the caller to report.
struct centroid_file_report {
  bool opened = false;          // false: no regular file could be opened at the path
  std::size_t failed_values = 0;  // values that did not convert (each read as 0)
};

// INOUT centroids: rows 0..k-1 are replaced by the first k lines of the file at path.
// A file that cannot be opened, and a path that names no regular file (a directory, a pipe,
// a device), leaves the table as it was. A row read with a number of values other than the
// table's width is an error, raised before the table is touched, since the drivers would
// otherwise read past it.
// OUT report: filled as the file is read, so that it holds what was found also when the
// function throws.
template <typename T>
void read_kplus_plus_centroids(std::string path, float_rows& centroids, int k,
                               centroid_file_report& report);

}  // namespace quarvel

#endif
