#include "engine/iteration_loop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exact_door.h"
#include "core/exact_screen.h"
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
// The sums are of the float table's rows or, given doubles (a certified run), of the caller's
// doubles, whose means are then doubles.
class exact_update final : public label_moves {
 public:
  exact_update(const float_rows& points, const exact_layout& layout, std::size_t k, const thread_team& run,
               const point_view* doubles = nullptr)
      : points_(points), doubles_(doubles), layout_(layout), sums_(layout, k), seen_(points.rows(), 0),
        run_(run), expected_moves_(points.rows() / 4) {}

  void start(const labels_t& labels) {
    const std::size_t n = points_.rows();
    seen_ = labels;
    // An exact addition costs about what a distance coordinate does.
    const thread_team team = threads_within(run_, distance_work(static_cast<double>(n), layout_.d));
    if (team_size(team) == 1) {
      for (std::size_t i = 0; i < n; ++i) join(sums_, static_cast<std::size_t>(labels[i]), i);
      sums_.normalise();
      return;
    }
    in_partials(team, [&](int t, exact_sums& part) {
      for (std::size_t i = first_of(t, team, n); i < first_of(t + 1, team, n); ++i)
        join(part, static_cast<std::size_t>(labels[i]), i);
    });
  }

  // Partial sums for a pass's threads, when the moves expected pay for clearing and merging
  // them (each is cleared by its thread on its first move); else a list per thread, applied
  // when the pass closes.
  bool open(int threads) override {
    spread_ = expected_moves_ * 4 >= partial_words_per_thread();
    if (spread_)
      while (partial_.size() < static_cast<std::size_t>(threads)) partial_.emplace_back(layout_, sums_.clusters());
    if (slots_.size() < static_cast<std::size_t>(threads)) slots_.resize(static_cast<std::size_t>(threads));
    for (slot_state& slot : slots_) {
      slot.moves = 0;
      slot.cleared = false;
      slot.points.clear();
      slot.to.clear();
    }
    return true;
  }

  void moved(int slot, std::size_t i, int to) override {
    slot_state& own = slots_[static_cast<std::size_t>(slot)];
    ++own.moves;
    if (!spread_) {
      own.points.push_back(static_cast<std::uint32_t>(i));
      own.to.push_back(to);
      return;
    }
    exact_sums& part = partial_[static_cast<std::size_t>(slot)];
    if (!own.cleared) {
      part.clear();
      own.cleared = true;
    }
    move(part, i, to);
  }

  void close() override {
    std::size_t total = 0;
    for (std::size_t t = 0; t < slots_.size(); ++t) {
      slot_state& slot = slots_[t];
      total += slot.moves;
      for (std::size_t p = 0; p < slot.points.size(); ++p) move(sums_, slot.points[p], slot.to[p]);
      if (!slot.cleared) continue;
      partial_[t].normalise();
      sums_.merge(partial_[t]);
    }
    sums_.normalise();
    if (total > 0) expected_moves_ = total;
    reported_ = true;
    last_moves_ = total;
  }

  // Returns how many labels the last pass changed.
  std::size_t follow(const labels_t& labels) {
    // The pass has handed over its moves already.
    if (reported_) {
      reported_ = false;
      return last_moves_;
    }
    const std::size_t n = points_.rows();
    // Comparing labels costs a small part of a unit of distance work a point (they are read
    // four at a time); a move, an exact subtraction and addition of the row, about 40 units a
    // coordinate (160 ns at d = 8). How many points move is known only after the scan: the
    // last count that was not zero stands in for it.
    const double work = static_cast<double>(n) / 4.0 +
                        static_cast<double>(expected_moves_) * 40.0 * static_cast<double>(layout_.d);
    const thread_team team = threads_within(run_, work);
    const int threads = team_size(team);
    std::size_t total = 0;
    if (threads == 1) {
      moved_.resize(1);
      moved_[0].clear();
      list_moves(labels.data(), seen_.data(), 0, n, moved_[0]);
      for (std::uint32_t i : moved_[0]) move(sums_, i, labels[i]);
      if (!moved_[0].empty()) expected_moves_ = moved_[0].size();
      sums_.normalise();
      return moved_[0].size();
    }
    // One region, every thread on its share of the points: it lists the moves there and,
    // when the moves expected pay for partial sums (a clear and a merge of every word on every
    // thread), applies them to a partial sum of its own; else they are applied to the sums
    // after the region.
    const bool spread = expected_moves_ * 4 >= partial_words_per_thread();
    moved_.resize(static_cast<std::size_t>(threads));
    found_.assign(static_cast<std::size_t>(threads), 0);
    if (spread)
      while (partial_.size() < static_cast<std::size_t>(threads)) partial_.emplace_back(layout_, sums_.clusters());
#pragma omp parallel for schedule(static) num_threads(team_size(team))
    for (int t = 0; t < threads; ++t) {
      std::vector<std::uint32_t>& list = moved_[static_cast<std::size_t>(t)];
      list.clear();
      list_moves(labels.data(), seen_.data(), first_of(t, team, n), first_of(t + 1, team, n), list);
      if (spread) {
        exact_sums& part = partial_[static_cast<std::size_t>(t)];
        part.clear();
        for (std::uint32_t i : list) move(part, i, labels[i]);
        part.normalise();
      }
      found_[static_cast<std::size_t>(t)] = list.size();
    }
    for (std::size_t f : found_) total += f;
    if (total == 0) return 0;
    expected_moves_ = total;
    if (spread) {
      for (int t = 0; t < threads; ++t) sums_.merge(partial_[static_cast<std::size_t>(t)]);
    } else {
      for (const auto& list : moved_)
        for (std::uint32_t i : list) move(sums_, i, labels[i]);
    }
    sums_.normalise();
    return total;
  }

  // OUT means (k x d doubles, row-major), counts; an empty cluster keeps its row of out.
  void means(std::vector<double>& out, std::vector<int>& counts) {
    const std::size_t d = layout_.d;
    for (std::size_t c = 0; c < sums_.clusters(); ++c) {
      counts[c] = static_cast<int>(sums_.count(c));
      if (counts[c] > 0) sums_.mean(c, out.data() + c * d);
    }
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
    leave(target, static_cast<std::size_t>(from), i);
    join(target, static_cast<std::size_t>(to), i);
    seen_[i] = to;
  }

  void join(exact_sums& target, std::size_t c, std::size_t i) {
    if (doubles_ != nullptr)
      target.add(c, doubles_->values + i, doubles_->n);
    else
      target.add(c, points_.row(i));
  }

  void leave(exact_sums& target, std::size_t c, std::size_t i) {
    if (doubles_ != nullptr)
      target.subtract(c, doubles_->values + i, doubles_->n);
    else
      target.subtract(c, points_.row(i));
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
  const point_view* doubles_;
  const exact_layout& layout_;
  exact_sums sums_;
  labels_t seen_;  // the labels the sums stand for
  thread_team run_;  // the run's; each region asks the owner for its share of it
  std::vector<exact_sums> partial_;
  std::vector<std::vector<std::uint32_t>> moved_;
  std::vector<std::size_t> found_;  // per thread, the moves its share held
  // Per thread of a pass that hands over its moves; padded, so that no two threads' counts
  // and list heads share a cache line.
  struct slot_state {
    std::size_t moves = 0;
    bool cleared = false;
    std::vector<std::uint32_t> points;  // listed moves: the point and its new label
    std::vector<int> to;
    char apart[128];
  };
  std::vector<slot_state> slots_;
  bool spread_ = false;  // the open pass adds its moves to partial sums (else it lists them)
  bool reported_ = false;  // the last pass handed over its moves
  std::size_t last_moves_ = 0;  // how many it handed over
  // Before any move is seen, a quarter of the points: the first follow of a run usually
  // finds none, and the next finds many.
  std::size_t expected_moves_;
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

// The margin of a run in exact arithmetic (core/float_slack.h): twice what rounding to the
// float table moves a point and a centre. A conditioned value v (below 2 in magnitude for
// the data and their means; a starting centre may lie further out) is rounded twice, in the
// double subtraction and to float: within |v| (2^-24 + 2^-52) + 2^-149 of the exact one.
float exact_margin(const float_rows& start, std::size_t d) {
  double largest = 2.0;
  for (std::size_t c = 0; c < start.rows(); ++c)
    for (std::size_t j = 0; j < d; ++j) largest = std::max(largest, std::fabs(static_cast<double>(start(c, j))));
  const double coordinate = (2.0 + largest) * (0x1p-24 + 0x1p-52) + 0x1p-148;
  const double margin = 2.0 * std::sqrt(static_cast<double>(d)) * coordinate * (1 + 0x1p-10);
  return std::nextafter(static_cast<float>(margin), std::numeric_limits<float>::infinity());
}

// A certified run at the front door: Lloyd's algorithm in exact arithmetic on the caller's
// doubles, with stats::kmeans's (Lloyd) rule for stopping and counting. Every pass assigns
// every point (the first always counts as a change); the run stops after the first pass
// that changes no label, reporting the passes made, or when tol > 0 and the centres moved by
// at most tol; after iter.max passes it returns the means of the last assignment and reports
// iter.max + 1, not converged. The centres in force are doubles; the steps search their
// float images (exact_points::condition).
run_result run_exact(const driver& drv, const float_rows& points, const float_rows& seeds,
                     const run_options& given) {
  const exact_points& exact_in = *given.exact;
  const std::size_t d = points.cols(), k = seeds.rows();
  std::vector<double> centres(exact_in.seeds, exact_in.seeds + k * d), fresh = centres;
  float_rows start(static_cast<long long>(k), static_cast<long long>(d));
  exact_in.condition(centres.data(), start);
  run_options options = given;
  options.exact_margin = exact_margin(start, d);
  loop_state s(points, start, options);
  std::unique_ptr<assignment_step> step = drv.step(s);
  const float tol_f = static_cast<float>(options.tol);
  run_result out;

  const thread_team run_team =
      threads_for_work(options.threads, distance_work(static_cast<double>(s.n) * s.k, s.d));
  exact_update exact(points, *exact_in.layout, s.k, run_team, &exact_in.data);
  // The moves are found by comparing labels after each pass, which counts them.
  s.moves = nullptr;
  // The steps keep their own float choices; the run's labels are those with every unsure
  // point decided again.
  std::vector<unsigned char> unsure(s.n, 0);
  s.unsure = unsure.data();
  labels_t labels;
  centroid_blocks screen_blocks;
  const auto decide = [&]() {
    if (!step->marks_unsure())
      screen_points(points, s.centroids, s.slack, nullptr, s.unsure, s.distance_count, screen_blocks,
                    s.threads);
    labels = s.labels;
    out.refined += decide_unsure(points, s.centroids, s.slack, exact_in, centres, s.unsure, labels.data());
  };

  step->first(s);
  decide();
  int passes = 1;
  exact.start(labels);
  while (true) {
    ++s.iteration;
    step->settle(s);
    fresh = centres;  // an empty cluster keeps its centre
    exact.means(fresh, s.counts);
    exact_in.condition(fresh.data(), s.new_centroids);
    note_empty_clusters(s.counts, out.emptied);
    if (passes >= options.max_iter) {
      centres.swap(fresh);
      s.centroids = s.new_centroids;
      out.iterations = options.max_iter + 1;
      break;
    }
    centroid_shifts(s.new_centroids, s.centroids, s.shift);
    if (step->counts_moves()) s.distance_count += s.k;
    const float rms = rms_shift(s.shift);
    if (options.tol > 0 && converged(rms, tol_f)) {
      out.converged = true;
      out.iterations = passes;
      break;
    }
    centres.swap(fresh);
    s.centroids = s.new_centroids;
    step->next(s);
    decide();
    ++passes;
    const bool moved = exact.follow(labels) > 0;
    const bool go_on = options.proceed(s.iteration, rms, s.distance_count);
    if (!moved) {
      out.converged = true;
      out.iterations = passes;
      break;
    }
    if (!go_on) {
      out.stopped = true;
      out.iterations = passes;
      break;
    }
  }
  out.centroids = std::move(s.centroids);
  out.passes = passes;
  out.updates = s.iteration;
  out.exact_centroids = std::move(centres);
  out.labels = std::move(labels);
  out.distance_count = s.distance_count;
  return out;
}

}  // namespace

run_result run_iterations(const driver& drv, const float_rows& points, const float_rows& seeds,
                          const run_options& options, const exact_layout* layout) {
  if (options.door && options.exact != nullptr) return run_exact(drv, points, seeds, options);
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
    s.moves = exact.get();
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
