#include "core/console.h"

#include <iostream>

namespace quarvel {

namespace {
std::ostream* current = nullptr;
}

std::ostream& console() { return current != nullptr ? *current : std::cout; }

void set_console(std::ostream* out) { current = out; }

}  // namespace quarvel
