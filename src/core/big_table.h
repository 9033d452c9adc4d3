// Storage for tables large enough that their first touch costs more than filling them: on
// Linux a table of 2 MB or more is placed on 2 MB boundaries and marked for transparent huge
// pages, so that it faults in 2 MB at a time instead of 4 KB (a 4 KB fault was measured at
// ~13 us on a virtual machine: a 51 MB point table took 150-225 ms of faults, ~5 ms in huge
// pages). Elsewhere, and for small tables, it is std::allocator. Values are initialised as
// std::vector does.
#ifndef QUARVEL_CORE_BIG_TABLE_H
#define QUARVEL_CORE_BIG_TABLE_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quarvel {

template <class T>
struct big_table_allocator {
  using value_type = T;

  big_table_allocator() = default;
  template <class U>
  big_table_allocator(const big_table_allocator<U>&) {}

  T* allocate(std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= huge_page) {
      const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
      void* p = nullptr;
      if (posix_memalign(&p, huge_page, rounded) != 0) throw std::bad_alloc();
      madvise(p, rounded, MADV_HUGEPAGE);  // advice only: a refusal leaves ordinary pages
      return static_cast<T*>(p);
    }
#endif
    return std::allocator<T>().allocate(n);
  }

  void deallocate(T* p, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (n * sizeof(T) >= huge_page) {
      std::free(p);
      return;
    }
#endif
    std::allocator<T>().deallocate(p, n);
  }

  static constexpr std::size_t huge_page = std::size_t{1} << 21;
};

template <class T, class U>
bool operator==(const big_table_allocator<T>&, const big_table_allocator<U>&) { return true; }
template <class T, class U>
bool operator!=(const big_table_allocator<T>&, const big_table_allocator<U>&) { return false; }

// A vector of a table that may be large (per point, or points by coordinates).
template <class T>
using big_vector = std::vector<T, big_table_allocator<T>>;

// The same storage for a table that a threaded pass writes whole before any read: made with
// a size alone, its values are left unset (a value given is still stored), so that its pages
// are first touched, and faulted in, by the threads of that pass rather than by one memset.
// Any two compare equal, by big_table_allocator's operators.
template <class T>
struct unset_table_allocator : big_table_allocator<T> {
  template <class U>
  struct rebind {
    using other = unset_table_allocator<U>;
  };
  unset_table_allocator() = default;
  template <class U>
  unset_table_allocator(const unset_table_allocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using unset_vector = std::vector<T, unset_table_allocator<T>>;

}  // namespace quarvel

#endif
