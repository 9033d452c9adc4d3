// Slack for the pruning tests of a certified run: a candidate is passed over only when no
// rounding can make Lloyd's float comparison pick it.
//
// Lloyd's distance fl(D) sums d float squares of float differences and takes a float root,
// so |fl(D) - D| <= e D with e = (d + 4) / 2 * 2^-24 to first order (3 roundings per term,
// d - 1 in the sum, half of it through the root, one for the root). rho = (d + 8) * 2^-23 is
// at least 4e and covers the second-order terms. Bounds are kept on the exact distances:
//   own bound u: D_a <= u / (1 - e);  lower bounds l: D_j >= l / (1 + e);
//   half-gaps s: D(a, j) >= 2 s / (1 + e).
// Lloyd then keeps a against j when fl(D_j) > fl(D_a), which follows from
// D_j (1 - e) > D_a (1 + e), i.e. from l > u (1 + e)^2 / (1 - e)^2 ~ u (1 + 4e), and the
// same for s; widen(u) = u (1 + 8 rho) + tau asks for far more, so `bound >= widen(u)` can
// skip j safely. tau = 2^-50 stands for what underflow of tiny squares can lose (below
// sqrt(d * 2^-149)). A candidate at exactly the point's distance is never skipped: it goes
// to evaluation, where the lower index wins as in Lloyd's scan.
//
// Carried bounds stay bounds despite rounding: movements are enlarged to m (1 + 2 rho) + tau
// (at least the exact movement), and each loosening rounds outward: (u + m)(1 + 2^-21) lies
// above u + m whatever the two roundings did (2^-21 > 2 * 2^-24 + their product); likewise
// (l - m)(1 - 2^-21) below l - m when positive (a negative lower bound prunes nothing).
//
// Outside certified mode every factor is 1 and every term 0, and each helper returns its
// argument with the same value (u * 1 + 0 == u), so the defined routines keep their bits.
//
// A run decided in exact arithmetic on the caller's doubles (core/exact_door.h) adds a
// margin to widen: the float point and centroid each lie within delta_x and delta_c of the
// exact (conditioned) ones, and a distance moves by at most as much as its ends do, so a
// candidate j skipped because its float distance clears widen(u) with margin >=
// 2 (delta_x + delta_c) is farther than the own centre in exact arithmetic too. A point
// whose second-nearest float distance does not clear widen of its nearest is unsure, and the
// loop decides it again exactly.
#ifndef QUARVEL_CORE_FLOAT_SLACK_H
#define QUARVEL_CORE_FLOAT_SLACK_H

#include <cmath>
#include <cstddef>
#include <limits>

namespace quarvel {

struct float_slack {
  bool certified = false;
  float rho = 0.0f;
  // The factors and the term of the helpers below; 1 and 0 outside certified mode.
  float widen_factor = 1.0f, tau = 0.0f;
  float carry_up_factor = 1.0f, carry_down_factor = 1.0f;
  float movement_factor = 1.0f;
  float shrink_factor = 1.0f;
  float margin = 0.0f;  // the exact run's, 0 otherwise

  static float_slack for_width(std::size_t d, bool certified, float margin = 0.0f) {
    float_slack s;
    if (!certified) return s;
    s.certified = true;
    s.margin = margin;
    s.rho = static_cast<float>(static_cast<double>(d + 8) * 0x1p-23);
    s.widen_factor = 1.0f + 8.0f * s.rho;
    s.tau = 0x1p-50f;
    s.carry_up_factor = 1.0f + 0x1p-21f;
    s.carry_down_factor = 1.0f - 0x1p-21f;
    s.movement_factor = 1.0f + 2.0f * s.rho;
    s.shrink_factor = 1.0f - 4.0f * s.rho;
    return s;
  }

  // What a bound must reach for a candidate to be skipped against own distance (bound) u.
  float widen(float u) const { return u * widen_factor + tau + margin; }
  // A value known up to a distance's rounding, taken at its smallest (a norm in a cut-off).
  float shrink(float v) const { return v * shrink_factor - tau; }
  // A centroid movement as it loosens bounds.
  float movement(float m) const { return m * movement_factor + tau; }
  // Loosened bounds, rounded outward.
  float carry_up(float u_plus_m) const { return u_plus_m * carry_up_factor + tau; }
  float carry_down(float l_minus_m) const { return l_minus_m * carry_down_factor - tau; }
  // The cut of a "strictly below" scan that must also let a tie with v through.
  float tie_cut(float v) const {
    return certified ? std::nextafter(v, std::numeric_limits<float>::infinity()) : v;
  }
  // Lloyd's choice between a candidate j at distance dj and the best so far at distance
  // best: strictly closer, or as close with a lower index (only in certified mode).
  bool takes(float dj, int j, float best, int best_index) const {
    return dj < best || (certified && dj == best && j < best_index);
  }
};

}  // namespace quarvel

#endif
