// The engine's runs in the modes only the tests reach: a routine's defined rules on the
// points as the engine takes them, and the bound rules chosen apart from certified.
#include <stdexcept>

#include "binding/run_entry.h"
#include "binding/test/test_routines.h"
#include "defined/defined_run.h"
#include "engine/engine.h"

// As quarvel_run (binding/run_entry.cpp), without exact or auto; options also take
// published = logical (the papers' bound rules; by default with certified) and defined =
// logical (the routine's defined rules: float sums in point order, its own result rule).
extern "C" SEXP quarvel_test_run(SEXP dataSEXP, SEXP centroidsSEXP, SEXP algorithmSEXP, SEXP tolSEXP,
                                 SEXP max_iterSEXP, SEXP optionsSEXP) {
  BEGIN_RCPP
  using namespace quarvel;
  run_call call(dataSEXP, centroidsSEXP, algorithmSEXP, tolSEXP, max_iterSEXP, optionsSEXP);
  if (call.is_auto) throw std::invalid_argument("quarvel_test_run runs one algorithm, not auto.");
  const SEXP published = option(call.options, "published");
  if (!Rf_isNull(published)) call.run.published = Rcpp::as<bool>(published);
  const SEXP defined = option(call.options, "defined");
  const bool routine = !Rf_isNull(defined) && Rcpp::as<bool>(defined);
  return call.result_of([&] {
    return routine ? run_defined(call.id, call.table(), call.seeds, call.run)
                   : run_kmeans(call.id, call.table(), call.seeds, call.run, &call.points.points->layout);
  });
  END_RCPP
}
