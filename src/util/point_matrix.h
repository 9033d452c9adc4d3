// The dense float matrix of the data utilities (and of Ball k-means): one point or centroid
// per row, stored column by column. The guard lets every subsystem that needs the type
// declare it without a second, conflicting definition.
#ifndef QUARVEL_POINT_MATRIX_DEFINED
#define QUARVEL_POINT_MATRIX_DEFINED

#include <Eigen/Dense>

namespace quarvel {

typedef Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic> point_matrix;

}  // namespace quarvel

#endif
