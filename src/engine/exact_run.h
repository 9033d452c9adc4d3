// A certified run of qkmeans(): Lloyd's algorithm in exact arithmetic on the caller's
// doubles (core/exact_door.h), each algorithm's float pass serving as the filter.
#ifndef QUARVEL_ENGINE_EXACT_RUN_H
#define QUARVEL_ENGINE_EXACT_RUN_H

#include <string>

#include "core/exact_door.h"
#include "core/float_rows.h"
#include "core/run.h"
#include "engine/engine.h"

namespace quarvel {

// IN points: the float table of exact.data (exact.offset, exact.scale); exact.seeds the
// starting centres; options (certified). Every pass assigns every point to the centre at the
// smallest exact squared distance from its double coordinates (ties to the lower index):
// the algorithm's float choice where its bounds prove it exact, else decided again exactly.
// Every centre is the correctly rounded double of its members' exact mean. stats::kmeans's
// (Lloyd) rule for stopping and counting: the first pass always counts as a change; the run
// stops after the first pass that changes no label, reporting the passes made, or when
// tol > 0 and the centres moved by at most tol; after max_iter passes it returns the means
// of the last assignment and reports max_iter + 1, not converged.
// The slack's margin for a run from the conditioned starting centres `start`: twice what
// rounding to the float table moves a point and a centre.
float exact_margin(const float_rows& start, std::size_t d);

run_result run_exact(algorithm_id id, const float_rows& points, const exact_points& exact,
                     const run_options& options);
// The same for algorithm = "auto" (engine/auto_step.h), guess the rule table's pick: the
// result's algorithm says what ran.
run_result run_exact_auto(const std::string& guess, const float_rows& points, const exact_points& exact,
                          const run_options& options);

}  // namespace quarvel

#endif
