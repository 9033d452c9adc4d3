#include "engine/auto_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "core/assign.h"
#include "core/centroid_pairs.h"
#include "core/distance.h"
#include "core/driver.h"
#include "core/steps.h"
#include "core/thread_budget.h"

namespace quarvel {

namespace {

// What a pass costs, in units of one distance of Lloyd's pass at this width. A distance of
// Lloyd's costs about d + lloyd_overhead coordinate steps; a counted distance of a bound
// algorithm per_coordinate * d + per_distance + per_search_coordinate * d / k, its bound
// test of a point per_point, and its pass per_pair for each pair of centroids. Fitted by
// least squares on the path qkmeans() runs (certified, exact arithmetic on the doubles,
// Lloyd's pass marking its own unsure points), one thread, from the time and count of the
// passes after the first (runs of 6 and 18 iterations, the difference over 12) on eleven
// shapes from 1,000,000 x 2 to 200,000 x 64, k from 50 to 1,000 (bench/auto_calibrate.R,
// bench/results/auto-calibrate-exact.csv; load average 1 to 5 on 8 shared cores). Hamerly
// was refitted on them once its search took the blocked two-nearest pass; Annulus and
// Exponion keep the fit of the nine shapes before. A rough fit, within about 0.6x to 1.5x of
// a pass, which is why auto tries the algorithms on the run rather than trusting it alone.
// At 1,000,000 x 2, k = 1,000 a later pass cost Hamerly 0.25, Annulus 0.28 and Exponion
// 0.23 of Lloyd's.
constexpr double lloyd_overhead = 4.0;
struct pass_price {
  const driver* algorithm;
  double per_coordinate;
  double per_distance;
  double per_point;
  double per_pair;  // per pair of centroids and pass: the work of its tables that no count sees
  // Per point searched (a k-th of its counted distances) and coordinate: its own distance
  // and the rest of its search's setup, which weigh against k where the points are wide.
  double per_search_coordinate;
};

double lloyd_units(std::size_t d) { return static_cast<double>(d) + lloyd_overhead; }

double price_of(const pass_price& p, const loop_state& s, double distances, double points) {
  const double k = static_cast<double>(s.k);
  const double distance = p.per_coordinate * static_cast<double>(s.d) + p.per_distance +
                          p.per_search_coordinate * static_cast<double>(s.d) / k;
  return (distances * distance + points * p.per_point + k * k * p.per_pair) / lloyd_units(s.d);
}

// The bound algorithms auto runs, which keep the same two bounds a point, so that one takes
// over from another between passes without a full search: Hamerly first, the cheapest per
// distance, whose pruning the probe below foretells. Annulus and Exponion prune more but pay
// more per distance, per point, and per pass for their sorted tables (Exponion's k lists of
// k, about 2 k^2 distances and a re-sort; Annulus's batches measure the union of their norm
// ranges, a cost that grows with k). Fitted on bench/results/auto-calibrate-exact.csv by
// least squares, per pass after the first; Elkan keeps k bounds a point and pays the most per
// distance of all.
constexpr int hamerly = 0;
constexpr int annulus = 1;
constexpr int exponion = 2;
constexpr int bound_kinds = 3;
const pass_price prices[bound_kinds] = {
    {&hamerly_driver, 1.09, 4.58, 192.0, 0.0, 52.7},
    {&annulus_driver, 1.56, 50.2, 881.0, 41.0, 0.0},
    {&exponion_driver, 2.49, 27.7, 870.0, 511.0, 0.0},
};

// The probe: Hamerly's bounds kept for a fixed sample of the points while Lloyd runs, which
// foretells how many points a bound pass would have to search. Its distances are counted.
// Sampled only where it costs at most 1/64 of a Lloyd pass.
constexpr std::size_t probe_points = 256;
constexpr std::size_t probe_spread = 64;
// A foretold bound pass samples at most this many points (and at most n / 256, so the
// sample costs at most 1/256 of a Lloyd pass); a ball of Exponion's that
// holds 1/exponion_sweep_ratio of the centroids or more is swept against them all, as it does.
constexpr std::size_t foresight_sample = 64;
constexpr std::size_t exponion_sweep_ratio = 8;

// A bound algorithm is tried when the probe foretells a pass at most this share of Lloyd's
// and its first pass, a full search, is paid back within as many passes as the run has made
// so far (a run that has gone t passes is taken to go about t more, up to its limit); it is
// dropped after two home passes in a row priced above Lloyd's.
constexpr double try_share = 0.8;
// After a bound algorithm is dropped, the probe waits this many passes, doubled at each drop.
constexpr int first_wait = 2;
// A trial costs a pass of an algorithm that may be the dearer: one that lost waits this many
// passes before its next, doubled each time it loses, and the home algorithm runs at least
// home_between passes between any two trials.
constexpr int first_trial_wait = 4;
constexpr int home_between = 1;
// A trial takes over only where its pass cost at most this share of home's: passes that cost
// about the same do not flap between algorithms whose tables the model prices roughly.
constexpr double win_share = 0.9;
// A trial that wins saves about 1 - win_share of a pass for each pass after it, against the
// pass it may lose: none starts with fewer passes than this left before the run's limit.
constexpr int trial_horizon = 8;

enum class planned { lloyd, bound_first, bound_next };

class auto_step final : public assignment_step {
 public:
  auto_step(loop_state& s, const std::string& guess) : lloyd_(lloyd_driver.step(s)) {
    if (!s.options.certified)
      throw std::invalid_argument("algorithm \"auto\" switches algorithms between passes, which only certified runs allow.");
    for (int b = 0; b < bound_kinds; ++b) {
      fits_[b] = fits(s, prices[b]);
      wait_[b] = first_trial_wait;
      // The others are tried in turn once the first bound algorithm has made a pass on
      // its bounds.
      try_at_[b] = guess == prices[b].algorithm->name ? 1 : 2;
    }
    // Where the rule table names Lloyd, Lloyd runs alone; where it names a bound algorithm,
    // the run starts with Lloyd's passes and goes over to the bound algorithm whose pass the
    // bounds they leave foretell cheapest, once that is cheaper than Lloyd's (bound_pays); it
    // keeps a bound algorithm while its measured passes cost less than Lloyd's. A run that
    // marks no unsure points (not decided exactly) has no such bounds: it starts with
    // Hamerly's full first pass, and after a drop the probe decides.
    home_ = guess != lloyd_driver.name && fits_[hamerly] ? hamerly : -1;
    probing_ = home_ >= 0 && s.n >= probe_points * probe_spread;
  }

  void first(loop_state& s) override {
    if (home_ >= 0 && s.unsure == nullptr) {
      bound_first(s);
      return;
    }
    lloyd_pass(s, true);
  }

  void next(loop_state& s) override {
    switch (plan_) {
      case planned::lloyd: {
        const int b = bound_pays(s);
        if (b >= 0) {
          // The loop counted no moves for a Lloyd pass; the bound pass takes them.
          s.distance_count += s.k;
          plan_ = planned::bound_next;
          home_ = b;
          bound_pass(s, home_);
          return;
        }
        lloyd_pass(s, false);
        // A run decided exactly foretells from every point's bounds instead (bound_pays).
        if (probing_ && s.unsure == nullptr) lloyd_pass_seen(s);
        return;
      }
      case planned::bound_first:
        bound_first(s);
        return;
      case planned::bound_next:
        if (trial_ >= 0 && !judging_ && !trial_may_win(s)) lose_trial(s);
        bound_pass(s, trial_ >= 0 && !judging_ ? trial_ : home_);
        return;
    }
  }

  // The k moves of an update feed a running bound step's next pass, and only then.
  bool counts_moves() const override { return plan_ == planned::bound_next; }
  // As the step that made the last pass.
  bool marks_unsure() const override { return marks_unsure_; }

  std::string ran() const override {
    std::string out = "auto:";
    for (std::size_t i = 0; i < runs_.size(); ++i)
      out += (i ? ", " : " ") + runs_[i].name + " " + std::to_string(runs_[i].passes);
    return out;
  }

 private:
  struct stretch {
    std::string name;
    int passes;
  };

  static bool fits(const loop_state& s, const pass_price& p) {
    try {
      p.algorithm->check(p.algorithm->title, s.n, static_cast<int>(s.k), s.d);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // After each pass: what ran it (b: the bound algorithm, -1 for Lloyd), and whether it
  // marked its unsure points.
  void note(const char* name, const assignment_step& step, int b) {
    marks_unsure_ = step.marks_unsure();
    ran_last_ = b;
    if (runs_.empty() || runs_.back().name != name)
      runs_.push_back(stretch{name, 1});
    else
      ++runs_.back().passes;
  }

  double lloyd_price(const loop_state& s) const { return static_cast<double>(s.n) * static_cast<double>(s.k); }

  // Lloyd's pass. In a run decided exactly it is the marking pass (core/assign.h), made here
  // so that it also leaves each point's nearest and second-nearest distance: Hamerly's two
  // bounds, exact, from which a bound algorithm goes on at the next pass with no full search.
  void lloyd_pass(loop_state& s, bool first) {
    if (s.unsure == nullptr) {
      if (first)
        lloyd_->first(s);
      else
        lloyd_->next(s);
    } else {
      if (lloyd_upper_.size() != s.n) {
        lloyd_upper_.assign(s.n, 0.0f);
        lloyd_lower_.assign(s.n, 0.0f);
      }
      point_bounds out;
      out.upper = lloyd_upper_.data();
      out.lower = lloyd_lower_.data();
      assign_marking(s.points, s.centroids, s.slack, s.labels, s.unsure, s.distance_count, blocks_, s.threads, &out);
    }
    note(lloyd_driver.name, *lloyd_, -1);
  }

  // Which bound algorithm's pass, on the bounds Lloyd's last pass left, would cost least,
  // if one would cost less than Lloyd's (-1: none). Foretold with no credit for tightening
  // (every failing point searched): Hamerly and Annulus against every centroid, Exponion
  // against its ball, which is sampled only every so often while it does not pay.
  int bound_pays(loop_state& s) {
    if (home_ < 0 || s.unsure == nullptr || ran_last_ >= 0 || s.iteration < retry_at_) return -1;
    const bool ball = fits_[exponion] && s.iteration >= ball_at_;
    const foresight f = foresee(s, last_bounds(), ball);
    int best = -1;
    // As a trial must win: a pass foretold about as dear as Lloyd's stays Lloyd's, which the
    // model prices best.
    double best_price = win_share * lloyd_price(s);
    for (int b = 0; b < bound_kinds; ++b) {
      if (!fits_[b] || (b == exponion && !ball)) continue;
      const double price = foretold(s, b, f, false);
      if (price <= best_price) {
        best = b;
        best_price = price;
      }
    }
    if (ball && best != exponion) {
      ball_at_ = s.iteration + ball_wait_;
      ball_wait_ *= 2;
    }
    return best;
  }

  // A bound pass foretold from the bounds the last pass left, loosened by the update's moves
  // as a bound pass loosens them: the points whose bounds fail (counted on the run's
  // threads), and among a fixed sample of the points (every n / sample-th) those that fail:
  // the share of them still failing once the upper bound is the distance to the point's own
  // centroid and, where asked, the mean size of Exponion's ball: the centroids within
  // 2 s(a) + 2 u of a (s(a) half the distance from a to its nearest other), all k where the
  // ball is wide enough to be swept. The sample's distances are counted.
  struct foresight {
    double failing = 0.0;
    double searched = 1.0;  // of the failing points, the share searched
    double ball = 0.0;      // Exponion's mean ball
  };
  foresight foresee(loop_state& s, const point_bounds& bounds, bool ball) {
    const largest_movements moved = find_largest_movements(s.shift);
    // The bound algorithms' own test: the larger of l and the half-gap s(a) against u. The
    // half-gaps come from a walk over the centroid pairs, counted as theirs is.
    gap_.resize(s.k);
    for_each_centroid_pair(s.centroids, gap_, s.distance_count, gap_blocks_,
                           [](std::size_t, std::size_t, float, float) {}, s.threads);
    const auto loosened = [&](std::size_t i, float& u, float& floor) {
      const int a = s.labels[i];
      u = s.slack.carry_up(bounds.upper[i] + s.slack.movement(s.shift[static_cast<std::size_t>(a)]));
      const float l = s.slack.carry_down(bounds.lower[i] - s.slack.movement(a == moved.r ? moved.max2 : moved.max1));
      const float gap = gap_[static_cast<std::size_t>(a)];
      floor = l > gap ? l : gap;
      return !(floor >= s.slack.widen(u));
    };
    const thread_team team = threads_for_work(s.threads, distance_work(static_cast<double>(s.n), 8));
    const long long n = static_cast<long long>(s.n);
    long long failing = 0;
#pragma omp parallel for schedule(static) reduction(+ : failing) num_threads(team_size(team))
    for (long long i = 0; i < n; ++i) {
      float u, floor;
      failing += loosened(static_cast<std::size_t>(i), u, floor) ? 1 : 0;
    }
    foresight f;
    f.failing = static_cast<double>(failing);
    f.ball = static_cast<double>(s.k);
    if (failing == 0) return f;
    const std::size_t sample = std::min({foresight_sample, std::max<std::size_t>(8, s.n / 256), s.n});
    std::vector<float> from_a(ball ? s.k : 0);
    std::size_t sampled = 0, searched = 0;
    double in_balls = 0.0;
    for (std::size_t j = 0; j < sample; ++j) {
      const std::size_t i = j * (s.n / sample);
      float u, floor;
      if (!loosened(i, u, floor)) continue;
      ++sampled;
      const std::size_t a = static_cast<std::size_t>(s.labels[i]);
      const float tight = distance(s.points.row(i), s.centroids.row(a), s.d);
      s.distance_count += 1;
      searched += floor >= s.slack.widen(tight) ? 0 : 1;
      if (!ball) continue;
      float nearest_other = float_max;
      for (std::size_t c = 0; c < s.k; ++c) {
        from_a[c] = distance(s.centroids.row(a), s.centroids.row(c), s.d);
        if (c != a) nearest_other = std::min(nearest_other, from_a[c]);
      }
      s.distance_count += s.k;
      const float radius = nearest_other + 2.0f * u;
      std::size_t in_ball = 0;
      for (std::size_t c = 0; c < s.k; ++c) in_ball += from_a[c] <= radius ? 1 : 0;
      in_balls += in_ball * exponion_sweep_ratio >= s.k ? static_cast<double>(s.k) : static_cast<double>(in_ball);
    }
    // None of the sample fails: every failing point searched, Exponion's balls whole.
    if (sampled == 0) return f;
    f.searched = static_cast<double>(searched) / static_cast<double>(sampled);
    if (ball) f.ball = in_balls / static_cast<double>(sampled);
    return f;
  }

  // Bound algorithm b's pass as foretold: a distance for each failing point, and for each
  // searched one (every failing point unless `tightened`) every other centroid (Hamerly;
  // Annulus, whose norm ranges are not looked at, so this foretells no less than its pass
  // measures) or Exponion's ball; and the centroid pairs and moves.
  double foretold(const loop_state& s, int b, const foresight& f, bool tightened) const {
    const double k = static_cast<double>(s.k);
    const double per_searched = b == exponion ? f.ball : k - 1.0;
    const double searched = tightened ? f.searched : 1.0;
    const double distances = f.failing * (1.0 + searched * per_searched) + k * (k - 1.0) / 2.0 + k;
    return price_of(prices[b], s, distances, static_cast<double>(s.n));
  }

  // Whether a trial due for this pass may win: Annulus is tried as it comes; Hamerly and
  // Exponion only where their pass, foretold from home's bounds (tightening sampled), would
  // cost less than win_share of home's last. One that would not loses its trial unrun.
  bool trial_may_win(loop_state& s) {
    if (trial_ == annulus) return true;
    return foretold(s, trial_, foresee(s, last_bounds(), trial_ == exponion), true) < win_share * cost_[home_];
  }

  // The bounds the last pass left: a bound step's, or those of Lloyd's pass.
  point_bounds last_bounds() {
    if (ran_last_ >= 0) return held_[ran_last_]->bounds();
    point_bounds out;
    out.upper = lloyd_upper_.data();
    out.lower = lloyd_lower_.data();
    return out;
  }

  // What Lloyd's pass would cost in place of a bound pass that counted `distances`: its n k
  // distances, and where it marks no unsure points of its own, the exact run's screen, which
  // measures again against every centroid about the points a bound pass had to search.
  double lloyd_instead(const loop_state& s, double distances) const {
    const double all = lloyd_price(s);
    if (lloyd_->marks_unsure()) return all;
    return all + (distances < all ? distances : all);
  }

  assignment_step& step_of(loop_state& s, int b) {
    if (!held_[b]) held_[b] = prices[b].algorithm->step(s);
    return *held_[b];
  }

  // The home algorithm's first pass, a full search that sets its bounds.
  void bound_first(loop_state& s) {
    assignment_step& step = step_of(s, home_);
    step.first(s);
    note(prices[home_].algorithm->name, step, home_);
    plan_ = planned::bound_next;
  }

  // A pass of bound algorithm b on the bounds the last pass left (taken over from the step
  // that made it where that was another), then what the next pass runs.
  void bound_pass(loop_state& s, int b) {
    assignment_step& step = step_of(s, b);
    if (ran_last_ != b) step.take_bounds(last_bounds());
    const distance_counter before = s.distance_count;
    step.next(s);
    note(prices[b].algorithm->name, step, b);
    const double distances = static_cast<double>(s.distance_count - before);
    const double cost = price_of(prices[b], s, distances, static_cast<double>(s.n));
    cost_[b] = cost;
    if (b == trial_) {
      // The home algorithm runs the next pass, and the trial is judged against the mean of
      // its passes either side (both fall as the centroids come to rest).
      judging_ = true;
      return;
    }
    if (judging_) {
      judge(s, cost);
      return;
    }
    home_before_ = cost;
    // Dropped after two passes in a row dearer than Lloyd's: the first pass on bounds from
    // Lloyd's follows the largest moves of the run and searches the most.
    over_lloyd_ = cost > lloyd_instead(s, distances) ? over_lloyd_ + 1 : 0;
    if (over_lloyd_ >= 2) {
      drop(s);
      return;
    }
    if (s.options.max_iter - s.iteration < trial_horizon) return;
    for (int c = 0; c < bound_kinds; ++c) {
      if (c == home_ || !fits_[c] || s.iteration < try_at_[c] || s.iteration < quiet_until_) continue;
      // Not where its pass would cost more than home's with no distance at all.
      if (price_of(prices[c], s, 0.0, static_cast<double>(s.n)) >= cost) continue;
      trial_ = c;
      return;
    }
  }

  // After a trial and the home pass that follows it: the trial's algorithm becomes home if
  // its pass cost less than win_share of the geometric mean of home's passes either side;
  // the loser is tried again after a wait that doubles each time it loses. Its step is kept,
  // tables and all, so a later trial builds none (the bounds are handed over at its pass).
  void judge(const loop_state& s, double cost) {
    const int t = trial_;
    trial_ = -1;
    judging_ = false;
    const double home_then = std::sqrt(home_before_ * cost);
    home_before_ = cost;
    int loser = t;
    if (cost_[t] < win_share * home_then) {
      loser = home_;
      home_ = t;
    }
    wait_after_loss(s, loser);
  }

  // A trial foretold to lose is lost without its pass; home runs the pass.
  void lose_trial(const loop_state& s) {
    const int t = trial_;
    trial_ = -1;
    wait_after_loss(s, t);
  }

  void wait_after_loss(const loop_state& s, int loser) {
    try_at_[loser] = s.iteration + wait_[loser];
    quiet_until_ = s.iteration + home_between;
    wait_[loser] *= 2;
  }

  // Back to Lloyd: the bound steps go, with their bounds.
  void drop(loop_state& s) {
    over_lloyd_ = 0;
    for (std::unique_ptr<assignment_step>& h : held_) h.reset();
    plan_ = planned::lloyd;
    lloyd_wait_ *= 2;
    retry_at_ = s.iteration + lloyd_wait_;
    if (probing_) probe_start(s);  // the next Lloyd pass starts the probe afresh
  }

  // The probe's sample: every (n / probe_points)-th point.
  std::size_t sample_point(const loop_state& s, std::size_t j) const { return j * (s.n / probe_points); }

  void probe_start(loop_state&) { probe_ready_ = false; }

  // Every distance of sample point j to the centroids in force: its nearest (label a), the
  // nearest distance u and the second-nearest l, as Hamerly's search leaves them.
  void probe_search(loop_state& s, std::size_t j) {
    const float* x = s.points.row(sample_point(s, j));
    float best = float_max, second = float_max;
    int a = 0;
    for (std::size_t c = 0; c < s.k; ++c) {
      const float dist = distance(x, s.centroids.row(c), s.d);
      if (dist < best) {
        second = best;
        best = dist;
        a = static_cast<int>(c);
      } else if (dist < second) {
        second = dist;
      }
    }
    s.distance_count += s.k;
    probe_label_[j] = a;
    probe_upper_[j] = best;
    probe_lower_[j] = second;
  }

  // After a Lloyd pass: the probe's bounds follow the update, and the share of the sample a
  // Hamerly pass would have searched foretells its cost. A foretold pass cheap enough
  // switches back to the home algorithm for the next pass.
  void lloyd_pass_seen(loop_state& s) {
    if (!probe_ready_) {
      probe_label_.assign(probe_points, 0);
      probe_upper_.assign(probe_points, 0.0f);
      probe_lower_.assign(probe_points, 0.0f);
      for (std::size_t j = 0; j < probe_points; ++j) probe_search(s, j);
      probe_ready_ = true;
      return;
    }
    const largest_movements moved = find_largest_movements(s.shift);
    std::size_t tightened = 0, searched = 0;
    for (std::size_t j = 0; j < probe_points; ++j) {
      const int a = probe_label_[j];
      float& u = probe_upper_[j];
      float& l = probe_lower_[j];
      u += s.shift[static_cast<std::size_t>(a)];
      l -= a == moved.r ? moved.max2 : moved.max1;
      if (l >= u) continue;
      ++tightened;
      u = distance(s.points.row(sample_point(s, j)), s.centroids.row(static_cast<std::size_t>(a)), s.d);
      s.distance_count += 1;
      if (l >= u) continue;
      ++searched;
      probe_search(s, j);
    }
    if (s.iteration < retry_at_) return;
    // Hamerly's pass as the sample foretells it: every point tested, the tightened ones one
    // distance each, the searched ones the other k - 1, and the centroid pairs and moves.
    const double n = static_cast<double>(s.n), k = static_cast<double>(s.k);
    const double share_tightened = static_cast<double>(tightened) / probe_points;
    const double share_searched = static_cast<double>(searched) / probe_points;
    const double distances = n * (share_tightened + share_searched * (k - 1.0)) + k * (k - 1.0) / 2.0 + k;
    const double foretold = price_of(prices[hamerly], s, distances, n);
    const double lloyd = lloyd_price(s);
    if (foretold > try_share * lloyd) return;

    const double first = price_of(prices[home_], s, n * k + k * (k - 1.0) / 2.0, n);
    const int left = s.options.max_iter - s.iteration;
    const double horizon = static_cast<double>(left < s.iteration ? left : s.iteration);
    if (first + (horizon - 1.0) * foretold <= horizon * lloyd) plan_ = planned::bound_first;
  }

  std::unique_ptr<assignment_step> lloyd_;
  centroid_blocks blocks_;                         // Lloyd's pass's, reloaded each pass
  std::vector<float> gap_;                         // the half-gaps foresee() last found
  centroid_blocks gap_blocks_;                     // and the blocks it found them from
  big_vector<float> lloyd_upper_, lloyd_lower_;    // the bounds Lloyd's last pass left
  int ball_at_ = 0;                                // Exponion's ball sampled from this iteration
  int ball_wait_ = 1;                              // doubled each time the sampled ball does not pay
  std::unique_ptr<assignment_step> held_[bound_kinds];  // the bound steps alive, with their bounds
  bool fits_[bound_kinds] = {};
  double cost_[bound_kinds] = {};  // each one's last pass, priced
  int try_at_[bound_kinds] = {};   // the iteration from which each may be tried again
  int wait_[bound_kinds] = {};
  int home_ = -1;                  // the bound algorithm that runs between trials
  int trial_ = -1;                 // the one on trial, if any
  bool judging_ = false;           // the trial has run; home's pass after it judges it
  double home_before_ = 0.0;       // home's last pass before the trial, priced
  int quiet_until_ = 0;            // no trial before this iteration
  int over_lloyd_ = 0;             // home's passes in a row priced above Lloyd's
  int ran_last_ = -1;              // the bound algorithm of the last pass (-1: Lloyd)
  bool probing_ = false;
  bool marks_unsure_ = false;
  planned plan_ = planned::lloyd;
  int lloyd_wait_ = first_wait / 2;
  int retry_at_ = 0;
  bool probe_ready_ = false;
  std::vector<int> probe_label_;
  std::vector<float> probe_upper_, probe_lower_;
  std::vector<stretch> runs_;
};

}  // namespace

std::unique_ptr<assignment_step> make_auto_step(loop_state& s, const std::string& guess) {
  return std::unique_ptr<assignment_step>(new auto_step(s, guess));
}

}  // namespace quarvel
