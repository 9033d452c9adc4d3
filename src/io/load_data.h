// Comma-separated data files into a point_matrix, and in-place white-space trimming.
// Free of R: failures are standard exceptions.
#ifndef QUARVEL_IO_LOAD_DATA_H
#define QUARVEL_IO_LOAD_DATA_H

#include <string>

#include "core/point_matrix.h"

namespace quarvel {

// One row per line, one column per comma-separated field, each field read with atof and
// narrowed to float. A file that cannot be opened, holds no line, or whose lines hold
// different numbers of fields (an empty line holds none) is rejected with
// std::invalid_argument naming the file and, for a ragged file, the first offending line.
point_matrix load_data(std::string path);

// INOUT s: strip the white space (space class of the global locale) at the left, the
// right, or both ends; each returns s.
std::string& ltrim(std::string& s);
std::string& rtrim(std::string& s);
std::string& trim(std::string& s);

}  // namespace quarvel

#endif
