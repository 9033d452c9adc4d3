#include "engine/auto_step.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "core/distance.h"
#include "core/driver.h"
#include "core/steps.h"

namespace quarvel {

namespace {

// What a pass costs, in units of one distance of Lloyd's pass at this width. A distance of
// Lloyd's costs about d + lloyd_overhead coordinate steps; a counted distance of a bound
// algorithm per_coordinate * d + per_distance, and its bound test of a point per_point.
// Fitted once on this machine, one thread, on the path qkmeans() runs (certified, exact
// arithmetic on the doubles, each pass the float filter), from the time and count of the
// passes after the first (runs of 6 and 18 iterations, the difference over 12) on eight
// shapes from 200,000 x 2 to 50,000 x 64, k from 50 to 1,000 (bench/auto_calibrate.R,
// bench/results/auto-calibrate-exact.csv; load average 33 to 40 on 8 shared cores, so a
// rough fit: it foretells Hamerly's passes within 0.6x to 1.4x). A later pass over Lloyd's,
// measured there: Hamerly 0.17 (uniform, d = 2, k = 1,000) to 0.83 (uniform, d = 8),
// Annulus 0.11 to 0.96, Exponion 0.23 to 0.98; per counted distance Hamerly 0.8x to 2.3x
// Lloyd's, Annulus 1.3x to 11x, Exponion 1.4x to 50x. (On the float path alone, before the
// exact decisions, Lloyd's pass was 3x to 7x cheaper, and Hamerly 2.6x to 6x dearer
// per distance: bench/results/auto-calibrate.csv.)
constexpr double lloyd_overhead = 4.0;
struct pass_price {
  const driver* algorithm;
  double per_coordinate;
  double per_distance;
  double per_point;
};

double lloyd_units(std::size_t d) { return static_cast<double>(d) + lloyd_overhead; }

double price_of(const pass_price& p, std::size_t d, double distances, double points) {
  const double distance = p.per_coordinate * static_cast<double>(d) + p.per_distance;
  return (distances * distance + points * p.per_point) / lloyd_units(d);
}

// The bound algorithm auto switches to: Hamerly, the cheapest per distance, whose pruning
// the probe below foretells. Annulus and Exponion prune more but pay more per distance and
// per point (fitted: 1.3 d + 5 and 1.2 d + 10 per distance, 194 and 148 per point); Elkan
// keeps k bounds a point and pays the most per distance of all.
const pass_price prices[] = {
    {&hamerly_driver, 1.3, 1.9, 125.0},
};

// The probe: Hamerly's bounds kept for a fixed sample of the points while Lloyd runs, which
// foretells how many points a bound pass would have to search. Its distances are counted.
// Sampled only where it costs at most 1/64 of a Lloyd pass.
constexpr std::size_t probe_points = 256;
constexpr std::size_t probe_spread = 64;

// A bound algorithm is tried when the probe foretells a pass at most this share of Lloyd's
// and its first pass, a full search, is paid back within as many passes as the run has made
// so far (a run that has gone t passes is taken to go about t more, up to its limit); it is
// dropped when a measured pass costs more than Lloyd's.
constexpr double try_share = 0.8;
// After a bound algorithm is dropped, the probe waits this many passes, doubled at each drop.
constexpr int first_wait = 2;

enum class planned { lloyd, bound_first, bound_next };

class auto_step final : public assignment_step {
 public:
  auto_step(loop_state& s, const std::string& guess) : lloyd_(lloyd_driver.step(s)) {
    if (!s.options.certified)
      throw std::invalid_argument("algorithm \"auto\" switches algorithms between passes, which only certified runs allow.");
    // Where the rule table names Lloyd, Lloyd runs alone; where it names a bound algorithm,
    // the run starts with Hamerly (in runs decided exactly, which make Lloyd's pass dear,
    // it was the cheaper on seven of eight calibration shapes) and keeps it while its
    // measured passes cost less than Lloyd's; after a drop the probe decides.
    candidate_ = guess != lloyd_driver.name && fits(s, prices[0]) ? &prices[0] : nullptr;
    probing_ = candidate_ != nullptr && s.n >= probe_points * probe_spread;
  }

  void first(loop_state& s) override {
    if (candidate_ != nullptr) {
      bound_ = candidate_->algorithm->step(s);
      bound_->first(s);
      note(*bound_);
      plan_ = planned::bound_next;
      return;
    }
    lloyd_->first(s);
    note(*lloyd_);
  }

  void next(loop_state& s) override {
    switch (plan_) {
      case planned::lloyd:
        lloyd_->next(s);
        note(*lloyd_);
        if (probing_) lloyd_pass_seen(s);
        return;
      case planned::bound_first:
        bound_ = candidate_->algorithm->step(s);
        bound_->first(s);
        note(*bound_);
        plan_ = planned::bound_next;
        return;
      case planned::bound_next:
        bound_pass(s);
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

  // After each pass: what ran it, and whether it marked its unsure points.
  void note(const assignment_step& step) {
    marks_unsure_ = step.marks_unsure();
    const char* name = &step == lloyd_.get() ? lloyd_driver.name : candidate_->algorithm->name;
    if (runs_.empty() || runs_.back().name != name)
      runs_.push_back(stretch{name, 1});
    else
      ++runs_.back().passes;
  }

  double lloyd_pass(const loop_state& s) const { return static_cast<double>(s.n) * static_cast<double>(s.k); }

  // A running bound step's pass, kept while it costs no more than Lloyd's would.
  void bound_pass(loop_state& s) {
    const distance_counter before = s.distance_count;
    bound_->next(s);
    note(*bound_);
    const double cost = price_of(*candidate_, s.d, static_cast<double>(s.distance_count - before), static_cast<double>(s.n));
    if (cost <= lloyd_pass(s)) return;
    bound_.reset();
    plan_ = planned::lloyd;
    wait_ *= 2;
    retry_at_ = s.iteration + wait_;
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
  // switches to the candidate for the next pass.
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
    const double foretold = price_of(*candidate_, s.d, distances, n);
    const double lloyd = lloyd_pass(s);
    if (foretold > try_share * lloyd) return;
    const double first = price_of(*candidate_, s.d, n * k + k * (k - 1.0) / 2.0, n);
    const int left = s.options.max_iter - s.iteration;
    const double horizon = static_cast<double>(left < s.iteration ? left : s.iteration);
    if (first + (horizon - 1.0) * foretold <= horizon * lloyd) plan_ = planned::bound_first;
  }

  std::unique_ptr<assignment_step> lloyd_;
  std::unique_ptr<assignment_step> bound_;  // the running bound step, if any
  const pass_price* candidate_ = nullptr;   // the bound algorithm auto may switch to
  bool probing_ = false;
  bool marks_unsure_ = false;
  planned plan_ = planned::lloyd;
  int wait_ = first_wait / 2;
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
