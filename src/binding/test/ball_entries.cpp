// Test-only entry points into the Ball k-means building blocks (not exported to R users).
#include "ball/ball_convert.h"
#include "ball/ball_ring.h"
#include "ball/ball_routines.h"
#include "seeding/ball_seeding.h"
#include "binding/test/ball_loop.h"
#include "binding/test/ball_noring.h"
#include "binding/test/test_routines.h"
#include "binding/r_tables.h"
#include "binding/rng_scope.h"

#include <cstring>
#include <iterator>

using namespace quarvel;

namespace {
point_matrix matrix_to_point_matrix(const Rcpp::NumericMatrix& data) {
  return point_matrix_from_view(view_of(data));
}

// The flat copy by element number works because point_matrix and R matrices both store their
// values column by column. If the storage order of point_matrix changed, this would scramble the
// result without any error. Widening float to double is exact, so R sees the very values the run
// computed.
Rcpp::NumericMatrix point_matrix_to_matrix(const point_matrix& m) {
  Rcpp::NumericMatrix out(static_cast<int>(m.rows()), static_cast<int>(m.cols()));
  const float* src = m.data();
  double* dst = out.begin();
  for (Eigen::Index e = 0; e < m.size(); ++e) dst[e] = static_cast<double>(src[e]);
  return out;
}

// R has no 64-bit integer type, so the distance count goes out as a double, which is exact up to
// 2^53. The labels and the converged flag of the run are left out of the list.
Rcpp::List run_summary(const output_data& out) {
  return Rcpp::List::create(
      Rcpp::Named("iterations") = static_cast<int>(out.iterations),
      Rcpp::Named("distance_calculations") = static_cast<double>(out.distance_count),
      Rcpp::Named("centroids") = point_matrix_to_matrix(out.centroids));
}

// R passes doubles, and each one is rounded to float here. A test that computes expected values in
// R has to allow for that rounding, for example 0.1 becomes the nearest float.
cluster_floats as_cluster_floats(SEXP x) {
  const Rcpp::NumericVector v(x);
  cluster_floats out(v.size());
  for (R_xlen_t i = 0; i < v.size(); ++i) out[i] = static_cast<float>(v[i]);
  return out;
}
}  // namespace

extern "C" SEXP quarvel_test_ball_ring(SEXP data, SEXP k, SEXP tol, SEXP max_iter, SEXP init,
                                        SEXP print) {
  // The two macros turn a C++ exception, such as a failed Rcpp::as or a rejected k, into an R
  // error. Without them it would leave an extern "C" function that R called.
  BEGIN_RCPP
  driver_rng_scope rng;
  const point_matrix points = matrix_to_point_matrix(Rcpp::NumericMatrix(data));
  return run_summary(ball_k_means_Ring(points, Rcpp::as<bool>(print), Rcpp::as<int>(k),
                                       Rcpp::as<double>(tol), Rcpp::as<int>(max_iter),
                                       Rcpp::as<std::string>(init), 0, r_uniform()));
  END_RCPP
}

// The caller supplies the seeds, so no random number is drawn and no rng scope is opened, unlike
// in the ring entry.
extern "C" SEXP quarvel_test_ball_noring(SEXP data, SEXP centroids, SEXP tol, SEXP max_iter,
                                          SEXP print) {
  BEGIN_RCPP
  const point_matrix points = matrix_to_point_matrix(Rcpp::NumericMatrix(data));
  const point_matrix seeds = matrix_to_point_matrix(Rcpp::NumericMatrix(centroids));
  const output_data out = ball_k_means_noRing_run(points, seeds, Rcpp::as<bool>(print),
                                                  Rcpp::as<double>(tol), Rcpp::as<int>(max_iter));
  // The exported form returns the same centroids without the counts.
  const point_matrix plain = ball_k_means_noRing(points, seeds, false, Rcpp::as<double>(tol),
                                                 Rcpp::as<int>(max_iter));
  // The comparison is exact, so both calls must take the same steps in the same order. A NaN
  // centroid counts as a disagreement even when both results hold it, because NaN differs from
  // itself.
  if (plain != out.centroids) throw std::logic_error("ball_k_means_noRing disagrees with its run");
  return run_summary(out);
  END_RCPP
}

extern "C" SEXP quarvel_test_ball_seeds(SEXP data, SEXP k, SEXP init) {
  BEGIN_RCPP
  driver_rng_scope rng;
  const point_matrix points = matrix_to_point_matrix(Rcpp::NumericMatrix(data));
  const int kk = Rcpp::as<int>(k);
  // Eigen does not accept a negative size, so a negative k gives a matrix of no rows. The
  // unchanged kk still goes to init_ball_centroids, which therefore sees the value the caller
  // gave.
  point_matrix centroids = point_matrix::Zero(kk < 0 ? 0 : kk, points.cols());
  // The seeds come back twice, written into centroids and as the return value. The next line
  // requires both to be equal, and the one filled in place goes to R.
  const point_matrix copy = init_ball_centroids(points, centroids, kk, 0, Rcpp::as<std::string>(init), r_uniform());
  if (copy != centroids) throw std::logic_error("init_ball_centroids returned another matrix");
  return point_matrix_to_matrix(centroids);
  END_RCPP
}

// The neighbour list of cluster i (0-based) as list(distance, index), index 0-based.
extern "C" SEXP quarvel_test_ball_neighbors(SEXP radii, SEXP center_dists, SEXP i, SEXP previous,
                                             SEXP sorted) {
  BEGIN_RCPP
  const cluster_floats r = as_cluster_floats(radii);
  const point_matrix cd = matrix_to_point_matrix(Rcpp::NumericMatrix(center_dists));
  const Rcpp::IntegerVector prev(previous);
  const std::vector<std::uint32_t> prev_list(prev.begin(), prev.end());
  // The number of clusters is taken from the length of radii, so center_dists must be a k x k
  // matrix for that same k.
  const std::uint32_t k = static_cast<std::uint32_t>(r.size());
  const std::uint32_t ii = static_cast<std::uint32_t>(Rcpp::as<int>(i));
  const std::vector<Neighbor> nb = Rcpp::as<bool>(sorted)
                                       ? get_sorted_neighbors_Ring(r, cd, ii, k, prev_list)
                                       : get_sorted_neighbors_noRing(r, cd, ii, k, prev_list);
  Rcpp::NumericVector dist(nb.size());
  Rcpp::IntegerVector index(nb.size());
  for (std::size_t p = 0; p < nb.size(); ++p) {
    dist[p] = nb[p].distance;
    index[p] = static_cast<int>(nb[p].index);
  }
  return Rcpp::List::create(Rcpp::Named("distance") = dist, Rcpp::Named("index") = index);
  END_RCPP
}

// cal_centers_dist on the given previous matrix (ignored in iteration 1).
extern "C" SEXP quarvel_test_ball_centers_dist(SEXP centroids, SEXP iteration, SEXP radii,
                                                SEXP shifts, SEXP center_dists) {
  BEGIN_RCPP
  const point_matrix c = matrix_to_point_matrix(Rcpp::NumericMatrix(centroids));
  // This matrix is both input and output: it holds the previous distances on entry and the new
  // ones after the call. It is a float copy, so the caller's R matrix stays as it was.
  point_matrix cd = matrix_to_point_matrix(Rcpp::NumericMatrix(center_dists));
  cal_centers_dist(c, static_cast<std::uint32_t>(Rcpp::as<int>(iteration)),
                   static_cast<std::uint32_t>(c.rows()), as_cluster_floats(radii),
                   as_cluster_floats(shifts), cd);
  return point_matrix_to_matrix(cd);
  END_RCPP
}

// (bounds, dists): per distance, the ring (0-based, -1 for none) from ring_piece_bounds and
// from trying every ring in turn, the rule it stands for.
extern "C" SEXP quarvel_test_ball_rings(SEXP bounds_sexp, SEXP dists_sexp) {
  BEGIN_RCPP
  const cluster_floats b = as_cluster_floats(bounds_sexp);
  const cluster_floats dists = as_cluster_floats(dists_sexp);
  // With no bound, the subtraction below would wrap round to a huge index.
  if (b.size() == 0) Rcpp::stop("at least one bound is needed");
  const std::size_t last = static_cast<std::size_t>(b.size()) - 1;
  std::vector<float> breaks;
  std::vector<int> piece_ring;
  ring_piece_bounds(b.data(), last, breaks, piece_ring);
  Rcpp::IntegerVector by_piece(dists.size()), by_scan(dists.size());
  for (Eigen::Index p = 0; p < dists.size(); ++p) {
    const float x = dists[p];
    // The result of values_below is used directly as an index into piece_ring, so that table needs
    // one entry more than there are breaks to cover a distance above them all.
    by_piece[p] = piece_ring[values_below(breaks.data(), breaks.size(), x)];
    by_scan[p] = -1;
    for (std::size_t j = 0; j <= last; ++j) {
      // Ring j is open at its lower bound and closed at its upper one, and the last ring has no
      // upper end. With bounds 1, 2, 4, a distance of 1 is in no ring and stays -1, 2 falls in
      // ring 0, 3 in ring 1 and 5 in ring 2. The first match wins.
      if (b[j] < x && (j == last || x <= b[j + 1])) {
        by_scan[p] = static_cast<int>(j);
        break;
      }
    }
  }
  return Rcpp::List::create(Rcpp::Named("pieces") = by_piece, Rcpp::Named("scan") = by_scan);
  END_RCPP
}

// The first assignment's table built in pieces of block_rows rows against the whole product:
// list(pieces = rows of each piece, differing = entries whose bits differ, labels = the
// 0-based labels initialize gives, whole_labels = those of the whole product).
extern "C" SEXP quarvel_test_ball_blocked_distances(SEXP data, SEXP centroids, SEXP block_rows) {
  BEGIN_RCPP
  const point_matrix a = matrix_to_point_matrix(Rcpp::NumericMatrix(data));
  const point_matrix b = matrix_to_point_matrix(Rcpp::NumericMatrix(centroids));
  if (a.cols() != b.cols() || b.rows() == 0) Rcpp::stop("need centroids with the data's columns");
  point_matrix whole(a.rows(), b.rows());
  expanded_squared_distances(a, b, whole);
  std::vector<int> pieces;
  double differing = 0;
  point_matrix block;
  // The callback receives the index of the first row of each piece, so row r of the piece is
  // compared with row first + r of the whole table.
  expanded_squared_distances_by_rows(
      a, b, Rcpp::as<int>(block_rows), block, [&](Eigen::Index first, const point_matrix& s) {
        pieces.push_back(static_cast<int>(s.rows()));
        for (Eigen::Index j = 0; j < s.cols(); ++j)
          for (Eigen::Index r = 0; r < s.rows(); ++r) {
            const float u = s(r, j), v = whole(first + r, j);
            // Comparing bytes is stricter than ==: 0 and -0 count as different, while two NaNs
            // with the same bits count as equal.
            if (std::memcmp(&u, &v, sizeof(float)) != 0) ++differing;
          }
      });
  Rcpp::IntegerVector whole_labels(a.rows());
  for (Eigen::Index x = 0; x < a.rows(); ++x) whole_labels[x] = static_cast<int>(row_argmin(whole, x));
  ball_labels labels;
  index_lists members, neighbors;
  float_lists dists;
  // Fills all four containers. Only labels and members are examined below.
  initialize(a, b, labels, members, neighbors, dists);
  // Member lists in point order, one per centroid, as the whole table gives them.
  index_lists expected(static_cast<std::size_t>(b.rows()));
  // Walking the points in ascending order makes each expected list ascending, so the comparison
  // below fails on a wrong order as well as on a wrong member.
  for (Eigen::Index x = 0; x < labels.size(); ++x)
    expected[static_cast<std::size_t>(labels[x])].push_back(static_cast<std::uint32_t>(x));
  if (members != expected) throw std::logic_error("initialize: member lists out of point order");
  // Differing entries are reported rather than thrown, leaving the verdict to the R test. The
  // Eigen version of this build goes along with the contents of blocks_checked_eigen so that R can
  // compare the two.
  return Rcpp::List::create(
      Rcpp::Named("pieces") = Rcpp::wrap(pieces), Rcpp::Named("differing") = differing,
      Rcpp::Named("labels") = Rcpp::IntegerVector(labels.data(), labels.data() + labels.size()),
      Rcpp::Named("whole_labels") = whole_labels,
      Rcpp::Named("eigen") = Rcpp::IntegerVector::create(EIGEN_WORLD_VERSION, EIGEN_MAJOR_VERSION,
                                                         EIGEN_MINOR_VERSION),
      Rcpp::Named("checked_eigen") = Rcpp::IntegerVector(std::begin(blocks_checked_eigen),
                                                         std::end(blocks_checked_eigen)));
  END_RCPP
}
