// The thread owner's knobs for the tests and the thread benchmark (core/thread_budget.h):
// registered in a test build only.
#include "binding/test/test_routines.h"
#include "core/thread_budget.h"

extern "C" SEXP quarvel_threads_for_work(SEXP requested, SEXP work) {
  BEGIN_RCPP
  return Rcpp::wrap(quarvel::team_size(
      quarvel::threads_for_work(Rcpp::as<int>(requested), Rcpp::as<double>(work))));
  END_RCPP
}

extern "C" SEXP quarvel_peak_team(SEXP reset) {
  BEGIN_RCPP
  return Rcpp::wrap(quarvel::peak_team(Rcpp::as<bool>(reset)));
  END_RCPP
}

extern "C" SEXP quarvel_work_thresholds(SEXP per_thread, SEXP cold) {
  BEGIN_RCPP
  const quarvel::work_thresholds old = quarvel::current_work_thresholds();
  if (!Rf_isNull(per_thread) && !Rf_isNull(cold))
    quarvel::set_work_thresholds({Rcpp::as<double>(per_thread), Rcpp::as<double>(cold)});
  return Rcpp::NumericVector::create(old.per_thread, old.cold);
  END_RCPP
}

extern "C" SEXP quarvel_threads_available() {
  BEGIN_RCPP
  return Rcpp::IntegerVector::create(quarvel::usable_threads(), quarvel::default_threads(),
                                     quarvel::in_forked_child() ? 1 : 0);
  END_RCPP
}
