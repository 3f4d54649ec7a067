#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "numeric/matrix.h"

namespace geo {

// What the normal equations N = A^T P A of the kept unknowns leave
// undetermined beyond a free network's datum. The dense and the sparse
// solution both take it from here, so that they decide alike.
struct NormalAnalysis {
  // The kept columns that fix a free network's datum: the last d, or, when
  // those do not (a station's further orientations last), other d columns
  // that do. Empty in the regular solution.
  std::vector<int32_t> datum;
  // Kept columns without a pivot beyond the datum, increasing: the normal
  // equations have no solution there.
  std::vector<int32_t> undetermined;
  // The kept columns that move with them (the undetermined part of the
  // network), increasing.
  std::vector<int32_t> part;
  bool Solvable() const { return undetermined.empty(); }
};

// The normal equations of one adjustment solved through a sparse factor, for
// networks too large for the dense matrices: memory grows with the non-zeros
// of the factor, never with the square of the unknowns.
struct SparseNormalSolution {
  // false: undetermined unknowns (in `analysis`), or fewer kept unknowns
  // than the datum defect (nothing in `analysis`).
  bool solved = false;
  NormalAnalysis analysis;
  std::vector<double> x;  // u corrections, -N^-1 A^T P l (free network: -N^+ A^T P l)
  // The wanted entries of the cofactor matrix N^-1 (free network: the
  // pseudo-inverse N^+), in the order they were asked for.
  std::vector<double> cofactor;
  // With onPattern, the cofactor at N's upper triangle (row <= column), by
  // columns: rows patternRow[patternStart[j] .. patternStart[j + 1]) of
  // column j, increasing.
  std::vector<size_t> patternStart;
  std::vector<int32_t> patternRow;
  std::vector<double> patternCofactor;
};

// Where a solution spends its time (seconds), for the benchmarks.
struct SparseNormalTimings {
  double assembly = 0;       // N and A^T P l
  double ordering = 0;       // the fill-reducing ordering and the factor's pattern
  double factor = 0;         // the numeric factor
  double inverse = 0;        // the wanted cofactor entries
  double rest = 0;           // the datum, x
  double analysis = 0;       // finding undetermined unknowns, when the factor showed some
  size_t factorEntries = 0;  // stored entries of the factor
};

// Which unknowns the normal equations of a (m x u, the kept columns) and p
// (m weights) leave undetermined, for a datum defect d (0: the regular
// solution). A free network's datum is the last d kept columns, unless they
// do not fix it. A column is undetermined when its pivot, once the columns
// before it in the factor's order are eliminated, is not above 1e-10 of its
// diagonal element of N; each is then held fixed and the factor goes on.
NormalAnalysis AnalyseSparseNormal(const SparseRows& a, const std::vector<double>& p, int32_t datumDefect);

// The columns that the equations of their own group leave undetermined: a
// group (the unknowns of one point, by kept column in groupOf; -1 in none)
// whose block of N, N(G, G), is singular has unknowns that no equation fixes
// whatever the rest of the network does (a point seen with one direction
// only). Each group's block is factored with the largest remaining pivot,
// relative to its diagonal element, first; the columns left when no pivot is
// above 1e-10 of its diagonal element are returned, increasing.
std::vector<int32_t> LocallyUndetermined(const SparseRows& a, const std::vector<double>& p,
                                         const std::vector<int32_t>& groupOf);

// Solves N x = -A^T P l with N = A^T P A for the kept unknowns: a (m x u) the
// design matrix, p (m) the weights, l (m) the free terms. datumDefect d = 0
// gives the regular solution; d > 0 the free-network solution, the
// minimum-norm one, whose datum columns are tried in turn from datumTries
// (each d kept columns) and then the last d; when none fixes the datum the
// analysis above decides. `wanted` lists cofactor entries as pairs of kept
// columns. Sizes that do not fit, or a wanted column outside the kept ones,
// are error 201; a non-finite element in N or A^T P l an invalid operation
// or an overflow. onPattern asks for the cofactor at every pair of columns
// that share an equation as well. The factor is CHOLMOD's supernodal
// Cholesky factor in a nested-dissection ordering (METIS), of the graph of
// groupOf's groups when given (a point's unknowns by kept column, -1 in
// none), else of the columns; the cofactor entries come from the
// inverse on the factor's pattern (selected inversion, by the factor's
// supernodes).
SparseNormalSolution SolveSparseNormal(const SparseRows& a, const std::vector<double>& p, const std::vector<double>& l,
                                       int32_t datumDefect, const std::vector<std::pair<int32_t, int32_t>>& wanted,
                                       SparseNormalTimings* timings = nullptr,
                                       const std::vector<std::vector<int32_t>>& datumTries = {},
                                       bool onPattern = false, const std::vector<int32_t>& groupOf = {});

}  // namespace geo
