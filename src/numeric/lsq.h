#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "numeric/matrix.h"
#include "textfile/console.h"
#include "textfile/textfile.h"

namespace geo {

// The observation equations of one adjustment iteration, grown as they are
// formed (no maximum-size store). Row r holds the coefficients set for
// equation r (zeros may be stored; they count as zero).
class EquationStore {
 public:
  explicit EquationStore(int32_t unknowns = 0) : unknowns_(unknowns) { rowStart_.push_back(0); }
  // Coefficients as (unknown index, value); l the free term, p the weight.
  void Add(std::initializer_list<std::pair<int32_t, double>> coefficients, double l, double p);
  int32_t Count() const { return static_cast<int32_t>(l_.size()); }
  int32_t Unknowns() const { return unknowns_; }
  // Row r: coefficients [RowBegin(r), RowEnd(r)) of Columns()/Values().
  size_t RowBegin(int32_t r) const { return rowStart_[r]; }
  size_t RowEnd(int32_t r) const { return rowStart_[r + 1]; }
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

// Where an iteration spends its time (seconds), for the benchmarks.
struct LsqTimings {
  double products = 0;  // transposes, products, sums, sign changes, cuts
  double inverse = 0;
  double dumps = 0;     // the index file and the matrix dump files (written beside the computation)
  double dumpWait = 0;  // waiting for the dump files to be written, or formatting one of them
};

struct LsqOptions {
  std::string baseName;
  std::string dumpPrefix;  // "." (plane) or ".1" (heights): base + prefix + "A", ...
  std::string idxSuffix;   // ".IDX" or ".1IDX"
  std::string s0Label;     // "Abaterea standard a unitatii de pondere 2D: s0="
  bool constrained = true;
  int32_t datumDefect = 0;    // d of the free mode: 3 plane, 1 heights
  bool wantCofactor = false;  // the plane adjustment's error ellipses need it
  // With wantCofactor: when not empty, only these cofactor entries are
  // wanted, as pairs of unknown indices (a pair with a removed unknown is
  // skipped). The free-network solution then forms only what they need of
  // (NNN NNN) N, each entry summed as in the full products; the other
  // entries of the cofactor are 0 there. Empty: the whole matrix.
  std::vector<std::pair<int32_t, int32_t>> cofactorEntries{};
  LsqTimings* timings = nullptr;  // filled when given
};

struct LsqResult {
  // false: the iteration ends here (a singular normal matrix in the
  // constrained mode, a failed free-network inverse, fewer kept unknowns than
  // the datum defect); errorFlag is 1.
  bool solved = false;
  std::vector<int32_t> removed;     // removed unknowns, increasing
  std::vector<int32_t> column;      // unknown index -> kept column, -1 when removed
  std::vector<double> corrections;  // per unknown index; 0 for a removed one
  Matrice cofactor;                 // u x u, when wanted and solved
  bool s0Formed = false;
  double s0 = 0;
};

// Removes the undetermined unknowns (writes the index file and the line
// "Sunt m ecuatii cu u necunoscute."), forms and solves the normal equations
// writing every dump file in order, the regular or the free-network solution,
// the residuals V = A X + L and s0 with f = m - u + d (its report line after
// an empty line; none when f = 0). A free network (not constrained, datum
// defect d > 0) always takes the free-network solution: its normal matrix is
// singular by construction, whatever the pivot threshold lets through.
LsqResult SolveLeastSquares(const EquationStore& equations, const LsqOptions& options, TextFile& report,
                            Console& console, int32_t& errorFlag);

}  // namespace geo
