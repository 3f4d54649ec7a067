#include "numeric/lsq.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "numeric/dumpfile.h"
#include "numeric/sparse_normal.h"
#include "numeric/kernels.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

double LsqResult::CofactorAt(int32_t a, int32_t b) const {
  if (cofactor.rows > 0) return cofactor(a, b);
  const auto it = cofactorEntries.find(Key(a, b));
  return it == cofactorEntries.end() ? 0.0 : it->second;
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

}  // namespace

// Runs the writes one after another in the order they came, on a thread of
// its own. A job holds the matrix it writes. After a failed write the later
// ones are not run, as when the writes are in line, and Wait rethrows the
// failure. Without a thread to be had (or when asked), jobs run in line.
class DumpFiles::Queue {
 public:
  Queue(bool inlineWrites, double* busy) : inline_(inlineWrites), busy_(busy) {
    if (inline_) return;
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (...) {
      inline_ = true;
    }
  }
  ~Queue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void Add(std::function<void()> job) {
    if (inline_) {
      Stopwatch watch(busy_);
      job();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }
  // A text whose pieces a waiting thread may format.
  void AddHelpable(std::shared_ptr<SharedDumpText> text) {
    if (inline_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    helpable_.push_back(std::move(text));
  }
  // The waiting thread formats what the writer has yet to format, in the
  // order of writing; then waits for the writer.
  void Wait() {
    for (;;) {
      std::shared_ptr<SharedDumpText> text;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_ || helpable_.empty()) break;
        text = helpable_.front();
      }
      while (text->FormatOne()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_) break;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (!helpable_.empty() && helpable_.front() == text) helpable_.pop_front();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return jobs_.empty() && !running_; });
    if (error_) {
      std::exception_ptr e = error_;
      lock.unlock();
      std::rethrow_exception(e);
    }
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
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
        Stopwatch watch(busy_);
        try {
          job();
        } catch (...) {
          failure = std::current_exception();
        }
      }
      job = nullptr;  // gives the matrix back
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure && !error_) error_ = failure;
        running_ = false;
      }
      done_.notify_all();
    }
  }

  bool inline_;
  double* busy_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> jobs_;
  std::deque<std::shared_ptr<SharedDumpText>> helpable_;
  bool running_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread worker_;
};

DumpFiles::DumpFiles(std::string baseName, std::string prefix, bool inlineWrites, double* busySeconds,
                     OutputFiles* files)
    : base_(std::move(baseName)),
      prefix_(std::move(prefix)),
      files_(files),
      queue_(std::make_unique<Queue>(inlineWrites, busySeconds)) {}

DumpFiles::~DumpFiles() {
  try {
    queue_->Wait();
  } catch (...) {
    // A failed write was reported to whoever waited; nothing more to say.
  }
}

std::string DumpFiles::Name(const char* suffix) const { return MakeFileName(base_, prefix_ + suffix); }

void DumpFiles::Put(const char* suffix, std::shared_ptr<const Matrice> m) {
  if (SharedDumpText::Suits(*m)) {
    auto text = std::make_shared<SharedDumpText>(std::move(m));
    queue_->AddHelpable(text);
    queue_->Add([name = Name(suffix), text, files = files_] { text->Write(name, files); });
    return;
  }
  queue_->Add([name = Name(suffix), m, files = files_] { MatrixWriteFile(name, *m, files); });
}
void DumpFiles::Put(const char* suffix, std::shared_ptr<const DiagonalMatrix> m) {
  queue_->Add([name = Name(suffix), m, files = files_] { MatrixWriteFile(name, *m, files); });
}
void DumpFiles::Put(const char* suffix, std::shared_ptr<const SparseRows> m) {
  queue_->Add([name = Name(suffix), m, files = files_] { MatrixWriteFile(name, *m, files); });
}
void DumpFiles::PutWithNegated(const char* suffix, const char* negatedSuffix, std::shared_ptr<const Matrice> m) {
  auto text = std::make_shared<SharedDumpText>(std::move(m), true);
  queue_->AddHelpable(text);
  queue_->Add([name = Name(suffix), text, files = files_] { text->Write(name, files); });
  queue_->Add([name = Name(negatedSuffix), text, files = files_] { text->WriteNegated(name, files); });
}
void DumpFiles::Wait() { queue_->Wait(); }

namespace {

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


// The solver. A, its transpose and AT P are held by rows of stored elements
// (a row of A has a handful), so the zeros of the dense matrices are neither
// stored nor computed; their files are written from the same form. Every
// element is computed exactly as the plain dense operations compute it (see
// matrix.h), and each file holds the same text.
class Solver {
 public:
  Solver(const EquationStore& eq, const UnknownSelection& unknowns, const LsqOptions& options, DumpSink& dumps,
         Console& console, LsqTimings* timings)
      : eq_(eq), unknowns_(unknowns), opt_(options), dumps_(dumps), console_(console), timings_(timings) {}
  ~Solver() {
    // The sink may still hold matrices whose storage comes back to the pool.
    try {
      dumps_.Wait();
    } catch (...) {
    }
  }

  LsqResult Solve() {
    LsqResult result;
    result.unknowns = unknowns_;
    FormDesignMatrix();
    FormNormalEquations();
    if (FreeNetwork()) {
      if (!FreeNetworkBesideInverse(result)) {
        WaitForDumps();
        return result;
      }
    } else if (InvertNormalMatrix(result)) {
      RegularSolution();
    } else {
      N1_.reset();
      // In the free network only the inverse of its determined part counts.
      if (!opt_.constrained) result.singularColumn = -1;
      if (opt_.constrained || !FreeNetworkSolution(result)) {
        WaitForDumps();
        return result;
      }
    }
    N_.reset();
    ATPL_.reset();
    dumps_.Put("X", X_);
    Residuals();
    UnitWeightStandardDeviation(result);
    // The results wait for the files (a failed write ends the iteration
    // before them).
    WaitForDumps();
    TakeCofactor(result);
    result.corrections.assign(unknowns_.column.size(), 0.0);
    for (size_t t = 0; t < unknowns_.column.size(); ++t) {
      if (unknowns_.column[t] >= 0) result.corrections[t] = (*X_)(unknowns_.column[t], 0);
    }
    result.solved = true;
    return result;
  }

 private:
  double* Counter(double LsqTimings::*field) const { return timings_ != nullptr ? &(timings_->*field) : nullptr; }
  // Without a fixed point the normal matrix is singular by construction (the
  // datum defect), and an inverse that seems to succeed is no solution.
  bool FreeNetwork() const { return !opt_.constrained && opt_.datumDefect > 0; }
  void WaitForDumps() {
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
  // An inverse reports only a failure, after the files handed over before it
  // are written (a failed write among them came first).
  // The column without a pivot is kept for the message that names its point
  // (-1: none to name).
  void ReportSingular(LsqResult& result, int32_t column) {
    WaitForDumps();
    console_.WriteLine("INVERSA MATRICE - Pivot zero ! Matrice singulara !");
    result.singularColumn = column;
  }

  // The first part of the free-network solution: NN = N N, NNE (NN without
  // its last d rows and columns) and its inverse. What was formed before a
  // failure is kept, with the failure, for the files to be handed over in
  // order.
  struct FreeNetworkStart {
    std::shared_ptr<const Matrice> nn, nne, nne1;
    bool handedOver = false;  // NN and NNE already with the dumps
    bool inverted = false;
    int32_t failedColumn = -1;
    std::exception_ptr failure;
    double products = 0;
    double inverse = 0;
  };
  // `formed`, when given, is called once NN and NNE are formed, before the
  // inverse.
  void StartFreeNetwork(FreeNetworkStart& start, const std::function<void()>& formed = nullptr);
  // Hands NN, NNE (unless they went early) and NNE1 over; true when NNE was
  // inverted.
  bool HandOverFreeNetworkStart(FreeNetworkStart& start, LsqResult& result);
  // G, NNN, the cofactor and X.
  void FinishFreeNetwork(std::shared_ptr<const Matrice> nne1, LsqResult& result);

  // A (m x u, the kept columns), P (its diagonal) and L.
  void FormDesignMatrix();
  // AT, ATP = AT P, ATPL = ATP L, N = ATP A.
  void FormNormalEquations();
  // N1, the inverse of N; written whatever the outcome (with N1S when the
  // regular solution follows).
  bool InvertNormalMatrix(LsqResult& result);
  // X = N1S ATPL with N1S = -N1; the cofactor is N1 itself.
  void RegularSolution();
  bool FreeNetworkSolution(LsqResult& result);
  // The same where the normal matrix is singular by construction: its
  // inverse then serves only its file, and is formed beside the first part of
  // the solution, in a thread of its own.
  bool FreeNetworkBesideInverse(LsqResult& result);
  // V = A X + L.
  void Residuals();
  void UnitWeightStandardDeviation(LsqResult& result);
  void TakeCofactor(LsqResult& result);

  const EquationStore& eq_;
  const UnknownSelection& unknowns_;
  const LsqOptions& opt_;
  DumpSink& dumps_;
  Console& console_;
  LsqTimings* timings_;
  StoragePool pool_;  // before everything that gives storage back to it

  int32_t m_ = 0;
  int32_t u_ = 0;
  std::shared_ptr<const SparseRows> A_;
  std::shared_ptr<const Matrice> L_, ATPL_, N_, N1_, X_, V_;
  std::shared_ptr<const DiagonalMatrix> P_;
  std::shared_ptr<const Matrice> cofactorSource_;
};

void Solver::FormDesignMatrix() {
  m_ = eq_.Count();
  u_ = unknowns_.kept;
  A_ = Share(DesignMatrix(eq_, unknowns_));
  P_ = Share(DiagonalMatrix{eq_.Weights()});
  Matrice l;
  MatrixSetSize(l, m_, 1);
  for (int32_t r = 0; r < m_; ++r) l(r, 0) = eq_.FreeTerms()[static_cast<size_t>(r)];
  L_ = Share(std::move(l));
  dumps_.Put("A", A_);
  dumps_.Put("P", P_);
  dumps_.Put("L", L_);
}

void Solver::FormNormalEquations() {
  std::shared_ptr<const SparseRows> ATP;
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    SparseRows at, atp;
    MatrixTranspose(*A_, at);
    MatrixMultiply(at, *P_, atp);
    dumps_.Put("AT", Share(std::move(at)));
    ATP = Share(std::move(atp));
  }
  dumps_.Put("ATP", ATP);
  Stopwatch watch(Counter(&LsqTimings::products));
  Matrice atpl, n = pool_.For(u_, u_);
  MatrixMultiply(*ATP, *L_, atpl);
  ATPL_ = Share(std::move(atpl));
  dumps_.Put("ATPL", ATPL_);
  MatrixMultiply(*ATP, *A_, n);
  N_ = pool_.Share(std::move(n));
  dumps_.Put("N", N_);
}

bool Solver::InvertNormalMatrix(LsqResult& result) {
  Matrice n1 = pool_.For(u_, u_);
  int32_t failed = -1;
  const bool inverted = InverseOf(*N_, n1, Counter(&LsqTimings::inverse), &failed);
  N1_ = pool_.Share(std::move(n1));
  if (inverted) {
    // N1S = -N1 is formatted with it, its digits formed once.
    dumps_.PutWithNegated("N1", "N1S", N1_);
  } else {
    ReportSingular(result, failed);
    dumps_.Put("N1", N1_);
  }
  return inverted;
}

void Solver::RegularSolution() {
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

void Solver::StartFreeNetwork(FreeNetworkStart& start, const std::function<void()>& formed) {
  const int32_t d = opt_.datumDefect;
  try {
    {
      Matrice NN = pool_.For(u_, u_);
      Matrice shrunk = pool_.For(u_ - d, u_ - d);
      {
        Stopwatch watch(&start.products);
        MatrixMultiply(*N_, *N_, NN);
        MatrixShrink(NN, shrunk, d, d);
      }
      start.nn = pool_.Share(std::move(NN));
      start.nne = pool_.Share(std::move(shrunk));
    }
    if (formed) formed();
    Matrice NNE1 = pool_.For(u_ - d, u_ - d);
    start.inverted = InverseOf(*start.nne, NNE1, &start.inverse, &start.failedColumn);
    // The state reached by a failed inverse is written too.
    start.nne1 = pool_.Share(std::move(NNE1));
  } catch (...) {
    start.failure = std::current_exception();
  }
}

bool Solver::HandOverFreeNetworkStart(FreeNetworkStart& start, LsqResult& result) {
  if (!start.handedOver) {
    if (start.nn != nullptr) dumps_.Put("NN", std::move(start.nn));
    if (start.nne != nullptr) dumps_.Put("NNE", std::move(start.nne));
  }
  if (start.failure) std::rethrow_exception(start.failure);
  if (!start.inverted) ReportSingular(result, start.failedColumn);
  dumps_.Put("NNE1", start.nne1);
  return start.inverted;
}

bool Solver::FreeNetworkSolution(LsqResult& result) {
  if (u_ < opt_.datumDefect) return false;
  FreeNetworkStart start;
  StartFreeNetwork(start);
  if (timings_ != nullptr) {
    timings_->products += start.products;
    timings_->inverse += start.inverse;
  }
  if (!HandOverFreeNetworkStart(start, result)) return false;
  FinishFreeNetwork(std::move(start.nne1), result);
  return true;
}

bool Solver::FreeNetworkBesideInverse(LsqResult& result) {
  struct {
    std::shared_ptr<const Matrice> n1;
    bool inverted = false;
    bool handedOver = false;
    std::exception_ptr failure;
    double seconds = 0;
  } normal;
  FreeNetworkStart start;
  // An inverse that succeeds goes to its file at once, the next in order, and
  // NN and NNE after it as soon as both are there, whichever thread comes
  // second handing them over (the two hand over nothing else until they are
  // done); a failure waits to be reported in order.
  std::mutex handOver;
  bool formed = false;
  auto handOverStart = [this, &start] {
    dumps_.Put("NN", start.nn);
    dumps_.Put("NNE", start.nne);
    start.handedOver = true;
  };
  auto invertNormal = [this, &normal, &handOver, &formed, &handOverStart] {
    try {
      Matrice n1 = pool_.For(u_, u_);
      normal.inverted = InverseOf(*N_, n1, &normal.seconds, nullptr);
      normal.n1 = pool_.Share(std::move(n1));
      if (normal.inverted) {
        std::lock_guard<std::mutex> lock(handOver);
        dumps_.Put("N1", std::move(normal.n1));
        normal.handedOver = true;
        if (formed) handOverStart();
      }
    } catch (...) {
      normal.failure = std::current_exception();
    }
  };
  const auto began = std::chrono::steady_clock::now();
  std::thread beside;
  try {
    beside = std::thread(invertNormal);
  } catch (...) {
    invertNormal();  // no thread to be had: one after the other
  }
  const bool enough = u_ >= opt_.datumDefect;
  if (enough) {
    StartFreeNetwork(start, [&] {
      std::lock_guard<std::mutex> lock(handOver);
      formed = true;
      if (normal.handedOver) handOverStart();
    });
  }
  if (beside.joinable()) beside.join();
  if (timings_ != nullptr) {
    // The inverses' share of the time the two took together.
    const double together = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    timings_->products += start.products;
    timings_->inverse += std::max(0.0, together - start.products);
  }
  // Everything as the steps one after the other leave it: N1 first, with a
  // failure of its inverse before anything of the rest.
  if (normal.failure) std::rethrow_exception(normal.failure);
  // In the free network only the inverse of its determined part names a point.
  if (!normal.handedOver) {
    ReportSingular(result, -1);
    dumps_.Put("N1", std::move(normal.n1));
  }
  if (!enough || !HandOverFreeNetworkStart(start, result)) return false;
  FinishFreeNetwork(std::move(start.nne1), result);
  return true;
}

void Solver::FinishFreeNetwork(std::shared_ptr<const Matrice> nne1, LsqResult& result) {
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
  dumps_.Put("NNN", NNN);
  Stopwatch watch(Counter(&LsqTimings::products));
  if (opt_.wantCofactor) {
    // No element of NNN NNN exceeds u M^2 nor of (NNN NNN) N u^2 M^2 Mn in
    // size (M, Mn the largest of NNN, N), rounding included with the factor
    // 4: below the largest double nothing can overflow, and only the wanted
    // entries need forming.
    const double m = LargestMagnitude(*NNN);
    const double bound = 4.0 * u_ * (m * m) * std::max(1.0, u_ * LargestMagnitude(*N_));
    if (!opt_.cofactorEntries.empty() && bound < 1e300) {
      std::vector<std::vector<int32_t>> wanted(static_cast<size_t>(u_));
      for (const auto& [a, b] : opt_.cofactorEntries) {
        if (a < 0 || b < 0 || a >= static_cast<int32_t>(unknowns_.column.size()) ||
            b >= static_cast<int32_t>(unknowns_.column.size())) {
          continue;
        }
        const int32_t ca = unknowns_.column[static_cast<size_t>(a)];
        const int32_t cb = unknowns_.column[static_cast<size_t>(b)];
        if (ca >= 0 && cb >= 0) wanted[static_cast<size_t>(ca)].push_back(cb);
      }
      for (auto& w : wanted) {
        std::sort(w.begin(), w.end());
        w.erase(std::unique(w.begin(), w.end()), w.end());
      }
      result.cofactor = pool_.For(u_, u_);
      SelectedCofactor(*NNN, *N_, wanted, result.cofactor);
    } else {
      Matrice squared = pool_.For(u_, u_);
      MatrixMultiply(*NNN, *NNN, squared);
      result.cofactor = pool_.For(u_, u_);
      MatrixMultiply(squared, *N_, result.cofactor);
      pool_.Give(std::move(squared.data));
    }
  }
  Matrice x;
  MatrixMultiplyNegated(*NNN, *ATPL_, x);
  X_ = Share(std::move(x));
}

void Solver::Residuals() {
  Stopwatch watch(Counter(&LsqTimings::products));
  Matrice AX, v;
  MatrixMultiply(*A_, *X_, AX);
  MatrixAdd(AX, *L_, v);
  V_ = Share(std::move(v));
  dumps_.Put("V", V_);
}

void Solver::UnitWeightStandardDeviation(LsqResult& result) {
  double vPv;
  {
    Stopwatch watch(Counter(&LsqTimings::products));
    Matrice PV, VT, vpv;
    MatrixMultiply(*P_, *V_, PV);
    MatrixTranspose(*V_, VT);
    MatrixMultiply(VT, PV, vpv);
    vPv = vpv(0, 0);
  }
  const int32_t d = opt_.constrained ? 0 : opt_.datumDefect;
  const int32_t f = m_ - u_ + d;
  result.redundancy = f;
  result.residuals.assign(V_->data.begin(), V_->data.end());
  if (f != 0) {
    result.s0 = CheckedSqrt(std::fabs(CheckedDiv(vPv, f)));
    result.s0Formed = true;
  }
}

void Solver::TakeCofactor(LsqResult& result) {
  if (cofactorSource_ == nullptr) return;
  // The writer has let go of it: it can be taken rather than copied (it was
  // made by the pool as a Matrice that is not const).
  if (cofactorSource_.use_count() == 1) {
    result.cofactor = std::move(const_cast<Matrice&>(*cofactorSource_));
  } else {
    result.cofactor = *cofactorSource_;
  }
  cofactorSource_.reset();
}

}  // namespace

LsqResult SolveLeastSquares(const EquationStore& equations, const UnknownSelection& unknowns,
                            const LsqOptions& options, DumpSink& dumps, Console& console, LsqTimings* timings) {
  Solver solver(equations, unknowns, options, dumps, console, timings);
  try {
    return solver.Solve();
  } catch (...) {
    // The files handed over before the failure are written first; a failed
    // write among them came first.
    dumps.Wait();
    throw;
  }
}

LsqResult SolveLeastSquaresSparse(const EquationStore& equations, const UnknownSelection& unknowns,
                                  const LsqOptions& options, Console& console) {
  LsqResult result;
  result.unknowns = unknowns;
  const SparseRows a = DesignMatrix(equations, unknowns);
  const int32_t d = options.constrained ? 0 : options.datumDefect;
  // The wanted entries, once each, by kept columns.
  std::vector<std::pair<int32_t, int32_t>> wanted;
  if (options.wantCofactor) {
    std::vector<uint64_t> seen;
    seen.reserve(options.cofactorEntries.size());
    for (const auto& [x, y] : options.cofactorEntries) {
      const int32_t ca = unknowns.column[static_cast<size_t>(x)];
      const int32_t cb = unknowns.column[static_cast<size_t>(y)];
      if (ca >= 0 && cb >= 0) seen.push_back(LsqResult::Key(ca, cb));
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    wanted.reserve(seen.size());
    for (uint64_t k : seen) wanted.emplace_back(int32_t(k >> 32), int32_t(k & 0xffffffffu));
  }
  SparseNormalSolution s = SolveSparseNormal(a, equations.Weights(), equations.FreeTerms(), d, wanted);
  if (!s.solved) {
    console.WriteLine("INVERSA MATRICE - Pivot zero ! Matrice singulara !");
    result.singularColumn = s.singularColumn;
    return result;
  }
  result.cofactorEntries.reserve(wanted.size());
  for (size_t k = 0; k < wanted.size(); ++k) {
    result.cofactorEntries.emplace(LsqResult::Key(wanted[k].first, wanted[k].second), s.cofactor[k]);
  }
  const int32_t f = a.rows - a.cols + d;
  result.redundancy = f;
  result.residuals = std::move(s.v);
  if (f != 0) {
    result.s0 = CheckedSqrt(std::fabs(CheckedDiv(s.vPv, f)));
    result.s0Formed = true;
  }
  result.corrections.assign(unknowns.column.size(), 0.0);
  for (size_t t = 0; t < unknowns.column.size(); ++t) {
    if (unknowns.column[t] >= 0) result.corrections[t] = s.x[static_cast<size_t>(unknowns.column[t])];
  }
  result.solved = true;
  return result;
}

}  // namespace geo
