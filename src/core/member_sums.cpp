#include "core/member_sums.h"

#include "core/parallel.h"
#include "core/row_add.h"

namespace quarvel {

void member_sums::accumulate(const float_rows& points, const labels_t& labels, float_rows& sums,
                             std::vector<int>* counts, int threads) {
  const std::size_t n = points.rows(), d = points.cols(), k = sums.rows();
  const int t_count = threads_for(threads, n);
  if (t_count == 1) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t c = static_cast<std::size_t>(labels[i]);
      add_row(sums.row(c), points.row(i), d);
      if (counts) ++(*counts)[c];
    }
    return;
  }
  const std::size_t T = static_cast<std::size_t>(t_count);
  start_.assign(T * k + k + 1, 0);
  order_.resize(n);
  std::size_t* cluster_start = start_.data() + T * k;
  // Thread t takes the t-th contiguous range of points in all three phases, so the slots it
  // fills come after those of the ranges before it: members stay in point order.
  auto range = [&](std::size_t t, std::size_t& from, std::size_t& to) {
    from = n * t / T;
    to = n * (t + 1) / T;
  };
#pragma omp parallel num_threads(t_count)
  {
    const std::size_t t = static_cast<std::size_t>(thread_number());
    std::size_t from, to;
    range(t, from, to);
    std::size_t* mine = start_.data() + t * k;
    for (std::size_t i = from; i < to; ++i) ++mine[static_cast<std::size_t>(labels[i])];
#pragma omp barrier
#pragma omp single
    {
      std::size_t next = 0;
      for (std::size_t c = 0; c < k; ++c) {
        cluster_start[c] = next;
        for (std::size_t u = 0; u < T; ++u) {
          const std::size_t m = start_[u * k + c];
          start_[u * k + c] = next;
          next += m;
        }
      }
      cluster_start[k] = next;
    }
    for (std::size_t i = from; i < to; ++i)
      order_[mine[static_cast<std::size_t>(labels[i])]++] = static_cast<int>(i);
#pragma omp barrier
#pragma omp for schedule(dynamic, 1)
    for (std::size_t c = 0; c < k; ++c) {
      float* s = sums.row(c);
      for (std::size_t p = cluster_start[c]; p < cluster_start[c + 1]; ++p)
        add_row(s, points.row(static_cast<std::size_t>(order_[p])), d);
    }
  }
  if (counts)
    for (std::size_t c = 0; c < k; ++c)
      (*counts)[c] += static_cast<int>(cluster_start[c + 1] - cluster_start[c]);
}

}  // namespace quarvel
