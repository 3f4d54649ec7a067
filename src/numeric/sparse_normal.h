#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "numeric/matrix.h"

namespace geo {

// The normal equations of one adjustment solved through a sparse factor, for
// networks too large for the dense matrices: memory grows with the non-zeros
// of the factor, never with the square of the unknowns.
struct SparseNormalSolution {
  bool solved = false;
  // When not solved: the kept column whose unknown has no pivot, the normal
  // matrix (in the free network its part without the datum columns) being
  // singular there; -1 when there are fewer kept unknowns than the datum
  // defect.
  int32_t singularColumn = -1;
  std::vector<double> x;  // u corrections, -N^-1 A^T P l (free network: -N^+ A^T P l)
  // The wanted entries of the cofactor matrix N^-1 (free network: the
  // pseudo-inverse N^+), in the order they were asked for.
  std::vector<double> cofactor;
};

// Where a solution spends its time (seconds), for the benchmarks.
struct SparseNormalTimings {
  double assembly = 0;       // N and A^T P l
  double ordering = 0;       // the fill-reducing ordering and the factor's pattern
  double factor = 0;         // the numeric factor
  double inverse = 0;        // the wanted cofactor entries
  double rest = 0;           // the datum, x
  size_t factorEntries = 0;  // stored entries of the factor
};

// Solves N x = -A^T P l with N = A^T P A for the kept unknowns: a (m x u) the
// design matrix, p (m) the weights, l (m) the free terms. datumDefect d = 0
// gives the regular solution; d > 0 the free-network solution, the
// minimum-norm one, with the last d kept unknowns as the datum columns (the
// other u - d must be determined on their own). `wanted` lists cofactor
// entries as pairs of kept columns. Sizes that do not fit, or a wanted
// column outside the kept ones, are error 201; a non-finite element in N or
// A^T P l an invalid operation or an overflow.
SparseNormalSolution SolveSparseNormal(const SparseRows& a, const std::vector<double>& p, const std::vector<double>& l,
                                       int32_t datumDefect, const std::vector<std::pair<int32_t, int32_t>>& wanted,
                                       SparseNormalTimings* timings = nullptr);

}  // namespace geo
