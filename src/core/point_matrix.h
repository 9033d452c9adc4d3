// The dense float matrix of Ball k-means and the data utilities: one point or centroid per
// row, n x d (or k x d), stored column by column.
#ifndef QUARVEL_CORE_POINT_MATRIX_H
#define QUARVEL_CORE_POINT_MATRIX_H

#include <Eigen/Dense>

namespace quarvel {

using point_matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;

}  // namespace quarvel

#endif
