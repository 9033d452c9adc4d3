// The memory a driver call will hold, checked before its tables are allocated.
//
// Linux hands out address space freely: a table far larger than the machine is allocated
// without complaint and the process is killed when its zero-filled pages are touched, taking
// the R session with it. A driver therefore adds up its tables first and lets
// check_memory_request refuse a run that cannot fit, as an R error naming the run's shape.
#ifndef QUARVEL_CORE_MEMORY_GUARD_H
#define QUARVEL_CORE_MEMORY_GUARD_H

#include <cstddef>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarvel {

// One table a driver will allocate: rows x cols elements of element_bytes each.
struct table_size {
  long long rows;
  long long cols;
  std::size_t element_bytes;
};

// table_of<float>(k, d), table_of<int>(n): the size of a table of T.
template <typename T>
table_size table_of(long long rows, long long cols = 1) {
  return table_size{rows, cols, sizeof(T)};
}

// What check_memory_request throws. It is a std::bad_alloc, so code that handles allocation
// failures handles it too, and it carries a message for the R error.
class memory_request_error : public std::bad_alloc {
 public:
  explicit memory_request_error(const std::string& message) : message_(message) {}
  const char* what() const noexcept override { return message_.what(); }

 private:
  std::runtime_error message_;
};

// Total bytes of the tables, saturating at the largest size_t. A negative size counts as
// nothing: the table's own constructor rejects it with the standard length error.
std::size_t requested_bytes(const std::vector<table_size>& tables);

// The most one call may hold: the machine's physical memory, or the memory limit of the
// control group the process runs in when that is lower. 0 when it cannot be told, and then
// nothing is refused.
std::size_t memory_limit_bytes();

// Call after check_run_shape and before the first table of the run is allocated, listing
// every table of n, k or k x k size the call will hold (the point table and the result
// matrix included). Throws memory_request_error when their total exceeds
// memory_limit_bytes(); the message names the routine, k, n, d and the bytes asked for.
void check_memory_request(const char* routine, std::size_t n, long long k, std::size_t d,
                          std::initializer_list<table_size> tables);
void check_memory_request(const char* routine, std::size_t n, long long k, std::size_t d,
                          const std::vector<table_size>& tables);

}  // namespace quarvel

#endif
