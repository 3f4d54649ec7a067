#include "numeric/lsq.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "numeric/dumpfile.h"
#include "numeric/kernels.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

void EquationStore::Add(std::initializer_list<std::pair<int32_t, double>> coefficients, double l, double p) {
  for (const auto& [column, value] : coefficients) {
    cols_.push_back(column);
    vals_.push_back(value);
  }
  rowStart_.push_back(cols_.size());
  l_.push_back(l);
  p_.push_back(p);
}

namespace {

// Adds the time spent in one scope to a counter, when there is one.
class Stopwatch {
 public:
  explicit Stopwatch(double* counter) : counter_(counter), start_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() {
    if (counter_ != nullptr) {
      *counter_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
  }
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

 private:
  double* counter_;
  std::chrono::steady_clock::time_point start_;
};

// Writes the dump files on a thread of its own, one after another in the
// order they were queued, while the solver goes on computing. A job holds
// the matrix it writes, which must not change until it is written. After a
// failed write the later files are not written, as when the writes were in
// line, and Wait rethrows the failure. Without a thread to be had the files
// are written in line.
class DumpQueue {
 public:
  DumpQueue(int32_t& errorFlag, double* busy) : errorFlag_(errorFlag), busy_(busy) {
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (...) {
      inline_ = true;
    }
  }
  ~DumpQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  DumpQueue(const DumpQueue&) = delete;
  DumpQueue& operator=(const DumpQueue&) = delete;

  void Add(std::function<void()> job) {
    if (inline_) {
      Stopwatch watch(busy_);
      job();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(Job{std::move(job), errorFlag_});
    }
    wake_.notify_all();
  }
  // Returns when every queued file is written; rethrows a failed write, with
  // the error flag as it stood when that write was queued (the solver stops
  // there when the writes are in line).
  void Wait() {
    WaitQuietly();
    if (error_) {
      errorFlag_ = flagAtError_;
      std::rethrow_exception(error_);
    }
  }
  void WaitQuietly() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return jobs_.empty() && !running_; });
  }

 private:
  struct Job {
    std::function<void()> write;
    int32_t errorFlag;
  };

  void Work() {
    for (;;) {
      Job job;
      bool skip = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        skip = error_ != nullptr;
      }
      std::exception_ptr failure;
      if (!skip) {
        const auto start = std::chrono::steady_clock::now();
        try {
          job.write();
        } catch (...) {
          failure = std::current_exception();
        }
        if (busy_ != nullptr) *busy_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      job.write = nullptr;  // gives the matrix back
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure && !error_) {
          error_ = failure;
          flagAtError_ = job.errorFlag;
        }
        running_ = false;
      }
      done_.notify_all();
    }
  }

  int32_t& errorFlag_;
  double* busy_;
  bool inline_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job> jobs_;
  bool running_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
  int32_t flagAtError_ = 0;
  std::thread worker_;
};

// Keeps the lines of a routine that reports only on failure, to be shown
// once the files queued before it are written.
class HeldConsole : public Console {
 public:
  explicit HeldConsole(Console& console) : console_(console) {}
  void WriteLine(const std::string& line) override { lines_.push_back(line); }
  void WaitForLine() override { console_.WaitForLine(); }
  [[noreturn]] void EndProgram(int exitCode) override {
    Show();
    console_.EndProgram(exitCode);
    std::abort();  // not reached: the end of the program does not return
  }
  bool Empty() const { return lines_.empty(); }
  void Show() {
    for (const std::string& line : lines_) console_.WriteLine(line);
    lines_.clear();
  }

 private:
  Console& console_;
  std::vector<std::string> lines_;
};

// The entries (a, b) of q = (nnn nnn) n at the wanted kept columns, each the
// same sum as in the full products: s = nnn nnn and then s n, every element
// summed for k ascending from 0.0 with its zero terms skipped (they change
// nothing). Row a of s is formed only at the columns k that n has non-zero
// in a wanted column b. Only used when no element of either product can
// overflow, so that leaving out the other elements leaves out no overflow.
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
  const double work = static_cast<double>(rows.size()) * u * 64;
  detail::SplitRange(static_cast<int32_t>(rows.size()), work, [&](int32_t begin, int32_t end) {
    std::vector<int32_t> ks;
    std::vector<double> sum;
    std::vector<int32_t> at(static_cast<size_t>(u), -1);
    for (int32_t t = begin; t < end; ++t) {
      const int32_t a = rows[static_cast<size_t>(t)];
      ks.clear();
      for (int32_t b : wanted[static_cast<size_t>(a)]) {
        for (int32_t k : column[static_cast<size_t>(b)]) {
          if (at[static_cast<size_t>(k)] < 0) {
            at[static_cast<size_t>(k)] = 0;
            ks.push_back(k);
          }
        }
      }
      std::sort(ks.begin(), ks.end());
      for (size_t p = 0; p < ks.size(); ++p) at[static_cast<size_t>(ks[p])] = static_cast<int32_t>(p);
      sum.assign(ks.size(), 0.0);
      const double* na = nnn.Row(a);
      const int32_t* kp = ks.data();
      const size_t count = ks.size();
      for (int32_t m = 0; m < u; ++m) {
        const double f = na[m];
        if (f == 0.0) continue;
        const double* nm = nnn.Row(m);
        for (size_t p = 0; p < count; ++p) sum[p] = sum[p] + f * nm[kp[p]];
      }
      double* qa = q.Row(a);
      for (int32_t b : wanted[static_cast<size_t>(a)]) {
        double e = 0.0;
        for (int32_t k : column[static_cast<size_t>(b)]) {
          const double s = sum[static_cast<size_t>(at[static_cast<size_t>(k)])];
          if (s != 0.0) e = e + s * n(k, b);
        }
        qa[b] = e;
      }
      for (int32_t k : ks) at[static_cast<size_t>(k)] = -1;
    }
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

// The storage of finished matrices, handed on to the next ones: a fresh
// block costs a page fault per page on first touch, a reused one only its
// zeroing. Holds no more than the matrices alive at once would.
class StoragePool {
 public:
  // Storage of at least n elements when there is some (the smallest such).
  std::vector<double> Take(size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t best = spare_.size();
    for (size_t i = 0; i < spare_.size(); ++i) {
      if (spare_[i].capacity() >= n && (best == spare_.size() || spare_[i].capacity() < spare_[best].capacity())) {
        best = i;
      }
    }
    if (best == spare_.size()) return {};
    std::vector<double> v = std::move(spare_[best]);
    spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(best));
    return v;
  }
  void Give(std::vector<double>&& v) {
    if (v.capacity() < kWorthKeeping) return;
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(v));
  }
  // An empty matrix whose storage serves rows x cols.
  Matrice For(int64_t rows, int64_t cols) {
    Matrice m;
    if (rows > 0 && cols > 0) m.data = Take(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    return m;
  }
  // Shares m; its storage comes back here when the last holder lets go.
  std::shared_ptr<const Matrice> Share(Matrice&& m) {
    return std::shared_ptr<const Matrice>(new Matrice(std::move(m)), [this](const Matrice* p) {
      Give(std::move(const_cast<Matrice*>(p)->data));
      delete p;
    });
  }

 private:
  static constexpr size_t kWorthKeeping = size_t{1} << 16;  // elements
  std::mutex mutex_;
  std::vector<std::vector<double>> spare_;
};

// The solver with its dump files written beside the computation: A, its
// transpose and A^T P are held by rows of stored elements (a row of A has a
// handful), so the zeros of the dense matrices are neither stored nor
// computed; their files are written from the same form. Every element is
// computed exactly as the plain dense operations compute it (see
// matrix.h), and each file holds the same text.
class Solver {
 public:
  Solver(const EquationStore& eq, const LsqOptions& options, TextFile& report, Console& console, int32_t& errorFlag)
      : eq_(eq),
        opt_(options),
        report_(report),
        console_(console),
        errorFlag_(errorFlag),
        queue_(errorFlag, Counter(&LsqTimings::dumps)) {}
  ~Solver() { queue_.WaitQuietly(); }  // the jobs give their storage back to the pool

  LsqResult Run() {
    try {
      LsqResult result = Solve();
      Wait();
      return result;
    } catch (...) {
      // The files queued before the failure are written first; a failed
      // write among them came first.
      queue_.WaitQuietly();
      queue_.Wait();
      throw;
    }
  }

 private:
  double* Counter(double LsqTimings::*field) const {
    return opt_.timings != nullptr ? &(opt_.timings->*field) : nullptr;
  }
  std::string FileName(const char* suffix) const { return MakeFileName(opt_.baseName, opt_.dumpPrefix + suffix); }
  template <class T>
  void Dump(const char* suffix, std::shared_ptr<const T> m) {
    queue_.Add([name = FileName(suffix), m] { MatrixWriteFile(name, *m); });
  }
  void Wait() {
    Stopwatch watch(Counter(&LsqTimings::dumpWait));
    queue_.Wait();
  }
  // The inverse reports only a failure: its line comes after the files
  // queued before it.
  void Inverse(const Matrice& a, Matrice& r) {
    HeldConsole held(console_);
    {
      Stopwatch watch(Counter(&LsqTimings::inverse));
      Matrice work = pool_.For(a.rows, a.cols);
      MatrixInverse(a, r, held, errorFlag_, work);
      pool_.Give(std::move(work.data));
    }
    if (!held.Empty()) {
      Wait();
      held.Show();
    }
  }

  LsqResult Solve();
  void RemoveUndeterminedColumns(LsqResult& result);
  bool SolveFreeNetwork(LsqResult& result, std::shared_ptr<const Matrice> N);

  const EquationStore& eq_;
  const LsqOptions& opt_;
  TextFile& report_;
  Console& console_;
  int32_t& errorFlag_;
  StoragePool pool_;  // before everything that gives storage back to it
  DumpQueue queue_;

  int32_t m_ = 0;
  int32_t u_ = 0;
  std::shared_ptr<const SparseRows> A_;
  std::shared_ptr<const Matrice> L_, ATPL_;
  std::shared_ptr<const DiagonalMatrix> P_;
  std::shared_ptr<const Matrice> X_;
  std::shared_ptr<const Matrice> cofactorSource_;
};

void Solver::RemoveUndeterminedColumns(LsqResult& result) {
  const int32_t n = eq_.Unknowns();
  m_ = eq_.Count();
  const std::vector<int32_t>& cols = eq_.Columns();
  const std::vector<double>& vals = eq_.Values();

  std::vector<char> determined(static_cast<size_t>(n), 0);
  for (size_t e = 0; e < cols.size(); ++e) {
    if (std::fabs(vals[e]) > PIVOT_EPSILON) determined[static_cast<size_t>(cols[e])] = 1;
  }

  result.column.assign(static_cast<size_t>(n), -1);
  {
    Stopwatch watch(Counter(&LsqTimings::dumps));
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

  // Row r of A: the kept columns in increasing order; of a column set twice
  // the later value counts, as when the dense row is filled in turn.
  SparseRows a;
  a.rows = m_;
  a.cols = u_;
  a.start.reserve(static_cast<size_t>(m_) + 1);
  a.index.reserve(cols.size());
  a.value.reserve(cols.size());
  std::vector<std::pair<int32_t, size_t>> row;
  for (int32_t r = 0; r < m_; ++r) {
    row.clear();
    for (size_t e = eq_.RowBegin(r); e < eq_.RowEnd(r); ++e) {
      const int32_t k = result.column[static_cast<size_t>(cols[e])];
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
  A_ = Share(std::move(a));

  std::string line = "Sunt ";
  AppendInt(line, m_);
  line += " ecuatii cu ";
  AppendInt(line, u_);
  line += " necunoscute.";
  report_.WriteLine(line);

  P_ = Share(DiagonalMatrix{eq_.Weights()});
  Matrice l;
  MatrixSetSize(l, m_, 1);
  for (int32_t r = 0; r < m_; ++r) l(r, 0) = eq_.FreeTerms()[static_cast<size_t>(r)];
  L_ = Share(std::move(l));
}

bool Solver::SolveFreeNetwork(LsqResult& result, std::shared_ptr<const Matrice> N) {
  const int32_t d = opt_.datumDefect;
  if (u_ < d) {
    errorFlag_ = 1;
    return false;
  }
  errorFlag_ = 0;
  Matrice NNE1 = pool_.For(u_ - d, u_ - d);
  {
    std::shared_ptr<const Matrice> NNE;
    {
      Matrice NN = pool_.For(u_, u_);
      Matrice shrunk = pool_.For(u_ - d, u_ - d);
      {
        Stopwatch watch(Counter(&LsqTimings::products));
        MatrixMultiply(*N, *N, NN, console_);
        MatrixShrink(NN, shrunk, d, d);
      }
      Dump("NN", pool_.Share(std::move(NN)));
      NNE = pool_.Share(std::move(shrunk));
    }
    Dump("NNE", NNE);
    Inverse(*NNE, NNE1);
  }
  // The state reached by a failed inverse is written too.
  auto nne1 = pool_.Share(std::move(NNE1));
  Dump("NNE1", nne1);
  if (errorFlag_ != 0) return false;

  std::shared_ptr<const Matrice> NNN;
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    Matrice G = pool_.For(u_, u_);
    MatrixExtend(*nne1, G, d, d);
    nne1.reset();
    Matrice nnn = pool_.For(u_, u_);
    MatrixMultiply(*N, G, nnn, console_);
    pool_.Give(std::move(G.data));
    NNN = pool_.Share(std::move(nnn));
  }
  Dump("NNN", NNN);
  Stopwatch watch(Counter(&LsqTimings::products));
  if (opt_.wantCofactor) {
    // No element of NNN NNN exceeds u M^2 nor of (NNN NNN) N u^2 M^2 Mn in
    // size (M, Mn the largest of NNN, N), rounding included with the factor
    // 4: below the largest double nothing can overflow, and only the wanted
    // entries need forming.
    const double m = LargestMagnitude(*NNN);
    const double bound = 4.0 * u_ * (m * m) * std::max(1.0, u_ * LargestMagnitude(*N));
    if (!opt_.cofactorEntries.empty() && bound < 1e300) {
      std::vector<std::vector<int32_t>> wanted(static_cast<size_t>(u_));
      for (const auto& [a, b] : opt_.cofactorEntries) {
        if (a < 0 || b < 0 || a >= static_cast<int32_t>(result.column.size()) ||
            b >= static_cast<int32_t>(result.column.size())) {
          continue;
        }
        const int32_t ca = result.column[static_cast<size_t>(a)];
        const int32_t cb = result.column[static_cast<size_t>(b)];
        if (ca >= 0 && cb >= 0) wanted[static_cast<size_t>(ca)].push_back(cb);
      }
      for (auto& w : wanted) {
        std::sort(w.begin(), w.end());
        w.erase(std::unique(w.begin(), w.end()), w.end());
      }
      result.cofactor = pool_.For(u_, u_);
      SelectedCofactor(*NNN, *N, wanted, result.cofactor);
    } else {
      Matrice squared = pool_.For(u_, u_);
      MatrixMultiply(*NNN, *NNN, squared, console_);
      result.cofactor = pool_.For(u_, u_);
      MatrixMultiply(squared, *N, result.cofactor, console_);
      pool_.Give(std::move(squared.data));
    }
  }
  // X = (-NNN) ATPL solves N X = -ATPL as the regular solution does, so the
  // residuals are A X + L here too.
  Matrice x;
  MatrixMultiplyNegated(*NNN, *ATPL_, x, console_);
  X_ = Share(std::move(x));
  return true;
}

LsqResult Solver::Solve() {
  LsqResult result;
  RemoveUndeterminedColumns(result);
  Dump("A", A_);
  Dump("P", P_);
  Dump("L", L_);

  std::shared_ptr<const Matrice> N;
  {
    std::shared_ptr<const SparseRows> ATP;
    {
      Stopwatch watch(Counter(&LsqTimings::products));
      SparseRows at, atp;
      MatrixTranspose(*A_, at);
      MatrixMultiply(at, *P_, atp, console_);
      Dump("AT", Share(std::move(at)));
      ATP = Share(std::move(atp));
    }
    Dump("ATP", ATP);
    Stopwatch watch(Counter(&LsqTimings::products));
    Matrice atpl, n = pool_.For(u_, u_);
    MatrixMultiply(*ATP, *L_, atpl, console_);
    ATPL_ = Share(std::move(atpl));
    Dump("ATPL", ATPL_);
    MatrixMultiply(*ATP, *A_, n, console_);
    N = pool_.Share(std::move(n));
  }
  Dump("N", N);

  errorFlag_ = 0;
  std::shared_ptr<const Matrice> N1;
  {
    Matrice n1 = pool_.For(u_, u_);
    Inverse(*N, n1);
    N1 = pool_.Share(std::move(n1));
  }

  // Without a fixed point the normal matrix is singular by construction (the
  // datum defect), and an inverse that seems to succeed is no solution: the
  // free network always takes the free-network solution.
  const bool freeNetwork = !opt_.constrained && opt_.datumDefect > 0;
  if (errorFlag_ == 0 && !freeNetwork) {
    Dump("N1", N1);
    {
      Stopwatch watch(Counter(&LsqTimings::products));
      Matrice x;
      MatrixMultiplyNegated(*N1, *ATPL_, x, console_);
      X_ = Share(std::move(x));
    }
    // N1S = -N1. Nothing is left here but to wait for the files: its text is
    // formatted here while the writer writes N1.
    {
      Stopwatch watch(Counter(&LsqTimings::dumpWait));
      auto text = std::make_shared<const std::string>(MatrixFileTextNegated(*N1));
      queue_.Add([name = FileName("N1S"), text] { MatrixWriteText(name, *text); });
    }
    // The cofactor is the inverse with its own sign.
    if (opt_.wantCofactor) cofactorSource_ = std::move(N1);
    N1.reset();
  } else {
    Dump("N1", N1);
    N1.reset();
    if (opt_.constrained || !SolveFreeNetwork(result, N)) {
      Wait();
      return result;
    }
  }
  N.reset();
  ATPL_.reset();
  Dump("X", X_);

  std::shared_ptr<const Matrice> V;
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    Matrice AX, v;
    MatrixMultiply(*A_, *X_, AX, console_);
    MatrixAdd(AX, *L_, v, console_);
    V = Share(std::move(v));
  }
  Dump("V", V);

  double vPv = 0;
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    Matrice PV, VT, vpv;
    MatrixMultiply(*P_, *V, PV, console_);
    MatrixTranspose(*V, VT);
    MatrixMultiply(VT, PV, vpv, console_);
    vPv = vpv(0, 0);
  }

  const int32_t d = opt_.constrained ? 0 : opt_.datumDefect;
  const int32_t f = m_ - u_ + d;
  if (f != 0) {
    result.s0 = CheckedSqrt(std::fabs(CheckedDiv(vPv, f)));
    result.s0Formed = true;
  }
  // The report and the results wait for the files (a failed write ends the
  // iteration before them).
  Wait();
  if (result.s0Formed) {
    report_.EndLine();
    std::string line = opt_.s0Label;
    AppendFixed(line, result.s0, 10, 5);
    report_.WriteLine(line);
  }
  if (cofactorSource_ != nullptr) {
    // The writer has let go of it: it can be taken rather than copied (it
    // was made by the pool as a Matrice that is not const).
    if (cofactorSource_.use_count() == 1) {
      result.cofactor = std::move(const_cast<Matrice&>(*cofactorSource_));
    } else {
      result.cofactor = *cofactorSource_;
    }
    cofactorSource_.reset();
  }

  result.corrections.assign(result.column.size(), 0.0);
  for (size_t t = 0; t < result.column.size(); ++t) {
    if (result.column[t] >= 0) result.corrections[t] = (*X_)(result.column[t], 0);
  }
  result.solved = true;
  return result;
}

}  // namespace

LsqResult SolveLeastSquares(const EquationStore& equations, const LsqOptions& options, TextFile& report,
                            Console& console, int32_t& errorFlag) {
  Solver solver(equations, options, report, console, errorFlag);
  return solver.Run();
}

}  // namespace geo
