#include "core/bound_driver.h"

#include <sstream>
#include <stdexcept>

namespace quarvel {

void check_cluster_limit(int k, long long max_clusters) {
  if (static_cast<long long>(k) <= max_clusters) return;
  std::ostringstream msg;
  msg << "`k` = " << k << " is above the " << max_clusters
      << " clusters this algorithm supports.";
  throw std::invalid_argument(msg.str());
}

}  // namespace quarvel
