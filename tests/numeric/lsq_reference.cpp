#include "numeric/lsq_reference.h"

#include <cmath>
#include <string>
#include <vector>

#include "numeric/dumpfile.h"
#include "numeric/matrix.h"
#include "numeric/matrix_reference.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace reference {
namespace {

void Release(Matrice& m) { m = Matrice(); }

class DenseSolver {
 public:
  DenseSolver(const EquationStore& eq, const UnknownSelection& unknowns, const LsqOptions& options,
              const std::string& baseName, const std::string& prefix, Console& console)
      : eq_(eq), unknowns_(unknowns), opt_(options), base_(baseName), prefix_(prefix), console_(console) {}

  LsqResult Run();

 private:
  void Dump(const char* suffix, const Matrice& m) { MatrixWriteFile(MakeFileName(base_, prefix_ + suffix), m); }
  void Dump(const char* suffix, const DiagonalMatrix& m) {
    MatrixWriteFile(MakeFileName(base_, prefix_ + suffix), m);
  }
  void Multiply(const Matrice& a, const Matrice& b, Matrice& r) { geo::reference::MatrixMultiply(a, b, r); }
  bool Inverse(const Matrice& a, Matrice& r) {
    const bool inverted = geo::reference::MatrixInverse(a, r);
    if (!inverted) console_.WriteLine("INVERSA MATRICE - Pivot zero ! Matrice singulara !");
    return inverted;
  }

  void FormDesignMatrix();
  // The free-network solution after a failed inverse of N; false when it
  // cannot be formed.
  bool SolveFreeNetwork(LsqResult& result);

  const EquationStore& eq_;
  const UnknownSelection& unknowns_;
  const LsqOptions& opt_;
  std::string base_;
  std::string prefix_;
  Console& console_;

  int32_t m_ = 0;
  int32_t u_ = 0;
  Matrice A_, L_, ATPL_, N_, X_;
  DiagonalMatrix P_;
};

void DenseSolver::FormDesignMatrix() {
  m_ = eq_.Count();
  u_ = unknowns_.kept;
  const std::vector<int32_t>& cols = eq_.Columns();
  const std::vector<double>& vals = eq_.Values();
  MatrixSetSize(A_, m_, u_);
  for (int32_t r = 0; r < m_; ++r) {
    for (size_t e = eq_.RowBegin(r); e < eq_.RowEnd(r); ++e) {
      const int32_t k = unknowns_.column[static_cast<size_t>(cols[e])];
      if (k >= 0) A_(r, k) = vals[e];
    }
  }
  P_.diag = eq_.Weights();
  MatrixSetSize(L_, m_, 1);
  for (int32_t r = 0; r < m_; ++r) L_(r, 0) = eq_.FreeTerms()[static_cast<size_t>(r)];
}

bool DenseSolver::SolveFreeNetwork(LsqResult& result) {
  const int32_t d = opt_.datumDefect;
  // NNE would have a negative size: the datum cannot be fixed by these few
  // unknowns, so the iteration ends as after a failed inverse.
  if (u_ < d) return false;
  Matrice NNE1;
  bool inverted;
  {
    Matrice NNE;
    {
      Matrice NN;
      Multiply(N_, N_, NN);
      Dump("NN", NN);
      MatrixShrink(NN, NNE, d, d);
    }
    Dump("NNE", NNE);
    inverted = Inverse(NNE, NNE1);
    Dump("NNE1", NNE1);
  }
  if (!inverted) return false;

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
  result.unknowns = unknowns_;
  FormDesignMatrix();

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
      { geo::MatrixMultiply(AT, P_, ATP); }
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

  Matrice N1 = std::move(spare);
  const bool inverted = Inverse(N_, N1);
  Dump("N1", N1);

  // Without a fixed point the normal matrix is singular by construction (the
  // datum defect). With weights of realistic size the rounding noise of its
  // last pivots can pass the absolute zero threshold, so an inverse that
  // seems to succeed is no solution there: the free network always takes the
  // free-network solution.
  const bool freeNetwork = !opt_.constrained && opt_.datumDefect > 0;
  if (inverted && !freeNetwork) {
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
    MatrixAdd(AX, L_, V);
  }
  Dump("V", V);

  double vPv = 0;
  {
    Matrice PV, VT, vpv;
    geo::MatrixMultiply(P_, V, PV);
    MatrixTranspose(V, VT);
    geo::reference::MatrixMultiply(VT, PV, vpv);
    vPv = vpv(0, 0);
  }

  const int32_t d = opt_.constrained ? 0 : opt_.datumDefect;
  const int32_t f = m_ - u_ + d;
  if (f != 0) {
    result.s0 = CheckedSqrt(std::fabs(CheckedDiv(vPv, f)));
    result.s0Formed = true;
  }

  result.corrections.assign(unknowns_.column.size(), 0.0);
  for (size_t t = 0; t < unknowns_.column.size(); ++t) {
    if (unknowns_.column[t] >= 0) result.corrections[t] = X_(unknowns_.column[t], 0);
  }
  result.solved = true;
  return result;
}

}  // namespace

LsqResult SolveLeastSquares(const EquationStore& equations, const UnknownSelection& unknowns,
                            const LsqOptions& options, const std::string& baseName, const std::string& prefix,
                            Console& console) {
  DenseSolver solver(equations, unknowns, options, baseName, prefix, console);
  return solver.Run();
}

}  // namespace reference

}  // namespace geo
