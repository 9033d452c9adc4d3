// algorithm = "auto" in certified mode: one assignment step that owns Lloyd's step and the
// bound steps and picks, pass by pass, which of them assigns. Certified, every algorithm's
// pass gives Lloyd's labels against the same centroids, so a switch changes the work, never
// the result. Hamerly, Annulus and Exponion keep the same two bounds a point, so one takes
// over another's between passes; Lloyd's pass in a run decided exactly leaves each point's
// nearest and second-nearest distance, from which a bound step goes on, and a run that
// goes back to Lloyd drops the bound steps.
//
// The choice is made from counted work, never from a clock: the distances and bound tests
// of the passes run, weighted by what each algorithm pays per distance against Lloyd's
// blocked kernel. So the passes run, and with them the distance count, are the same on any
// thread count and under the same seed.
#ifndef QUARVEL_ENGINE_AUTO_STEP_H
#define QUARVEL_ENGINE_AUTO_STEP_H

#include <memory>
#include <string>

#include "core/iteration_step.h"

namespace quarvel {

// guess: the algorithm the rule table names for n, d and k (R/auto.R), by name. Where it is
// Lloyd, Lloyd runs alone; where it is a bound algorithm, the run starts with Lloyd and
// measures. The step's ran() says what ran. Throws std::invalid_argument for a run that is
// not certified.
std::unique_ptr<assignment_step> make_auto_step(loop_state& s, const std::string& guess);

}  // namespace quarvel

#endif
