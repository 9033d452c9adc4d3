// Ball k-means as the engine runs it.
#include "ball/ball_convert.h"
#include "ball/ball_ring.h"
#include "ball/ball_routines.h"
#include "seeding/ball_seeding.h"
#include "core/memory_guard.h"
#include "core/driver.h"

namespace quarvel {

namespace {

void check_ball(const char* title, std::size_t n, int k, std::size_t d) {
  check_ball_run_shape(n, k);
  // Two stages that never overlap. Seeding and the first assignment hold the point matrix and
  // a row block of the n x k assignment (one per thread, about 4 MiB each: left out here); the
  // matrix is then released, and the iterations hold the points row after row instead. Both
  // hold the centroid tables (centroids, new centroids, neighbour centroids and the same row
  // after row), the k x k centroid distances, labels and a membership (n entries). The
  // iterations add the member distances, the choices of a ring and the rings themselves (n
  // entries each), the moves of a pass (up to n, two entries each), the neighbour lists (up
  // to k x k) and the neighbour centroids in blocks, and the k x d result comes after them.
  // Each stage is checked on its own.
  const long long rows = static_cast<long long>(n), cols = static_cast<long long>(d);
  const long long block = static_cast<long long>(
      largest_block_rows(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(d), k,
                         assignment_block_rows(k)));
  check_memory_request(title, n, k, d,
                       {table_of<float>(rows, cols), table_of<float>(block, k),
                        table_of<float>(k, cols), table_of<float>(k, cols), table_of<float>(k, cols),
                        table_of<float>(k, cols), table_of<float>(k, k), table_of<float>(k, 4),
                        table_of<int>(rows), table_of<std::uint32_t>(rows)});
  check_memory_request(title, n, k, d,
                       {table_of<float>(rows, cols), table_of<float>(k, cols), table_of<float>(k, cols),
                        table_of<float>(k, cols), table_of<float>(k, cols), table_of<float>(k, cols),
                        table_of<float>(k, k), table_of<std::uint32_t>(k, k), table_of<float>(k, 4),
                        table_of<int>(rows), table_of<std::uint32_t>(rows), table_of<float>(rows),
                        table_of<int>(rows), table_of<std::uint32_t>(rows),
                        table_of<std::uint32_t>(rows, 2), table_of<double>(k, cols)});
}

}  // namespace

const driver ball_driver = {"ball", "Ball k-means", check_ball, make_ball_step};

}  // namespace quarvel
