// The one R observer of the native work: runs (between iterations), k-means++ seeding
// (between picks) and the door's searches (between stretches of rows) all poll R's interrupt
// flag through it, and call the R progress callback, if any, with (done, shift, distances).
#ifndef QUARVEL_BINDING_R_OBSERVER_H
#define QUARVEL_BINDING_R_OBSERVER_H

#include <Rcpp.h>

#include <chrono>
#include <cstddef>

#include "core/run.h"
#include "seeding/kmeans_pp.h"

namespace quarvel {

// An interrupt never jumps over the native frames: the work stops, releases its tables, and
// raise_if_interrupted() raises it once the engine has returned. The callback may return
// FALSE to stop a run.
class r_observer : public run_observer, public seeding_observer {
 public:
  // callback: an R function or NULL. Seeding and searches poll at most every `every`.
  explicit r_observer(SEXP callback = R_NilValue,
                      std::chrono::milliseconds every = std::chrono::milliseconds(50))
      : callback_(callback), every_(every) {}

  // After an iteration of a run.
  bool proceed(const iteration_report& report) override;
  // After a pick of k-means++ (the last pick is always reported).
  bool proceed(std::size_t chosen, std::size_t k) override;
  // Between stretches of other work: false once R has an interrupt pending.
  bool poll();

  bool interrupted() const { return interrupted_; }
  // Raises R's interrupt (through END_RCPP) when one stopped the work.
  void raise_if_interrupted() const;

 private:
  bool interrupt_pending();
  bool due();

  SEXP callback_;
  std::chrono::milliseconds every_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  bool interrupted_ = false;
};

}  // namespace quarvel

#endif
