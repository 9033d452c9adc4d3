#include "engine/iteration_loop.h"

#include <algorithm>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exact_sums.h"
#include "core/iteration_step.h"
#include "core/member_sums.h"
#include "core/parallel.h"
#include "core/steps.h"

namespace quarvel {

namespace {

// Appends to list every i in [from, to) with now[i] != was[i]: four at a time, since few
// points move in most iterations and the scan is bound by reading the two tables.
void list_moves(const int* now, const int* was, std::size_t from, std::size_t to,
                std::vector<std::uint32_t>& list) {
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i + 4 <= to; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(was + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xffff) continue;
    for (std::size_t j = i; j < i + 4; ++j)
      if (now[j] != was[j]) list.push_back(static_cast<std::uint32_t>(j));
  }
#endif
  for (; i < to; ++i)
    if (now[i] != was[i]) list.push_back(static_cast<std::uint32_t>(i));
}

// The front door's update: exact member sums that follow the labels. After the first
// assignment every point joins its cluster; after each later one only the points whose label
// changed leave one sum and join another, so an update costs in proportion to the moves.
// Threads work on private partial sums that merge exactly, so no thread count changes a bit.
class exact_update {
 public:
  exact_update(const float_rows& points, const exact_layout& layout, std::size_t k, const thread_team& run)
      : points_(points), layout_(layout), sums_(layout, k), seen_(points.rows(), 0), run_(run) {}

  void start(const labels_t& labels) {
    const std::size_t n = points_.rows();
    seen_ = labels;
    // An exact addition costs about what a distance coordinate does.
    const thread_team team = threads_within(run_, distance_work(static_cast<double>(n), layout_.d));
    if (team_size(team) == 1) {
      for (std::size_t i = 0; i < n; ++i) sums_.add(static_cast<std::size_t>(labels[i]), points_.row(i));
      sums_.normalise();
      return;
    }
    in_partials(team, [&](int t, exact_sums& part) {
      for (std::size_t i = first_of(t, team, n); i < first_of(t + 1, team, n); ++i)
        part.add(static_cast<std::size_t>(labels[i]), points_.row(i));
    });
  }

  void follow(const labels_t& labels) {
    const std::size_t n = points_.rows();
    // Comparing labels costs a small part of a unit of distance work a point (they are read
    // four at a time).
    const thread_team scan = threads_within(run_, static_cast<double>(n) / 4.0);
    const int threads = team_size(scan);
    if (threads == 1) {
      moved_.resize(1);
      moved_[0].clear();
      list_moves(labels.data(), seen_.data(), 0, n, moved_[0]);
      for (std::uint32_t i : moved_[0]) move(sums_, i, labels[i]);
      sums_.normalise();
      return;
    }
    // Which points moved, found on every thread; applied on one unless there are many.
    moved_.resize(static_cast<std::size_t>(threads));
#pragma omp parallel for schedule(static) num_threads(team_size(scan))
    for (int t = 0; t < threads; ++t) {
      std::vector<std::uint32_t>& list = moved_[static_cast<std::size_t>(t)];
      list.clear();
      list_moves(labels.data(), seen_.data(), first_of(t, scan, n), first_of(t + 1, scan, n), list);
    }
    std::size_t total = 0;
    for (const auto& list : moved_) total += list.size();
    if (total == 0) return;
    // Partial sums cost a clear and a merge of every word on every thread.
    if (total * 4 < partial_words_per_thread()) {
      for (const auto& list : moved_)
        for (std::uint32_t i : list) move(sums_, i, labels[i]);
      sums_.normalise();
      return;
    }
    in_partials(scan, [&](int t, exact_sums& part) {
      for (std::uint32_t i : moved_[static_cast<std::size_t>(t)]) move(part, i, labels[i]);
    });
  }

  // OUT means (k x d), counts; an empty cluster takes keep's row, or zeros without keep.
  void means(float_rows& out, std::vector<int>& counts, const float_rows* keep) {
    for (std::size_t c = 0; c < sums_.clusters(); ++c) {
      counts[c] = static_cast<int>(sums_.count(c));
      if (counts[c] > 0) {
        sums_.mean(c, out.row(c));
      } else if (keep != nullptr) {
        out.set_row(c, keep->row(c));
      } else {
        std::fill(out.row(c), out.row(c) + out.cols(), 0.0f);
      }
    }
  }

 private:
  void move(exact_sums& target, std::size_t i, int to) {
    const int from = seen_[i];
    if (from == to) return;
    target.subtract(static_cast<std::size_t>(from), points_.row(i));
    target.add(static_cast<std::size_t>(to), points_.row(i));
    seen_[i] = to;
  }

  std::size_t partial_words_per_thread() const {
    return sums_.clusters() * layout_.d * layout_.width;
  }

  // The first point of thread t's share of n.
  static std::size_t first_of(int t, const thread_team& team, std::size_t n) {
    return n * static_cast<std::size_t>(t) / static_cast<std::size_t>(team_size(team));
  }

  // fill(t, part) on every thread of team into a cleared partial sum; then all merge into the
  // sums.
  template <class Fill>
  void in_partials(const thread_team& team, Fill fill) {
    const int threads = team_size(team);
    while (partial_.size() < static_cast<std::size_t>(threads)) partial_.emplace_back(layout_, sums_.clusters());
#pragma omp parallel for schedule(static) num_threads(team_size(team))
    for (int t = 0; t < threads; ++t) {
      exact_sums& part = partial_[static_cast<std::size_t>(t)];
      part.clear();
      fill(t, part);
      part.normalise();
    }
    for (int t = 0; t < threads; ++t) sums_.merge(partial_[static_cast<std::size_t>(t)]);
    sums_.normalise();
  }

  const float_rows& points_;
  const exact_layout& layout_;
  exact_sums sums_;
  labels_t seen_;  // the labels the sums stand for
  thread_team run_;  // the run's; each region asks the owner for its share of it
  std::vector<exact_sums> partial_;
  std::vector<std::vector<std::uint32_t>> moved_;
};

// The defined routines' update: float sums of the members in point order.
void float_means(const loop_state& s, member_sums& sums, float_rows& out, std::vector<int>& counts,
                 const float_rows* keep) {
  std::fill(counts.begin(), counts.end(), 0);
  for (std::size_t i = 0; i < s.n; ++i) ++counts[static_cast<std::size_t>(s.labels[i])];
  clear_rows(out);
  sums.accumulate(s.points, s.labels, out, nullptr, s.threads);
  divide_by_counts(out, counts, keep);
}

}  // namespace

run_result run_iterations(const driver& drv, const float_rows& points, const float_rows& seeds,
                          const run_options& options, const exact_layout* layout) {
  loop_state s(points, seeds, options);
  std::unique_ptr<assignment_step> step = drv.step(s);
  const float tol_f = static_cast<float>(options.tol);
  run_result out;

  exact_layout own_layout;
  std::unique_ptr<exact_update> exact;
  if (options.door) {
    if (layout == nullptr) {
      own_layout = exact_layout::of(points, options.threads);
      layout = &own_layout;
    }
    // The run's team is sized as its first assignment is: every point against every centroid.
    const thread_team run_team =
        threads_for_work(options.threads, distance_work(static_cast<double>(s.n) * s.k, s.d));
    exact.reset(new exact_update(points, *layout, s.k, run_team));
  }
  member_sums float_sums;

  step->first(s);
  if (exact) exact->start(s.labels);

  while (s.iteration < options.max_iter) {
    ++s.iteration;
    step->settle(s);
    if (exact) {
      if (s.iteration == 1) exact->follow(s.labels);
      exact->means(s.new_centroids, s.counts, options.keep_table(s.centroids));
    } else if (!step->update(s)) {
      float_means(s, float_sums, s.new_centroids, s.counts, options.keep_table(s.centroids));
    }
    note_empty_clusters(s.counts, out.emptied);
    centroid_shifts(s.new_centroids, s.centroids, s.shift);
    if (step->counts_moves()) s.distance_count += s.k;
    const float rms = rms_shift(s.shift);
    if (converged(rms, tol_f)) {
      out.converged = true;
      break;
    }
    if (!options.door && step->stops_before_last_assignment() && s.iteration == options.max_iter) break;
    s.centroids = s.new_centroids;
    step->next(s);
    if (exact) exact->follow(s.labels);
    if (s.iteration == options.max_iter) break;
    if (!options.proceed(s.iteration, rms, s.distance_count)) {
      out.stopped = true;
      break;
    }
  }

  out.centroids = !options.door && step->returns_new_means() ? std::move(s.new_centroids)
                                                               : std::move(s.centroids);
  out.labels = std::move(s.labels);
  out.iterations = s.iteration;
  out.distance_count = s.distance_count;
  return out;
}

}  // namespace quarvel
