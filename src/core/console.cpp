#include "core/console.h"

namespace quarvel {

namespace {
std::ostream* current = nullptr;
}

// Until the binding sets one, the statistics go nowhere: a library loaded into R may not
// write to the process's standard output.
std::ostream& console() {
  static std::ostream discard(nullptr);
  return current != nullptr ? *current : discard;
}

void set_console(std::ostream* out) { current = out; }

}  // namespace quarvel
