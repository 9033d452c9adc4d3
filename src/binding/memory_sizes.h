// A table that does not fit in the memory the R process may use (an address-space or a
// control-group limit below the machine's, which the runs' own check cannot see) fails with
// a bare std::bad_alloc; the R error names the call and its sizes instead, with the class of
// the runs' own memory check (quarvel::memory_request_error).
#ifndef QUARVEL_BINDING_MEMORY_SIZES_H
#define QUARVEL_BINDING_MEMORY_SIZES_H

#include <cstddef>
#include <new>
#include <sstream>

#include "core/memory_guard.h"

namespace quarvel {

// f(), its std::bad_alloc rethrown as a memory_request_error naming `what` and n, d and k
// (k < 0: none).
template <typename F>
auto with_sizes(const char* what, std::size_t n, long long k, std::size_t d, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const memory_request_error&) {
    throw;
  } catch (const std::bad_alloc&) {
    std::ostringstream msg;
    msg << what;
    if (k >= 0) msg << " with k = " << k << " clusters,";
    else msg << " of";
    msg << " n = " << n << " points and d = " << d
        << " columns needs more memory than this R process could get (an allocation failed); "
        << "use fewer points" << (k >= 0 ? " or a smaller k" : "") << ", or free memory.";
    throw memory_request_error(msg.str());
  }
}

}  // namespace quarvel

#endif
