#include "binding/r_observer.h"

#include <R_ext/Utils.h>

namespace quarvel {

namespace {
void check_interrupt_here(void*) { R_CheckUserInterrupt(); }
}  // namespace

bool r_observer::interrupt_pending() {
  // R_CheckUserInterrupt() would jump; at top level its jump is caught and reported.
  if (!interrupted_ && R_ToplevelExec(check_interrupt_here, nullptr) == FALSE) interrupted_ = true;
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
