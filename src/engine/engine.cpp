#include "engine/engine.h"

#include <sstream>
#include <stdexcept>

#include "engine/auto_step.h"
#include "engine/exact_update.h"
#include "engine/iteration_loop.h"

namespace quarvel {

namespace {

// In algorithm_id order: both come from QUARVEL_ALGORITHMS.
#define QUARVEL_DRIVER_ENTRY(name) &name##_driver,
const driver* const drivers[] = {QUARVEL_ALGORITHMS(QUARVEL_DRIVER_ENTRY)};
#undef QUARVEL_DRIVER_ENTRY

const driver& driver_of(algorithm_id id) { return *drivers[static_cast<int>(id)]; }

}  // namespace

int algorithm_count() { return static_cast<int>(sizeof drivers / sizeof drivers[0]); }

bool algorithm_from_name(const std::string& name, algorithm_id& out) {
  for (int i = 0; i < algorithm_count(); ++i) {
    if (name == drivers[i]->name) {
      out = static_cast<algorithm_id>(i);
      return true;
    }
  }
  return false;
}

const char* algorithm_name(algorithm_id id) { return driver_of(id).name; }

void check_run(algorithm_id id, std::size_t n, int k, std::size_t d) {
  const driver& drv = driver_of(id);
  drv.check(drv.title, n, k, d);
}

namespace {

void check_inputs(algorithm_id id, const float_rows& points, const float_rows& seeds) {
  if (points.rows() == 0) throw std::invalid_argument("`data` has no rows: at least one point is needed.");
  if (seeds.rows() == 0) throw std::invalid_argument("no starting centroids: at least one is needed.");
  if (seeds.cols() != points.cols()) {
    std::ostringstream msg;
    msg << "the starting centroids have " << seeds.cols() << " columns but the data has "
        << points.cols() << ".";
    throw std::invalid_argument(msg.str());
  }
  check_run(id, points.rows(), static_cast<int>(seeds.rows()), points.cols());
}

// The loop with the exact update, for any step.
run_result run_step(assignment_step& step, loop_state& s, const exact_layout* layout) {
  exact_layout own_layout;
  if (layout == nullptr) {
    own_layout = exact_layout::of(s.points, s.threads);
    layout = &own_layout;
  }
  exact_update update(s.points, *layout, s.k, s.team);
  s.moves = &update;
  return run_iterations(step, s, update);
}

}  // namespace

std::unique_ptr<prepared_run> prepare_run(algorithm_id id, const float_rows& points, const float_rows& seeds,
                                          const run_options& options) {
  check_inputs(id, points, seeds);
  return std::unique_ptr<prepared_run>(new prepared_run(driver_of(id), points, seeds, options));
}

run_result run_kmeans(algorithm_id id, const float_rows& points, const float_rows& seeds,
                      const run_options& options, const exact_layout* layout) {
  const std::unique_ptr<prepared_run> run = prepare_run(id, points, seeds, options);
  return run_step(*run->step, run->state, layout);
}

std::unique_ptr<prepared_run> prepare_auto_run(const std::string& guess, const float_rows& points,
                                               const float_rows& seeds, const run_options& options) {
  check_inputs(algorithm_id::lloyd, points, seeds);
  std::unique_ptr<prepared_run> run(new prepared_run(points, seeds, options));
  run->step = make_auto_step(run->state, guess);
  return run;
}

run_result run_auto(const std::string& guess, const float_rows& points, const float_rows& seeds,
                    const run_options& options, const exact_layout* layout) {
  const std::unique_ptr<prepared_run> run = prepare_auto_run(guess, points, seeds, options);
  run_result out = run_step(*run->step, run->state, layout);
  out.algorithm = run->step->ran();
  return out;
}

float_rows checked_rows(algorithm_id id, const point_view& points, const float_rows& seeds) {
  if (points.n == 0) throw std::invalid_argument("`data` has no rows: at least one point is needed.");
  if (seeds.rows() == 0) throw std::invalid_argument("no starting centroids: at least one is needed.");
  check_run(id, points.n, static_cast<int>(seeds.rows()), points.d);
  return rows_from_view(points);
}

run_result run_kmeans(algorithm_id id, const point_view& points, const float_rows& seeds,
                      const run_options& options) {
  return run_kmeans(id, checked_rows(id, points, seeds), seeds, options);
}

}  // namespace quarvel
