#include "binding/r_observer.h"

#include <R_ext/Utils.h>

namespace quarvel {

namespace {
SEXP check_interrupt_here(void*) {
  R_CheckUserInterrupt();
  return R_NilValue;
}
SEXP note_interrupt(SEXP condition, void* flag) {
  if (Rf_inherits(condition, "interrupt")) *static_cast<bool*>(flag) = true;
  return R_NilValue;
}
}  // namespace

bool r_observer::interrupt_pending() {
  // R_CheckUserInterrupt() would jump over the native frames: its interrupt (or an error from
  // an event handler it runs) is caught right here instead. Not at top level, as
  // R_ToplevelExec() would catch it: R then reports the interrupt with a new line, which
  // leaves a progress bar on the screen above the prompt.
  if (interrupted_) return true;
  SEXP classes = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(classes, 0, Rf_mkChar("interrupt"));
  SET_STRING_ELT(classes, 1, Rf_mkChar("error"));
  R_tryCatch(check_interrupt_here, nullptr, classes, note_interrupt, &interrupted_, nullptr, nullptr);
  UNPROTECT(1);
  return interrupted_;
}

bool r_observer::due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < every_) return false;
  last_ = now;
  return true;
}

bool r_observer::proceed(const iteration_report& report) {
  if (interrupt_pending()) return false;
  if (Rf_isNull(callback_)) return true;
  Rcpp::Function f(callback_);
  const SEXP answer = f(report.iteration, static_cast<double>(report.shift),
                        static_cast<double>(report.distances));
  return !(Rf_isLogical(answer) && Rf_length(answer) == 1 && LOGICAL(answer)[0] == FALSE);
}

bool r_observer::proceed(std::size_t chosen, std::size_t k) {
  if (chosen < k && !due()) return true;
  if (interrupt_pending()) return false;
  if (!Rf_isNull(callback_)) {
    Rcpp::Function f(callback_);
    f(static_cast<double>(chosen), NA_REAL, NA_REAL);
  }
  return true;
}

bool r_observer::poll() { return !(due() && interrupt_pending()); }

void r_observer::raise_if_interrupted() const {
  if (interrupted_) throw Rcpp::internal::InterruptedException();
}

}  // namespace quarvel
