#include "numeric/lsq.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "numeric/kernels.h"
#include "numeric/sparse_normal.h"
#include "numeric/stopwatch.h"
#include "numeric/storage_pool.h"
#include "textfile/checked.h"

namespace geo {

bool LsqResult::PointUndetermined(int32_t point) const {
  return std::binary_search(undeterminedPoints.begin(), undeterminedPoints.end(), point);
}

double LsqResult::CofactorAt(int32_t a, int32_t b) const {
  if (cofactor.rows > 0) return cofactor(a, b);
  const int32_t column = std::max(a, b);
  if (static_cast<size_t>(column) + 1 >= patternStart.size()) return 0.0;
  const auto first = patternRow.begin() + static_cast<std::ptrdiff_t>(patternStart[static_cast<size_t>(column)]);
  const auto last = patternRow.begin() + static_cast<std::ptrdiff_t>(patternStart[static_cast<size_t>(column) + 1]);
  const auto at = std::lower_bound(first, last, std::min(a, b));
  return at != last && *at == std::min(a, b) ? patternCofactor[static_cast<size_t>(at - patternRow.begin())] : 0.0;
}

void EquationStore::Reserve(size_t rows, size_t entries) {
  rowStart_.reserve(rowStart_.size() + rows);
  l_.reserve(l_.size() + rows);
  p_.reserve(p_.size() + rows);
  cols_.reserve(cols_.size() + entries);
  vals_.reserve(vals_.size() + entries);
}

void EquationStore::Add(std::span<const Term> terms, double l, double p) {
  for (const Term& t : terms) {
    cols_.push_back(t.unknown);
    vals_.push_back(t.value);
  }
  rowStart_.push_back(cols_.size());
  l_.push_back(l);
  p_.push_back(p);
}

UnknownSelection SelectDeterminedUnknowns(const EquationStore& equations) {
  const int32_t n = equations.Unknowns();
  const std::vector<int32_t>& cols = equations.Columns();
  const std::vector<double>& vals = equations.Values();
  std::vector<char> determined(static_cast<size_t>(n), 0);
  for (size_t e = 0; e < cols.size(); ++e) {
    if (std::fabs(vals[e]) > PIVOT_EPSILON) determined[static_cast<size_t>(cols[e])] = 1;
  }
  UnknownSelection s;
  s.column.assign(static_cast<size_t>(n), -1);
  for (int32_t t = 0; t < n; ++t) {
    if (determined[static_cast<size_t>(t)] != 0) {
      s.column[static_cast<size_t>(t)] = s.kept++;
    } else {
      s.removed.push_back(t);
    }
  }
  return s;
}

namespace {

// Row r of A: the kept columns in increasing order; of a column set twice
// the later value counts, as when the dense row is filled in turn.
SparseRows DesignMatrix(const EquationStore& eq, const UnknownSelection& unknowns) {
  const std::vector<int32_t>& cols = eq.Columns();
  const std::vector<double>& vals = eq.Values();
  SparseRows a;
  a.rows = eq.Count();
  a.cols = unknowns.kept;
  a.start.reserve(static_cast<size_t>(a.rows) + 1);
  a.index.reserve(cols.size());
  a.value.reserve(cols.size());
  std::vector<std::pair<int32_t, size_t>> row;
  for (int32_t r = 0; r < a.rows; ++r) {
    row.clear();
    for (size_t e = eq.RowBegin(r); e < eq.RowEnd(r); ++e) {
      const int32_t k = unknowns.column[static_cast<size_t>(cols[e])];
      if (k >= 0) row.emplace_back(k, e);
    }
    std::sort(row.begin(), row.end());
    for (size_t q = 0; q < row.size(); ++q) {
      if (q + 1 < row.size() && row[q + 1].first == row[q].first) continue;
      a.index.push_back(row[q].first);
      a.value.push_back(vals[row[q].second]);
    }
    a.start.push_back(a.index.size());
  }
  return a;
}

// The entries (a, b) of q = (nnn nnn) n at the wanted kept columns, each the
// same sum as in the full products: s = nnn nnn and then s n, every element
// summed for k ascending from 0.0 with its zero terms skipped (they change
// nothing). Of s only the columns k that n has non-zero in a wanted column b
// are formed, a few rows at a time (the columns any of them wants). Only
// used when no element of either product can overflow, so that leaving out
// the other elements leaves out no overflow.
void SelectedCofactor(const Matrice& nnn, const Matrice& n, const std::vector<std::vector<int32_t>>& wanted,
                      Matrice& q) {
  const int32_t u = n.rows;
  MatrixSetSize(q, u, u);
  // Rows k where column b of n is non-zero, increasing.
  std::vector<std::vector<int32_t>> column(static_cast<size_t>(u));
  for (int32_t k = 0; k < u; ++k) {
    const double* row = n.Row(k);
    for (int32_t b = 0; b < u; ++b) {
      if (row[b] != 0.0) column[static_cast<size_t>(b)].push_back(k);
    }
  }
  std::vector<int32_t> rows;
  for (int32_t a = 0; a < u; ++a) {
    if (!wanted[static_cast<size_t>(a)].empty()) rows.push_back(a);
  }
  // Rows of s formed together: more share the work of reading nnn, but each
  // adds the columns only it wants.
  constexpr int32_t kRows = 16;
  const int32_t groups = static_cast<int32_t>((rows.size() + kRows - 1) / kRows);
  struct Worker {
    std::vector<int32_t> ks;
    std::vector<int32_t> at;
    Matrice part;
    std::vector<double> scratch;
  };
  Worker workers[2];
  // The columns of nnn as rows, read whole when they are gathered.
  Matrice nnnT;
  MatrixTranspose(nnn, nnnT);
  const double work = static_cast<double>(rows.size()) * u * 64;
  detail::ShareItems(groups, work, [&](int32_t g, int worker) {
    Worker& w = workers[worker];
    w.at.resize(static_cast<size_t>(u), -1);
    const size_t first = static_cast<size_t>(g) * kRows;
    const std::span<const int32_t> group(rows.data() + first, std::min<size_t>(kRows, rows.size() - first));
    w.ks.clear();
    for (int32_t a : group) {
      for (int32_t b : wanted[static_cast<size_t>(a)]) {
        for (int32_t k : column[static_cast<size_t>(b)]) {
          if (w.at[static_cast<size_t>(k)] < 0) {
            w.at[static_cast<size_t>(k)] = 0;
            w.ks.push_back(k);
          }
        }
      }
    }
    std::sort(w.ks.begin(), w.ks.end());
    for (size_t p = 0; p < w.ks.size(); ++p) w.at[static_cast<size_t>(w.ks[p])] = static_cast<int32_t>(p);
    MatrixMultiplyPart(nnn, nnnT, group, w.ks, w.part, w.scratch);
    for (size_t r = 0; r < group.size(); ++r) {
      const int32_t a = group[r];
      const double* sum = w.part.Row(static_cast<int32_t>(r));
      double* qa = q.Row(a);
      for (int32_t b : wanted[static_cast<size_t>(a)]) {
        double e = 0.0;
        for (int32_t k : column[static_cast<size_t>(b)]) {
          const double s = sum[w.at[static_cast<size_t>(k)]];
          if (s != 0.0) e = e + s * n(k, b);
        }
        qa[b] = e;
      }
    }
    for (int32_t k : w.ks) w.at[static_cast<size_t>(k)] = -1;
  });
}

double LargestMagnitude(const Matrice& m) {
  double largest = 0;
  for (double x : m.data) largest = std::max(largest, std::fabs(x));
  return largest;
}

template <class T>
std::shared_ptr<const T> Share(T&& m) {
  return std::make_shared<const T>(std::move(m));
}

// Runs `beside` on a second thread (after `here` when none is to be had)
// while `here` runs on this one. A failure of `beside` is rethrown before one
// of `here`, as when the two run one after the other.
template <class Beside, class Here>
void RunBeside(Beside&& beside, Here&& here) {
  std::exception_ptr besideFailure, hereFailure;
  auto guarded = [](auto& body, std::exception_ptr& failure) {
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::thread second;
  try {
    second = std::thread([&] { guarded(beside, besideFailure); });
  } catch (...) {
  }
  guarded(here, hereFailure);
  if (second.joinable()) {
    second.join();
  } else {
    guarded(beside, besideFailure);
  }
  if (besideFailure) std::rethrow_exception(besideFailure);
  if (hereFailure) std::rethrow_exception(hereFailure);
}

// The kept problem as both solutions take it: A (m x u, the kept columns),
// P (its diagonal) and L, handed to the sink.
struct KeptProblem {
  int32_t m = 0;
  int32_t u = 0;
  std::shared_ptr<const SparseRows> A;
  std::shared_ptr<const DiagonalMatrix> P;
  std::shared_ptr<const Matrice> L;
};

// `design`, when given, is A for these unknowns already formed.
KeptProblem FormKeptProblem(const EquationStore& eq, const UnknownSelection& unknowns, DumpSink& dumps,
                            std::shared_ptr<const SparseRows> design = nullptr) {
  KeptProblem kept;
  kept.m = eq.Count();
  kept.u = unknowns.kept;
  kept.A = design != nullptr ? std::move(design) : Share(DesignMatrix(eq, unknowns));
  kept.P = Share(DiagonalMatrix{eq.Weights()});
  Matrice l;
  MatrixSetSize(l, kept.m, 1);
  for (int32_t r = 0; r < kept.m; ++r) l(r, 0) = eq.FreeTerms()[static_cast<size_t>(r)];
  kept.L = Share(std::move(l));
  dumps.Put(DumpMatrix::A, kept.A);
  dumps.Put(DumpMatrix::P, kept.P);
  dumps.Put(DumpMatrix::L, kept.L);
  return kept;
}

double* TimingOf(LsqTimings* timings, double LsqTimings::*field) {
  return timings != nullptr ? &(timings->*field) : nullptr;
}

// The ending both solutions share, from the solution X (u x 1): V = A X + L,
// vT P v, f = m - u + d and s0 when f is not 0, X and V handed to the sink;
// then, once the sink has taken everything (a failure there ends the
// solution before them), the residuals and the corrections by unknown index.
void Conclude(const KeptProblem& kept, std::shared_ptr<const Matrice> X, const UnknownSelection& unknowns,
              const LsqOptions& options, DumpSink& dumps, LsqResult& result, LsqTimings* timings) {
  dumps.Put(DumpMatrix::X, X);
  std::shared_ptr<const Matrice> V;
  double vPv;
  {
    Stopwatch watch(TimingOf(timings, &LsqTimings::products));
    Matrice AX, v;
    MatrixMultiply(*kept.A, *X, AX);
    MatrixAdd(AX, *kept.L, v);
    V = Share(std::move(v));
    dumps.Put(DumpMatrix::V, V);
    Matrice PV, VT, vpv;
    MatrixMultiply(*kept.P, *V, PV);
    MatrixTranspose(*V, VT);
    MatrixMultiply(VT, PV, vpv);
    vPv = vpv(0, 0);
  }
  const int32_t d = options.constrained ? 0 : options.datumDefect;
  const int32_t f = kept.m - kept.u + d;
  result.redundancy = f;
  if (f != 0) {
    result.s0 = CheckedSqrt(std::fabs(CheckedDiv(vPv, f)));
    result.s0Formed = true;
  }
  {
    Stopwatch watch(TimingOf(timings, &LsqTimings::dumpWait));
    dumps.Wait();
  }
  result.residuals.assign(V->data.begin(), V->data.end());
  result.corrections.assign(unknowns.column.size(), 0.0);
  for (size_t t = 0; t < unknowns.column.size(); ++t) {
    if (unknowns.column[t] >= 0) result.corrections[t] = (*X)(unknowns.column[t], 0);
  }
  result.solved = true;
}

// The dense solution. A, its transpose and AT P are held by rows of stored
// elements (a row of A has a handful), so the zeros of the dense matrices
// are neither stored nor computed. Every element is computed exactly as the
// plain dense operations compute it (see matrix.h).
class DenseSolution {
 public:
  DenseSolution(const EquationStore& eq, const UnknownSelection& unknowns, const LsqOptions& options, DumpSink& dumps,
                Console& console, LsqTimings* timings)
      : eq_(eq), unknowns_(unknowns), opt_(options), dumps_(dumps), console_(console), timings_(timings) {}
  ~DenseSolution() {
    // The sink may still hold matrices whose storage comes back to the pool.
    try {
      dumps_.Wait();
    } catch (...) {
    }
  }
  DenseSolution(const DenseSolution&) = delete;
  DenseSolution& operator=(const DenseSolution&) = delete;

  LsqResult Solve() {
    LsqResult result;
    result.unknowns = unknowns_;
    kept_ = FormKeptProblem(eq_, unknowns_, dumps_);
    u_ = kept_.u;
    FormNormalEquations();
    bool solved;
    if (FreeNetwork()) {
      solved = FreeNetworkBesideInverse(result);
    } else if (InvertNormalMatrix(Counter(&LsqTimings::inverse), &result)) {
      RegularSolution();
      solved = true;
    } else {
      // In the free network only the inverse of its determined part counts.
      if (!opt_.constrained) result.singularColumn = -1;
      solved = !opt_.constrained && FreeNetworkSolution(result);
    }
    if (!solved) {
      WaitForSink();
      return result;
    }
    N_.reset();
    ATPL_.reset();
    Conclude(kept_, std::move(X_), unknowns_, opt_, dumps_, result, timings_);
    TakeCofactor(result);
    return result;
  }

 private:
  double* Counter(double LsqTimings::*field) const { return TimingOf(timings_, field); }
  // Without a fixed point the normal matrix is singular by construction (the
  // datum defect), and an inverse that seems to succeed is no solution.
  bool FreeNetwork() const { return !opt_.constrained && opt_.datumDefect > 0; }
  void WaitForSink() {
    Stopwatch watch(Counter(&LsqTimings::dumpWait));
    dumps_.Wait();
  }
  // The inverse of a, with working storage from the pool; false when a
  // column has no pivot (r then holds the state the elimination reached, and
  // failed that column).
  bool InverseOf(const Matrice& a, Matrice& r, double* seconds, int32_t* failed) {
    Stopwatch watch(seconds);
    Matrice work = pool_.For(a.rows, a.cols);
    const bool inverted = MatrixInverse(a, r, work, failed);
    pool_.Give(std::move(work.data));
    return inverted;
  }
  // A failed inverse is reported once the sink has taken the matrices before
  // it (a failure there comes first). The column without a pivot is kept for
  // the message that names its point (-1: none to name).
  void ReportSingular(DumpMatrix inverse, int32_t column, LsqResult& result) {
    {
      Stopwatch watch(Counter(&LsqTimings::dumpWait));
      dumps_.WaitBefore(inverse);
    }
    console_.WriteLine("INVERSA MATRICE - Pivot zero ! Matrice singulara !");
    result.singularColumn = column;
  }

  // AT, ATP = AT P, ATPL = ATP L, N = ATP A.
  void FormNormalEquations();
  // N1, the inverse of N, handed over whatever the outcome, with N1S = -N1
  // when the regular solution follows. A failure is reported into `result`,
  // when given; true when N was inverted.
  bool InvertNormalMatrix(double* seconds, LsqResult* result);
  // X = N1S ATPL; the cofactor is N1 itself.
  void RegularSolution();
  // NN = N N and NNE, NN without its last d rows and columns, handed over as
  // they are formed; then NNE1, the inverse of NNE, handed over whatever the
  // outcome. True when NNE was inverted.
  bool StartFreeNetwork(std::shared_ptr<const Matrice>& nne1, int32_t& failed, double* products, double* inverse);
  // G, NNN = N G, the cofactor and X.
  void FinishFreeNetwork(std::shared_ptr<const Matrice> nne1);
  // The free-network solution after a failed inverse of N.
  bool FreeNetworkSolution(LsqResult& result);
  // The same where N is singular by construction: its inverse then serves
  // only the sink and the console's message, and is formed beside the first
  // part of the solution.
  bool FreeNetworkBesideInverse(LsqResult& result);
  // The cofactor wanted, taken from the sink once it has let go.
  void TakeCofactor(LsqResult& result);

  const EquationStore& eq_;
  const UnknownSelection& unknowns_;
  const LsqOptions& opt_;
  DumpSink& dumps_;
  Console& console_;
  LsqTimings* timings_;
  StoragePool pool_;  // before everything that gives storage back to it

  int32_t u_ = 0;
  KeptProblem kept_;
  std::shared_ptr<const Matrice> ATPL_, N_, N1_, X_;
  std::shared_ptr<const Matrice> cofactorSource_;
  Matrice cofactor_;
};

void DenseSolution::FormNormalEquations() {
  std::shared_ptr<const SparseRows> ATP;
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    SparseRows at, atp;
    MatrixTranspose(*kept_.A, at);
    MatrixMultiply(at, *kept_.P, atp);
    dumps_.Put(DumpMatrix::AT, Share(std::move(at)));
    ATP = Share(std::move(atp));
  }
  dumps_.Put(DumpMatrix::ATP, ATP);
  Stopwatch watch(Counter(&LsqTimings::products));
  Matrice atpl, n = pool_.For(u_, u_);
  MatrixMultiply(*ATP, *kept_.L, atpl);
  ATPL_ = Share(std::move(atpl));
  dumps_.Put(DumpMatrix::ATPL, ATPL_);
  MatrixMultiply(*ATP, *kept_.A, n);
  N_ = pool_.Share(std::move(n));
  dumps_.Put(DumpMatrix::N, N_);
}

bool DenseSolution::InvertNormalMatrix(double* seconds, LsqResult* result) {
  Matrice n1 = pool_.For(u_, u_);
  int32_t failed = -1;
  const bool inverted = InverseOf(*N_, n1, seconds, &failed);
  std::shared_ptr<const Matrice> N1 = pool_.Share(std::move(n1));
  if (inverted && !FreeNetwork()) {
    // N1S = -N1 is formatted with it, its digits formed once.
    dumps_.PutWithNegated(DumpMatrix::N1, DumpMatrix::N1S, N1);
    N1_ = std::move(N1);
    return true;
  }
  dumps_.Put(DumpMatrix::N1, std::move(N1));
  if (!inverted && result != nullptr) ReportSingular(DumpMatrix::N1, failed, *result);
  return inverted;
}

void DenseSolution::RegularSolution() {
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    Matrice x;
    MatrixMultiplyNegated(*N1_, *ATPL_, x);
    X_ = Share(std::move(x));
  }
  // The cofactor is the inverse with its own sign.
  if (opt_.wantCofactor) cofactorSource_ = std::move(N1_);
  N1_.reset();
}

bool DenseSolution::StartFreeNetwork(std::shared_ptr<const Matrice>& nne1, int32_t& failed, double* products,
                                     double* inverse) {
  const int32_t d = opt_.datumDefect;
  std::shared_ptr<const Matrice> NNE;
  {
    Matrice nn = pool_.For(u_, u_);
    Matrice nne = pool_.For(u_ - d, u_ - d);
    {
      Stopwatch watch(products);
      MatrixMultiply(*N_, *N_, nn);
      MatrixShrink(nn, nne, d, d);
    }
    dumps_.Put(DumpMatrix::NN, pool_.Share(std::move(nn)));
    NNE = pool_.Share(std::move(nne));
    dumps_.Put(DumpMatrix::NNE, NNE);
  }
  Matrice inverted = pool_.For(u_ - d, u_ - d);
  const bool ok = InverseOf(*NNE, inverted, inverse, &failed);
  // The state reached by a failed inverse goes to the sink too.
  nne1 = pool_.Share(std::move(inverted));
  dumps_.Put(DumpMatrix::NNE1, nne1);
  return ok;
}

bool DenseSolution::FreeNetworkSolution(LsqResult& result) {
  if (u_ < opt_.datumDefect) return false;
  std::shared_ptr<const Matrice> nne1;
  int32_t failed = -1;
  if (!StartFreeNetwork(nne1, failed, Counter(&LsqTimings::products), Counter(&LsqTimings::inverse))) {
    ReportSingular(DumpMatrix::NNE1, failed, result);
    return false;
  }
  FinishFreeNetwork(std::move(nne1));
  return true;
}

bool DenseSolution::FreeNetworkBesideInverse(LsqResult& result) {
  const bool enough = u_ >= opt_.datumDefect;
  bool normalInverted = false, started = false;
  std::shared_ptr<const Matrice> nne1;
  int32_t failed = -1;
  double products = 0, inverse = 0, startInverse = 0;
  const auto began = std::chrono::steady_clock::now();
  RunBeside([&] { normalInverted = InvertNormalMatrix(&inverse, nullptr); },
            [&] {
              if (enough) started = StartFreeNetwork(nne1, failed, &products, &startInverse);
            });
  if (timings_ != nullptr) {
    // The inverses' share of the time the two took together.
    const double together = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    timings_->products += products;
    timings_->inverse += std::max(0.0, together - products);
  }
  // In the free network only the inverse of its determined part names a point.
  if (!normalInverted) ReportSingular(DumpMatrix::N1, -1, result);
  if (!enough) return false;
  if (!started) {
    ReportSingular(DumpMatrix::NNE1, failed, result);
    return false;
  }
  FinishFreeNetwork(std::move(nne1));
  return true;
}

void DenseSolution::FinishFreeNetwork(std::shared_ptr<const Matrice> nne1) {
  const int32_t d = opt_.datumDefect;
  std::shared_ptr<const Matrice> NNN;
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    // NNN = N G, G being NNE1 extended by d zero rows and columns.
    Matrice nnn = pool_.For(u_, u_);
    MatrixMultiplyExtended(*N_, *nne1, d, d, nnn);
    nne1.reset();
    NNN = pool_.Share(std::move(nnn));
  }
  dumps_.Put(DumpMatrix::NNN, NNN);
  Stopwatch watch(Counter(&LsqTimings::products));
  if (opt_.wantCofactor) {
    // No element of NNN NNN exceeds u M^2 nor of (NNN NNN) N u^2 M^2 Mn in
    // size (M, Mn the largest of NNN, N), rounding included with the factor
    // 4: below the largest double nothing can overflow, and only the wanted
    // entries need forming.
    const double m = LargestMagnitude(*NNN);
    const double bound = 4.0 * u_ * (m * m) * std::max(1.0, u_ * LargestMagnitude(*N_));
    if ((!opt_.cofactorEntries.empty() || opt_.equationCofactors) && bound < 1e300) {
      std::vector<std::vector<int32_t>> wanted(static_cast<size_t>(u_));
      auto want = [&](int32_t a, int32_t b) {
        if (a < 0 || b < 0 || a >= static_cast<int32_t>(unknowns_.column.size()) ||
            b >= static_cast<int32_t>(unknowns_.column.size())) {
          return;
        }
        const int32_t ca = unknowns_.column[static_cast<size_t>(a)];
        const int32_t cb = unknowns_.column[static_cast<size_t>(b)];
        if (ca >= 0 && cb >= 0) wanted[static_cast<size_t>(ca)].push_back(cb);
      };
      for (const auto& [a, b] : opt_.cofactorEntries) want(a, b);
      if (opt_.equationCofactors) {
        const std::vector<int32_t>& columns = eq_.Columns();
        for (int32_t r = 0; r < eq_.Count(); ++r) {
          for (size_t e = eq_.RowBegin(r); e < eq_.RowEnd(r); ++e) {
            for (size_t f = eq_.RowBegin(r); f < eq_.RowEnd(r); ++f) want(columns[e], columns[f]);
          }
        }
      }
      for (auto& w : wanted) {
        std::sort(w.begin(), w.end());
        w.erase(std::unique(w.begin(), w.end()), w.end());
      }
      cofactor_ = pool_.For(u_, u_);
      SelectedCofactor(*NNN, *N_, wanted, cofactor_);
    } else {
      Matrice squared = pool_.For(u_, u_);
      MatrixMultiply(*NNN, *NNN, squared);
      cofactor_ = pool_.For(u_, u_);
      MatrixMultiply(squared, *N_, cofactor_);
      pool_.Give(std::move(squared.data));
    }
  }
  Matrice x;
  MatrixMultiplyNegated(*NNN, *ATPL_, x);
  X_ = Share(std::move(x));
}

void DenseSolution::TakeCofactor(LsqResult& result) {
  if (cofactorSource_ == nullptr) {
    result.cofactor = std::move(cofactor_);
    return;
  }
  // The sink has let go of it: it can be taken rather than copied (it was
  // made by the pool as a Matrice that is not const).
  if (cofactorSource_.use_count() == 1) {
    result.cofactor = std::move(const_cast<Matrice&>(*cofactorSource_));
  } else {
    result.cofactor = *cofactorSource_;
  }
  cofactorSource_.reset();
}

// The kept column -> unknown index.
std::vector<int32_t> UnknownOfColumn(const UnknownSelection& unknowns) {
  std::vector<int32_t> unknown(static_cast<size_t>(unknowns.kept), -1);
  for (size_t t = 0; t < unknowns.column.size(); ++t) {
    if (unknowns.column[t] >= 0) unknown[static_cast<size_t>(unknowns.column[t])] = static_cast<int32_t>(t);
  }
  return unknown;
}

// The point of each kept column (-1: none).
std::vector<int32_t> PointOfColumn(const UnknownSelection& unknowns, const LsqOptions& options) {
  std::vector<int32_t> point(static_cast<size_t>(unknowns.kept), -1);
  if (options.pointOf.size() != unknowns.column.size()) return point;
  for (size_t t = 0; t < unknowns.column.size(); ++t) {
    if (unknowns.column[t] >= 0) point[static_cast<size_t>(unknowns.column[t])] = options.pointOf[t];
  }
  return point;
}

// The selection with more unknowns removed; the others keep their order.
UnknownSelection WithoutUnknowns(const UnknownSelection& unknowns, const std::vector<int32_t>& leftOut) {
  UnknownSelection s;
  s.column.assign(unknowns.column.size(), -1);
  std::vector<char> out(unknowns.column.size(), 0);
  for (int32_t t : leftOut) out[static_cast<size_t>(t)] = 1;
  const std::vector<int32_t> unknownOf = UnknownOfColumn(unknowns);
  for (int32_t t : unknownOf) {
    if (out[static_cast<size_t>(t)] == 0) s.column[static_cast<size_t>(t)] = s.kept++;
  }
  for (size_t t = 0; t < unknowns.column.size(); ++t) {
    if (s.column[t] < 0) s.removed.push_back(static_cast<int32_t>(t));
  }
  return s;
}

// The selection with the datum columns moved to the end, in their order.
UnknownSelection WithDatumLast(const UnknownSelection& unknowns, const std::vector<int32_t>& datum) {
  UnknownSelection s = unknowns;
  std::vector<char> isDatum(static_cast<size_t>(unknowns.kept), 0);
  for (int32_t c : datum) isDatum[static_cast<size_t>(c)] = 1;
  const std::vector<int32_t> unknownOf = UnknownOfColumn(unknowns);
  int32_t next = 0;
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (size_t c = 0; c < unknownOf.size(); ++c) {
      if ((isDatum[c] != 0) == (pass == 1)) s.column[static_cast<size_t>(unknownOf[c])] = next++;
    }
  }
  return s;
}

// The datum a free network's sparse solution tries first: the first d kept
// unknowns of the last point that has d of its own (x, y and the
// orientation of a station; a height), which fix the datum of the network
// the point belongs to whatever the order of the unknowns.
std::vector<std::vector<int32_t>> DatumTries(const UnknownSelection& unknowns, const LsqOptions& options, int32_t d) {
  if (d == 0) return {};
  const std::vector<int32_t> pointOf = PointOfColumn(unknowns, options);
  int32_t best = -1;
  std::vector<int32_t> count;
  for (int32_t p : pointOf) {
    if (p < 0) continue;
    if (static_cast<size_t>(p) >= count.size()) count.resize(static_cast<size_t>(p) + 1, 0);
    if (++count[static_cast<size_t>(p)] >= d) best = std::max(best, p);
  }
  if (best < 0) return {};
  const std::vector<int32_t> unknownOf = UnknownOfColumn(unknowns);
  std::vector<int32_t> own;
  for (size_t c = 0; c < pointOf.size(); ++c) {
    if (pointOf[c] == best) own.push_back(static_cast<int32_t>(c));
  }
  std::sort(own.begin(), own.end(), [&](int32_t a, int32_t b) {
    return unknownOf[static_cast<size_t>(a)] < unknownOf[static_cast<size_t>(b)];
  });
  own.resize(static_cast<size_t>(d));
  return {own};
}

// No solution: the unknowns the analysis found without a pivot, and the
// points of the part they leave undetermined.
void TakeUndetermined(const NormalAnalysis& analysis, const UnknownSelection& unknowns, const LsqOptions& options,
                      Console& console, LsqResult& result) {
  console.WriteLine("INVERSA MATRICE - Pivot zero ! Matrice singulara !");
  const std::vector<int32_t> unknownOf = UnknownOfColumn(unknowns);
  const std::vector<int32_t> pointOf = PointOfColumn(unknowns, options);
  for (int32_t c : analysis.undetermined) result.undeterminedUnknowns.push_back(unknownOf[static_cast<size_t>(c)]);
  std::sort(result.undeterminedUnknowns.begin(), result.undeterminedUnknowns.end());
  for (int32_t c : analysis.part) {
    if (pointOf[static_cast<size_t>(c)] >= 0) result.undeterminedPart.push_back(pointOf[static_cast<size_t>(c)]);
  }
  std::sort(result.undeterminedPart.begin(), result.undeterminedPart.end());
  result.undeterminedPart.erase(std::unique(result.undeterminedPart.begin(), result.undeterminedPart.end()),
                                result.undeterminedPart.end());
}

LsqResult SparseSolution(const EquationStore& equations, const UnknownSelection& unknowns, const LsqOptions& options,
                         DumpSink& dumps, Console& console, LsqTimings* timings = nullptr,
                         std::shared_ptr<const SparseRows> design = nullptr) {
  LsqResult result;
  result.unknowns = unknowns;
  const KeptProblem kept = FormKeptProblem(equations, unknowns, dumps, std::move(design));
  const int32_t d = options.constrained ? 0 : options.datumDefect;
  SparseNormalSolution s = SolveSparseNormal(*kept.A, kept.P->diag, equations.FreeTerms(), d, {},
                                             timings != nullptr ? &timings->sparse : nullptr, DatumTries(unknowns, options, d),
                                             options.wantCofactor, PointOfColumn(unknowns, options));
  if (!s.solved) {
    if (!s.analysis.Solvable()) TakeUndetermined(s.analysis, unknowns, options, console, result);
    return result;
  }
  result.patternStart = std::move(s.patternStart);
  result.patternRow = std::move(s.patternRow);
  result.patternCofactor = std::move(s.patternCofactor);
  Matrice x;
  x.rows = kept.u;
  x.cols = 1;
  x.data = std::move(s.x);
  Stopwatch watch(TimingOf(timings, &LsqTimings::conclude));
  Conclude(kept, Share(std::move(x)), unknowns, options, dumps, result, nullptr);
  return result;
}

}  // namespace

LsqResult SolveLeastSquares(const EquationStore& equations, const UnknownSelection& unknowns,
                            const LsqOptions& options, DumpSink& dumps, Console& console, LsqTimings* timings) {
  DenseSolution solution(equations, unknowns, options, dumps, console, timings);
  try {
    return solution.Solve();
  } catch (...) {
    // What was handed over before the failure is taken first; a failure of
    // the sink among it came first.
    dumps.Wait();
    throw;
  }
}

LsqResult SolveLeastSquaresSparse(const EquationStore& equations, const UnknownSelection& unknowns,
                                  const LsqOptions& options, Console& console) {
  NullDumpSink none;
  return SparseSolution(equations, unknowns, options, none, console);
}

LsqResult SolveNormalEquations(const EquationStore& equations, const UnknownSelection& unknowns,
                               const LsqOptions& options, DumpSink& dumps, Console& console, LsqTimings* timings) {
  const int32_t d = options.constrained ? 0 : options.datumDefect;
  // The points whose own equations leave them undetermined keep those
  // unknowns out; the rest is solved as if they were not there.
  UnknownSelection selection = unknowns;
  std::vector<int32_t> leftOutPoints;
  // A for all the unknowns, kept for the solution when none is left out.
  std::shared_ptr<const SparseRows> design;
  if (!options.pointOf.empty() && unknowns.kept > 0) {
    Stopwatch watch(TimingOf(timings, &LsqTimings::local));
    const std::vector<int32_t> pointOf = PointOfColumn(unknowns, options);
    design = Share(DesignMatrix(equations, unknowns));
    const std::vector<int32_t> columns = LocallyUndetermined(*design, equations.Weights(), pointOf);
    if (!columns.empty()) {
      const std::vector<int32_t> unknownOf = UnknownOfColumn(unknowns);
      std::vector<int32_t> leftOut;
      for (int32_t c : columns) {
        leftOut.push_back(unknownOf[static_cast<size_t>(c)]);
        leftOutPoints.push_back(pointOf[static_cast<size_t>(c)]);
      }
      std::sort(leftOutPoints.begin(), leftOutPoints.end());
      leftOutPoints.erase(std::unique(leftOutPoints.begin(), leftOutPoints.end()), leftOutPoints.end());
      selection = WithoutUnknowns(unknowns, leftOut);
      design = nullptr;
    }
  }
  LsqResult result;
  if (dumps.KeepsMatrices()) {
    // The dense matrices serve the sink; the same analysis as the sparse
    // solution's decides whether there is one.
    if (selection.kept >= d) {
      const NormalAnalysis analysis = AnalyseSparseNormal(DesignMatrix(equations, selection), equations.Weights(), d);
      if (!analysis.Solvable()) {
        result.unknowns = selection;
        TakeUndetermined(analysis, selection, options, console, result);
        result.undeterminedPoints = leftOutPoints;
        return result;
      }
      bool datumLast = true;
      for (size_t k = 0; k < analysis.datum.size(); ++k) {
        datumLast = datumLast && analysis.datum[k] == selection.kept - d + static_cast<int32_t>(k);
      }
      if (!datumLast) selection = WithDatumLast(selection, analysis.datum);
    }
    result = SolveLeastSquares(equations, selection, options, dumps, console, timings);
  } else {
    // Without the sink nothing of size u x u is formed.
    result = SparseSolution(equations, selection, options, dumps, console, timings, std::move(design));
  }
  result.undeterminedPoints = leftOutPoints;
  if (!leftOutPoints.empty() && result.solved) {
    for (size_t t = 0; t < result.corrections.size() && t < options.pointOf.size(); ++t) {
      if (result.PointUndetermined(options.pointOf[t])) result.corrections[t] = 0.0;
    }
  }
  return result;
}

}  // namespace geo
