// Opening the text files a user names (centroid files, data files) for reading.
#ifndef QUARVEL_IO_INPUT_FILE_H
#define QUARVEL_IO_INPUT_FILE_H

#include <fstream>
#include <string>

namespace quarvel {

// True when path names a regular file (after following links). A directory opens but reads
// as empty, a pipe blocks the open until a writer comes, and a device such as /dev/zero or
// /dev/stdin never ends: each would leave a session silently unseeded, hung or out of memory.
bool is_regular_file(const std::string& path);

// OUT in: opened on path when path names a regular file, left closed otherwise, so a reader
// answers every other path as a file it could not open.
void open_regular_file(const std::string& path, std::ifstream& in);

}  // namespace quarvel

#endif
