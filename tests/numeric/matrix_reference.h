#pragma once
#include <cstdint>

#include "numeric/matrix.h"

// The straightforward loops of the matrix product and inverse: the reference
// the fast operations are tested and measured against.
namespace geo::reference {

void MatrixMultiply(const Matrice& a, const Matrice& b, Matrice& r);
// False when a column has no pivot, r left in the state reached.
bool MatrixInverse(const Matrice& a, Matrice& r);
// The dense matrix of a sparse one.
void MatrixFromSparse(const SparseRows& a, Matrice& r);

}  // namespace geo::reference
