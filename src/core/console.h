// The console the core writes its optional statistics to: none by default (they are
// discarded); the R binding points it at R's console when the library is loaded.
#ifndef QUARVEL_CORE_CONSOLE_H
#define QUARVEL_CORE_CONSOLE_H

#include <ostream>

namespace quarvel {

std::ostream& console();
void set_console(std::ostream* out);

}  // namespace quarvel

#endif
