#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "numeric/dump_sink.h"
#include "numeric/matrix.h"
#include "numeric/sparse_normal.h"
#include "textfile/console.h"

namespace geo {

// One coefficient of an observation equation: the unknown's index and value.
struct Term {
  int32_t unknown;
  double value;
};

// The observation equations of one adjustment iteration, grown as they are
// formed (no maximum-size store). Row r holds the coefficients set for
// equation r (zeros may be stored; they count as zero).
class EquationStore {
 public:
  explicit EquationStore(int32_t unknowns = 0) : unknowns_(unknowns) { rowStart_.push_back(0); }
  // Room for rows more equations of entries coefficients in all, when known.
  void Reserve(size_t rows, size_t entries);
  // l the free term, p the weight.
  void Add(std::span<const Term> terms, double l, double p);
  void Add(std::initializer_list<Term> terms, double l, double p) { Add({terms.begin(), terms.size()}, l, p); }
  int32_t Count() const { return static_cast<int32_t>(l_.size()); }
  int32_t Unknowns() const { return unknowns_; }
  // Row r: coefficients [RowBegin(r), RowEnd(r)) of Columns()/Values().
  size_t RowBegin(int32_t r) const { return rowStart_[static_cast<size_t>(r)]; }
  size_t RowEnd(int32_t r) const { return rowStart_[static_cast<size_t>(r) + 1]; }
  const std::vector<int32_t>& Columns() const { return cols_; }
  const std::vector<double>& Values() const { return vals_; }
  const std::vector<double>& FreeTerms() const { return l_; }
  const std::vector<double>& Weights() const { return p_; }

 private:
  int32_t unknowns_;
  std::vector<size_t> rowStart_;
  std::vector<int32_t> cols_;
  std::vector<double> vals_;
  std::vector<double> l_;
  std::vector<double> p_;
};

// The unknowns that some equation determines (a coefficient above
// PIVOT_EPSILON in absolute value) keep a column of A, in increasing order of
// index; the others are removed.
struct UnknownSelection {
  std::vector<int32_t> removed;  // increasing
  std::vector<int32_t> column;   // unknown index -> kept column, -1 when removed
  int32_t kept = 0;              // u
};
UnknownSelection SelectDeterminedUnknowns(const EquationStore& equations);

// Where an iteration spends its time (seconds), for the benchmarks.
struct LsqTimings {
  double products = 0;  // transposes, products, sums, sign changes, cuts
  double inverse = 0;
  double dumps = 0;     // the sink's own work, beside the computation
  double dumpWait = 0;  // waiting for the sink, or doing part of its work
  double local = 0;     // finding points their own equations leave undetermined
  double conclude = 0;  // the sparse path: corrections, residuals
  SparseNormalTimings sparse;
};

struct LsqOptions {
  bool constrained = true;
  int32_t datumDefect = 0;    // d of the free mode: 3 plane, 1 heights
  bool wantCofactor = false;  // the plane adjustment's error ellipses need it
  // With wantCofactor: when not empty, only these cofactor entries are
  // wanted, as pairs of unknown indices (a pair with a removed unknown is
  // skipped), and with equationCofactors those of every pair of unknowns
  // that share an equation (the statistics' a Q a^T). The dense
  // free-network solution then forms only what they need of (NNN NNN) N,
  // each entry summed as in the full products; the other entries of the
  // cofactor are 0 there. None listed: the whole matrix. The sparse
  // solution forms the cofactor at every pair that shares an equation (N's
  // pattern) whatever is listed: the statistics and the error ellipses read
  // no other.
  std::vector<std::pair<int32_t, int32_t>> cofactorEntries{};
  bool equationCofactors = false;
  // The point each unknown belongs to, by unknown index (-1: none; empty:
  // no points). A point whose own equations leave some of its unknowns
  // undetermined is left out of the solution, and an undetermined part of
  // the network is named by its points.
  std::vector<int32_t> pointOf{};
};

struct LsqResult {
  // false: the iteration ends here (a singular normal matrix in the
  // constrained mode, a failed free-network inverse, fewer kept unknowns than
  // the datum defect).
  bool solved = false;
  UnknownSelection unknowns;        // the selection the solution was formed for
  std::vector<double> corrections;  // per unknown index; 0 for a removed one
  std::vector<double> residuals;    // V = A X + L, per equation
  Matrice cofactor;                 // dense solution: u x u, when wanted and solved
  // Sparse solution: the cofactor at N's upper triangle (row <= column) by
  // kept columns: rows patternRow[patternStart[j] .. patternStart[j + 1])
  // of column j, increasing.
  std::vector<size_t> patternStart;
  std::vector<int32_t> patternRow;
  std::vector<double> patternCofactor;
  int32_t redundancy = 0;           // f = m - u + d
  bool s0Formed = false;
  double s0 = 0;
  // A kept column without a pivot, when not solved (-1: none known, or fewer
  // kept unknowns than the datum defect).
  int32_t singularColumn = -1;
  // Points left out, increasing: their own equations do not fix them (a
  // point seen with one direction only). Their unknowns without a pivot are
  // among the removed ones, and every unknown of theirs has the correction 0.
  std::vector<int32_t> undeterminedPoints;
  // When not solved because the normal equations leave unknowns
  // undetermined beyond the datum (a network in pieces): those unknowns
  // without a pivot, and the points of the part they leave undetermined,
  // increasing.
  std::vector<int32_t> undeterminedUnknowns;
  std::vector<int32_t> undeterminedPart;

  bool PointUndetermined(int32_t point) const;

  // The cofactor of two kept columns (0 for an entry not formed).
  double CofactorAt(int32_t a, int32_t b) const;
};

// Forms and solves the normal equations of the kept unknowns densely,
// handing every matrix to the sink as it is formed: A, P, L, AT, ATP, ATPL,
// N, N1, then N1S (regular solution, with N1) or NN, NNE, NNE1, NNN (free
// network), then X and V.
//
//   N = AT P A,  X = -N^-1 AT P L,  V = A X + L,  s0 = sqrt(|vT P v / f|)
//
// with f = m - u + d (d = 0 when constrained); no s0 when f = 0. A free
// network (not constrained, d > 0) always takes the free-network solution,
// since its normal matrix is singular by construction, whatever the pivot
// threshold lets through:
//
//   G = [ ((N N) without its last d rows and columns)^-1  0 ]
//       [ 0                                                0 ]
//   X = -(N G) AT P L,  Q = (N G)(N G) N
//
// which is the minimum-norm solution (X = -N+ AT P L, Q = N+, the
// pseudo-inverse) when the leading u - d rows of N are independent. X solves
// N X = -AT P L as the regular solution does, so the residuals are A X + L in
// both. A column without a pivot writes "INVERSA MATRICE - Pivot zero !
// Matrice singulara !" on the console once the sink has taken the matrices
// up to that inverse. The results wait for the sink (a failure there ends the
// solution before them).
LsqResult SolveLeastSquares(const EquationStore& equations, const UnknownSelection& unknowns,
                            const LsqOptions& options, DumpSink& dumps, Console& console,
                            LsqTimings* timings = nullptr);

// The same solution through a sparse factor of N: nothing of size u x u is
// formed and no matrix is handed over. With wantCofactor the cofactor is
// formed at N's pattern; the results agree with the dense solution to
// rounding.
LsqResult SolveLeastSquaresSparse(const EquationStore& equations, const UnknownSelection& unknowns,
                                  const LsqOptions& options, Console& console);

// One adjustment iteration's solution: the dense one when the sink keeps the
// matrices, the sparse one when it does not. Both first leave out the points
// whose own equations do not fix them and decide from the same analysis of
// the normal matrix what it leaves undetermined (AnalyseSparseNormal): then
// neither has a solution, and both name the same unknowns and points. When a
// free network's last d kept unknowns do not fix its datum, the dense
// solution takes the d that the analysis found as its last columns.
LsqResult SolveNormalEquations(const EquationStore& equations, const UnknownSelection& unknowns,
                               const LsqOptions& options, DumpSink& dumps, Console& console,
                               LsqTimings* timings = nullptr);

}  // namespace geo
