// Lloyd k-means: every point measured against every centroid, every iteration. No pruning;
// the baseline the accelerated algorithms are measured against.
#include <memory>

#include "core/assign.h"
#include "core/driver.h"
#include "core/memory_guard.h"

namespace quarvel {

namespace {

void check_lloyd(const char* title, std::size_t n, int k, std::size_t d) {
  // The tables below, plus the points already read and the centroid matrix and cluster
  // vector R will receive.
  check_memory_request(title, n, k, d,
                       {table_of<float>(n, d), table_of<float>(k, d), table_of<float>(k, d),
                        table_of<int>(n), table_of<int>(k),
                        table_of<float>(k), table_of<double>(k, d), table_of<int>(n)});
}

class lloyd_step final : public assignment_step {
 public:
  void first(loop_state& s) override { assign(s); }
  void next(loop_state& s) override { assign(s); }
  // In a run decided in exact arithmetic, the pass finds each point's two nearest.
  bool marks_unsure() const override { return true; }

 private:
  void assign(loop_state& s) {
    if (s.unsure != nullptr) {
      assign_marking(s.points, s.centroids, s.slack, s.labels, s.unsure, s.distance_count, blocks_, s.threads);
      return;
    }
    assign_points(s.points, s.centroids, static_cast<int>(s.k), s.labels, nullptr, s.distance_count,
                  blocks_, s.threads);
  }

  centroid_blocks blocks_;
};

std::unique_ptr<assignment_step> make_lloyd(loop_state&) {
  return std::unique_ptr<assignment_step>(new lloyd_step());
}

}  // namespace

const driver lloyd_driver = {"lloyd", "Lloyd k-means", check_lloyd, make_lloyd};

}  // namespace quarvel
