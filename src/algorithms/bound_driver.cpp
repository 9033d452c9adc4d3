/*
 * Guards the start of a bound-based run: one function rejects too large a k, the other lists the
 * shared tables' sizes for the memory check.
 */
#include "algorithms/bound_driver.h"

#include <sstream>
#include <stdexcept>

namespace quarvel {

void check_cluster_limit(int k, long long max_clusters) {
  // The limit itself is accepted: with 65536, k = 65536 returns and 65537 throws.
  if (static_cast<long long>(k) <= max_clusters) return;
  std::ostringstream msg;
  msg << "`k` = " << k << " is above the " << max_clusters
      << " clusters this algorithm supports.";
  throw std::invalid_argument(msg.str());
}

}  // namespace quarvel

namespace quarvel {

std::vector<table_size> bound_run_tables(std::size_t n, long long k, std::size_t d) {
  const long long rows = static_cast<long long>(n), cols = static_cast<long long>(d);
  return {table_of<float>(rows, cols),   table_of<float>(k, cols), table_of<float>(k, cols),
          table_of<int>(rows),           table_of<int>(k),         table_of<float>(k),
          table_of<float>(k),            table_of<double>(k, cols), table_of<int>(rows)};
}

}  // namespace quarvel
