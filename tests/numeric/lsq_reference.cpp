#include "numeric/lsq_reference.h"

#include <cmath>
#include <string>
#include <vector>

#include "numeric/dumpfile.h"
#include "numeric/matrix.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace reference {
namespace {

void Release(Matrice& m) { m = Matrice(); }

class DenseSolver {
 public:
  DenseSolver(const EquationStore& eq, const LsqOptions& options, TextFile& report, Console& console,
              int32_t& errorFlag)
      : eq_(eq), opt_(options), report_(report), console_(console), errorFlag_(errorFlag) {}

  LsqResult Run();

 private:
  void Dump(const char* suffix, const Matrice& m) {
    MatrixWriteFile(MakeFileName(opt_.baseName, opt_.dumpPrefix + suffix), m);
  }
  void Dump(const char* suffix, const DiagonalMatrix& m) {
    MatrixWriteFile(MakeFileName(opt_.baseName, opt_.dumpPrefix + suffix), m);
  }
  void Multiply(const Matrice& a, const Matrice& b, Matrice& r) { geo::reference::MatrixMultiply(a, b, r, console_); }
  void Inverse(const Matrice& a, Matrice& r) { geo::reference::MatrixInverse(a, r, console_, errorFlag_); }

  void RemoveUndeterminedColumns(LsqResult& result);
  // The free-network solution after a failed inverse of N; false when it
  // cannot be formed (errorFlag is 1 then).
  bool SolveFreeNetwork(LsqResult& result);

  const EquationStore& eq_;
  const LsqOptions& opt_;
  TextFile& report_;
  Console& console_;
  int32_t& errorFlag_;

  int32_t m_ = 0;
  int32_t u_ = 0;
  Matrice A_, L_, ATPL_, N_, X_;
  DiagonalMatrix P_;
};

void DenseSolver::RemoveUndeterminedColumns(LsqResult& result) {
  const int32_t n = eq_.Unknowns();
  m_ = eq_.Count();
  const std::vector<int32_t>& cols = eq_.Columns();
  const std::vector<double>& vals = eq_.Values();

  // An unknown is determined when some equation gives it a coefficient above
  // the zero threshold; coefficients not stored are zero.
  std::vector<char> determined(static_cast<size_t>(n), 0);
  for (size_t e = 0; e < cols.size(); ++e) {
    if (std::fabs(vals[e]) > PIVOT_EPSILON) determined[static_cast<size_t>(cols[e])] = 1;
  }

  result.column.assign(static_cast<size_t>(n), -1);
  {
    TextFile idx;
    idx.OpenRewrite(MakeFileName(opt_.baseName, opt_.idxSuffix));
    for (int32_t t = 0; t < n; ++t) {
      if (determined[static_cast<size_t>(t)] != 0) {
        result.column[static_cast<size_t>(t)] = u_++;
      } else {
        idx.WriteInt(t);
        idx.EndLine();
        result.removed.push_back(t);
      }
    }
    idx.Close();
  }

  MatrixSetSize(A_, m_, u_);
  for (int32_t r = 0; r < m_; ++r) {
    for (size_t e = eq_.RowBegin(r); e < eq_.RowEnd(r); ++e) {
      const int32_t k = result.column[static_cast<size_t>(cols[e])];
      if (k >= 0) A_(r, k) = vals[e];
    }
  }

  std::string line = "Sunt ";
  AppendInt(line, m_);
  line += " ecuatii cu ";
  AppendInt(line, u_);
  line += " necunoscute.";
  report_.WriteLine(line);

  P_.diag = eq_.Weights();
  MatrixSetSize(L_, m_, 1);
  for (int32_t r = 0; r < m_; ++r) L_(r, 0) = eq_.FreeTerms()[static_cast<size_t>(r)];
}

bool DenseSolver::SolveFreeNetwork(LsqResult& result) {
  const int32_t d = opt_.datumDefect;
  // NNE would have a negative size: the datum cannot be fixed by these few
  // unknowns, so the iteration ends as after a failed inverse.
  if (u_ < d) {
    errorFlag_ = 1;
    return false;
  }
  errorFlag_ = 0;
  Matrice NNE1;
  {
    Matrice NNE;
    {
      Matrice NN;
      Multiply(N_, N_, NN);
      Dump("NN", NN);
      MatrixShrink(NN, NNE, d, d);
    }
    Dump("NNE", NNE);
    Inverse(NNE, NNE1);
    Dump("NNE1", NNE1);
  }
  if (errorFlag_ != 0) return false;

  Matrice NNN;
  {
    Matrice G;
    { MatrixExtend(NNE1, G, d, d); }
    Release(NNE1);
    Multiply(N_, G, NNN);
  }
  Dump("NNN", NNN);
  if (opt_.wantCofactor) {
    Matrice squared;
    Multiply(NNN, NNN, squared);
    Multiply(squared, N_, result.cofactor);
  }
  { MatrixNegate(NNN); }
  Multiply(NNN, ATPL_, X_);
  // X solves N X = -ATPL as the regular solution does, so the residuals are
  // A X + L here too (with L negated they would not be residuals at all).
  return true;
}

LsqResult DenseSolver::Run() {
  LsqResult result;
  RemoveUndeterminedColumns(result);

  Dump("A", A_);
  Dump("P", P_);
  Dump("L", L_);
  // The storage of a matrix no longer needed serves the next result: its
  // pages are mapped already (results are sized afresh, so contents do not
  // matter).
  Matrice spare;
  {
    Matrice ATP;
    {
      Matrice AT;
      { MatrixTranspose(A_, AT); }
      Dump("AT", AT);
      { geo::MatrixMultiply(AT, P_, ATP, console_); }
      spare = std::move(AT);
    }
    Dump("ATP", ATP);
    Multiply(ATP, L_, ATPL_);
    Dump("ATPL", ATPL_);
    N_ = std::move(spare);
    Multiply(ATP, A_, N_);
    spare = std::move(ATP);
  }
  Dump("N", N_);

  errorFlag_ = 0;
  Matrice N1 = std::move(spare);
  Inverse(N_, N1);
  Dump("N1", N1);

  // Without a fixed point the normal matrix is singular by construction (the
  // datum defect). With weights of realistic size the rounding noise of its
  // last pivots can pass the absolute zero threshold, so an inverse that
  // seems to succeed is no solution there: the free network always takes the
  // free-network solution.
  const bool freeNetwork = !opt_.constrained && opt_.datumDefect > 0;
  if (errorFlag_ == 0 && !freeNetwork) {
    { MatrixNegate(N1); }
    Dump("N1S", N1);  // N1S = -N1, negated in place
    Multiply(N1, ATPL_, X_);
    if (opt_.wantCofactor) {
      // Negating twice is exact: the cofactor is the inverse with its own sign.
      MatrixNegate(N1);
      result.cofactor = std::move(N1);
    }
    Release(N1);
  } else {
    Release(N1);
    if (opt_.constrained || !SolveFreeNetwork(result)) return result;
  }
  Release(N_);
  Release(ATPL_);
  Dump("X", X_);

  Matrice V;
  {
    Matrice AX;
    Multiply(A_, X_, AX);
    Release(A_);
    MatrixAdd(AX, L_, V, console_);
  }
  Dump("V", V);

  double vPv = 0;
  {
    Matrice PV, VT, vpv;
    geo::MatrixMultiply(P_, V, PV, console_);
    MatrixTranspose(V, VT);
    geo::reference::MatrixMultiply(VT, PV, vpv, console_);
    vPv = vpv(0, 0);
  }

  const int32_t d = opt_.constrained ? 0 : opt_.datumDefect;
  const int32_t f = m_ - u_ + d;
  if (f != 0) {
    result.s0 = CheckedSqrt(std::fabs(CheckedDiv(vPv, f)));
    result.s0Formed = true;
    report_.EndLine();
    std::string line = opt_.s0Label;
    AppendFixed(line, result.s0, 10, 5);
    report_.WriteLine(line);
  }

  result.corrections.assign(result.column.size(), 0.0);
  for (size_t t = 0; t < result.column.size(); ++t) {
    if (result.column[t] >= 0) result.corrections[t] = X_(result.column[t], 0);
  }
  result.solved = true;
  return result;
}

}  // namespace

LsqResult SolveLeastSquares(const EquationStore& equations, const LsqOptions& options, TextFile& report,
                            Console& console, int32_t& errorFlag) {
  DenseSolver solver(equations, options, report, console, errorFlag);
  return solver.Run();
}

}  // namespace reference

}  // namespace geo
