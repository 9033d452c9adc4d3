/*
 * Opens a stream only after stat confirms a regular file.
 */
#include "io/input_file.h"

#include <sys/stat.h>

namespace quarvel {

bool is_regular_file(const std::string& path) {
  struct stat info;
  // A failed stat leaves info unfilled, so its result is tested first.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void open_regular_file(const std::string& path, std::ifstream& in) {
  if (is_regular_file(path)) in.open(path);
}

}  // namespace quarvel
