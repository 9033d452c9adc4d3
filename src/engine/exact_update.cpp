#include "engine/exact_update.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first point of thread t's share of n.
std::size_t first_of(int t, const thread_team& team, std::size_t n) {
  return n * static_cast<std::size_t>(t) / static_cast<std::size_t>(team_size(team));
}

}  // namespace

exact_update::exact_update(const float_rows& points, const exact_layout& layout, std::size_t k,
                           const thread_team& run, const point_view* doubles)
    : points_(points), doubles_(doubles), layout_(layout), sums_(layout, k), seen_(points.rows(), 0), run_(run),
      expected_moves_(points.rows() / 4) {}

// A move takes 2d values, each a few words of its sums and a read of the point, at about 8
// times what adding one word costs; partial sums cost a clear of every word on each thread
// and a merge of every thread's words on one.
bool exact_update::spread_pays(int threads) const {
  return static_cast<double>(expected_moves_) * 16.0 * static_cast<double>(layout_.d) >=
         static_cast<double>(threads) * static_cast<double>(partial_words_per_thread());
}

void exact_update::grow_partials(int threads) {
  while (partial_.size() < static_cast<std::size_t>(threads)) partial_.emplace_back(layout_, sums_.clusters());
}

void exact_update::start(const labels_t& labels) {
  const std::size_t n = points_.rows();
  seen_ = labels;
  // An exact addition costs about what a distance coordinate does.
  const thread_team team = threads_within(run_, distance_work(static_cast<double>(n), layout_.d));
  const int threads = team_size(team);
  if (threads == 1) {
    join_all(sums_, labels, 0, n);
    sums_.normalise();
    return;
  }
  // Every thread into a cleared partial sum of its own; then all merge into the sums.
  grow_partials(threads);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (int t = 0; t < threads; ++t) {
    exact_sums& part = partial_[static_cast<std::size_t>(t)];
    part.clear();
    join_all(part, labels, first_of(t, team, n), first_of(t + 1, team, n));
    part.normalise();
  }
  for (int t = 0; t < threads; ++t) sums_.merge(partial_[static_cast<std::size_t>(t)]);
  sums_.normalise();
}

// Partial sums for a pass's threads, when the moves expected pay for clearing and merging
// them (each is cleared by its thread on its first move); else a list per thread, applied
// when the pass closes.
bool exact_update::open(int threads) {
  spread_ = spread_pays(threads);
  if (spread_) grow_partials(threads);
  if (slots_.size() < static_cast<std::size_t>(threads)) slots_.resize(static_cast<std::size_t>(threads));
  for (slot_state& slot : slots_) {
    slot.moves = 0;
    slot.cleared = false;
    slot.points.clear();
    slot.to.clear();
  }
  return true;
}

void exact_update::moved(int slot, std::size_t i, int to) {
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

void exact_update::close() {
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

std::size_t exact_update::follow(const labels_t& labels) {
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
    move_all(sums_, moved_[0], labels);
    if (!moved_[0].empty()) expected_moves_ = moved_[0].size();
    sums_.normalise();
    return moved_[0].size();
  }
  // One region, every thread on its share of the points: it lists the moves there and,
  // when the moves expected pay for partial sums (a clear and a merge of every word on every
  // thread), applies them to a partial sum of its own; else they are applied to the sums
  // after the region.
  const bool spread = spread_pays(threads);
  moved_.resize(static_cast<std::size_t>(threads));
  found_.assign(static_cast<std::size_t>(threads), 0);
  if (spread) grow_partials(threads);
#pragma omp parallel for schedule(static) num_threads(team_size(team))
  for (int t = 0; t < threads; ++t) {
    std::vector<std::uint32_t>& list = moved_[static_cast<std::size_t>(t)];
    list.clear();
    list_moves(labels.data(), seen_.data(), first_of(t, team, n), first_of(t + 1, team, n), list);
    if (spread) {
      exact_sums& part = partial_[static_cast<std::size_t>(t)];
      part.clear();
      move_all(part, list, labels);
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
    for (const auto& list : moved_) move_all(sums_, list, labels);
  }
  sums_.normalise();
  return total;
}

void exact_update::means(std::vector<double>& out, std::vector<int>& counts) {
  const std::size_t d = layout_.d;
  for (std::size_t c = 0; c < sums_.clusters(); ++c) {
    counts[c] = static_cast<int>(sums_.count(c));
    if (counts[c] > 0) sums_.mean(c, out.data() + c * d);
  }
}

void exact_update::means(float_rows& out, std::vector<int>& counts, const float_rows* keep) {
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

void exact_update::move(exact_sums& target, std::size_t i, int to) {
  const int from = seen_[i];
  if (from == to) return;
  if (doubles_ != nullptr) {
    target.move(static_cast<std::size_t>(from), static_cast<std::size_t>(to), doubles_->values + i, doubles_->n);
  } else {
    target.subtract(static_cast<std::size_t>(from), points_.row(i));
    target.add(static_cast<std::size_t>(to), points_.row(i));
  }
  seen_[i] = to;
}

void exact_update::move_all(exact_sums& target, const std::vector<std::uint32_t>& list, const labels_t& labels) {
  if (doubles_ == nullptr) {
    for (std::uint32_t i : list) move(target, i, labels[i]);
    return;
  }
  // A point's doubles lie d columns apart: the next point's are asked for while this one's
  // are added, so that their cache misses overlap.
  const double* values = doubles_->values;
  const std::size_t n = doubles_->n, d = layout_.d;
  for (std::size_t q = 0; q < list.size(); ++q) {
#if defined(__GNUC__) || defined(__clang__)
    if (q + 1 < list.size())
      for (std::size_t t = 0; t < d; ++t) __builtin_prefetch(values + t * n + list[q + 1]);
#endif
    move(target, list[q], labels[list[q]]);
  }
}

void exact_update::join_all(exact_sums& target, const labels_t& labels, std::size_t first, std::size_t last) {
  if (doubles_ != nullptr) {
    target.join_rows(doubles_->values, doubles_->n, first, last, labels.data());
    return;
  }
  for (std::size_t i = first; i < last; ++i) target.add(static_cast<std::size_t>(labels[i]), points_.row(i));
}

}  // namespace quarvel
