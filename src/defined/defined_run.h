// The cpp_*_kmeans routines' rules around the engine's loop. The engine knows one behaviour,
// the front door's (exact means, the labels returned the assignment to the centroids
// returned); each routine, as defined, differs from it only here:
//   - the means are float sums of the members in point order (Ball's: the clusters the last
//     pass changed, members in list order);
//   - Elkan, Hamerly, Annulus, Exponion, tolva and Ball return the means of the last update,
//     not the centroids the labels were assigned against;
//   - Elkan, Hamerly, Annulus and Exponion stop at max_iter right after the update, without
//     assigning against the new means.
// (The bound rules they keep, such as the bound-based algorithms' second pass against the
// starting centroids, are the algorithms' own: run_options::published.)
#ifndef QUARVEL_DEFINED_DEFINED_RUN_H
#define QUARVEL_DEFINED_DEFINED_RUN_H

#include "core/float_rows.h"
#include "core/point_view.h"
#include "core/run.h"
#include "engine/engine.h"

namespace quarvel {

// As run_kmeans (engine/engine.h), by the routine's defined rules.
run_result run_defined(algorithm_id id, const float_rows& points, const float_rows& seeds,
                       const run_options& options);
run_result run_defined(algorithm_id id, const point_view& points, const float_rows& seeds,
                       const run_options& options);

}  // namespace quarvel

#endif
