// The centroid file named by a seeding string other than "random" and "sequential".
#ifndef QUARVEL_CORE_CENTROID_FILE_H
#define QUARVEL_CORE_CENTROID_FILE_H

#include <string>

#include "core/float_rows.h"

namespace quarvel {

// INOUT centroids: rows 0..k-1 are replaced by the first k lines of the file at path.
// A file that cannot be opened, and a path that names no regular file (a directory, a pipe,
// a device), prints "File is not opened" and leaves the table as it was;
// each value that fails to convert prints "Exception in centroid reading" on the error
// console. A row read with a number of values other than the table's width is an error,
// raised before the table is touched, since the drivers would otherwise read past it.
template <typename T>
void read_kplus_plus_centroids(std::string path, float_rows& centroids, int k);

}  // namespace quarvel

#endif
