#include "numeric/dump_writer.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "numeric/dumpfile.h"
#include "numeric/stopwatch.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr const char* kSuffixes[kDumpMatrices] = {"A",   "P",  "L",   "AT",   "ATP", "ATPL", "N", "N1",
                                                  "N1S", "NN", "NNE", "NNE1", "NNN", "X",    "V"};

int Slot(DumpMatrix name) { return static_cast<int>(name); }

}  // namespace

const char* DumpSuffix(DumpMatrix name) { return kSuffixes[Slot(name)]; }

void RemoveDumpFiles(const std::string& baseName, const std::string& prefix, OutputFiles& files) {
  for (const char* suffix : kSuffixes) files.Remove(MakeFileName(baseName, prefix + suffix));
}

// One slot per matrix, in the order of the files. The writer thread writes
// the slot at the cursor once it is filled, and moves past the slots of
// matrices that do not come: those waited for and not handed over. A job
// holds the matrix it writes until it has run. After a failed write the
// later jobs are not run. Without a thread to be had, whoever waits runs the
// jobs.
class DumpFiles::Writer {
 public:
  explicit Writer(double* busy) : busy_(busy) {
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (...) {
      // The thread that waits writes.
    }
  }
  ~Writer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // `text`, when given, is the job's text, whose pieces a waiting thread may
  // format.
  void Add(DumpMatrix name, std::function<void()> job, std::shared_ptr<SharedDumpText> text = nullptr) {
    const int slot = Slot(name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Entry& e = slots_[slot];
      if (e.state != kEmpty) throw std::logic_error("dump handed over twice, or after it was waited for");
      e.job = std::move(job);
      e.text = std::move(text);
      e.state = kFilled;
    }
    wake_.notify_all();
  }
  // The matrix will not come.
  void Pass(DumpMatrix name) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Entry& e = slots_[Slot(name)];
      if (e.state == kEmpty) e.state = kAbsent;
      Advance();
    }
    wake_.notify_all();
  }
  // Formats the pieces of the texts before slot `end` in their order, then
  // waits for the writer to reach it (or writes them itself without a
  // thread).
  void WaitBefore(int end) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (int k = cursor_; k < end; ++k) {
      if (slots_[k].state == kEmpty) slots_[k].state = kAbsent;
    }
    Advance();
    wake_.notify_all();
    for (int k = cursor_; k < end && !error_; ++k) {
      const std::shared_ptr<SharedDumpText> text = slots_[k].text;
      if (text == nullptr) continue;
      lock.unlock();
      bool stopped = false;
      while (!stopped && text->FormatOne()) {
        std::lock_guard<std::mutex> check(mutex_);
        stopped = error_ != nullptr;
      }
      lock.lock();
    }
    if (!worker_.joinable()) {
      while (cursor_ < end && Runnable()) RunAtCursor(lock);
    }
    done_.wait(lock, [this, end] { return cursor_ >= end; });
    if (error_ && errorSlot_ < end) {
      const std::exception_ptr e = error_;
      lock.unlock();
      std::rethrow_exception(e);
    }
  }

 private:
  enum State { kEmpty, kFilled, kRunning, kAbsent, kDone };
  struct Entry {
    State state = kEmpty;
    std::function<void()> job;
    std::shared_ptr<SharedDumpText> text;
  };

  bool Runnable() const { return cursor_ < kDumpMatrices && slots_[cursor_].state == kFilled; }
  void Advance() {
    while (cursor_ < kDumpMatrices && (slots_[cursor_].state == kAbsent || slots_[cursor_].state == kDone)) {
      ++cursor_;
    }
  }
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || Runnable(); });
      if (!Runnable()) return;
      RunAtCursor(lock);
    }
  }
  // Runs the filled slot at the cursor with the lock let go.
  void RunAtCursor(std::unique_lock<std::mutex>& lock) {
    const int slot = cursor_;
    Entry& e = slots_[slot];
    e.state = kRunning;
    std::function<void()> job = std::move(e.job);
    const bool skip = error_ != nullptr;
    lock.unlock();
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
    lock.lock();
    if (failure && !error_) {
      error_ = failure;
      errorSlot_ = slot;
    }
    e.state = kDone;
    e.text.reset();
    Advance();
    done_.notify_all();
  }

  double* busy_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Entry slots_[kDumpMatrices];
  int cursor_ = 0;  // the first slot not yet written or passed
  bool stop_ = false;
  std::exception_ptr error_;
  int errorSlot_ = kDumpMatrices;
  std::thread worker_;
};

DumpFiles::DumpFiles(std::string baseName, std::string prefix, OutputFiles* files, double* busySeconds)
    : base_(std::move(baseName)),
      prefix_(std::move(prefix)),
      files_(files),
      writer_(std::make_unique<Writer>(busySeconds)) {}

DumpFiles::~DumpFiles() {
  try {
    Wait();
  } catch (...) {
    // A failed write was reported to whoever waited; nothing more to say.
  }
}

std::string DumpFiles::Name(DumpMatrix name) const { return MakeFileName(base_, prefix_ + DumpSuffix(name)); }

void DumpFiles::Put(DumpMatrix name, std::shared_ptr<const Matrice> m) {
  if (SharedDumpText::Suits(*m)) {
    auto text = std::make_shared<SharedDumpText>(std::move(m));
    auto write = [file = Name(name), text, files = files_] { text->Write(file, files); };
    writer_->Add(name, std::move(write), std::move(text));
  } else {
    writer_->Add(name, [file = Name(name), m, files = files_] { MatrixWriteFile(file, *m, files); });
  }
  // N1S, the negated N1, comes with it or not at all: the free network's
  // matrices follow N1 at once.
  if (name == DumpMatrix::N1) writer_->Pass(DumpMatrix::N1S);
}
void DumpFiles::Put(DumpMatrix name, std::shared_ptr<const DiagonalMatrix> m) {
  writer_->Add(name, [file = Name(name), m, files = files_] { MatrixWriteFile(file, *m, files); });
}
void DumpFiles::Put(DumpMatrix name, std::shared_ptr<const SparseRows> m) {
  writer_->Add(name, [file = Name(name), m, files = files_] { MatrixWriteFile(file, *m, files); });
}
void DumpFiles::PutWithNegated(DumpMatrix name, DumpMatrix negatedName, std::shared_ptr<const Matrice> m) {
  // The negated text is taken from pieces formatted for the first file.
  if (Slot(negatedName) <= Slot(name)) throw std::logic_error("negated dump before its matrix");
  auto text = std::make_shared<SharedDumpText>(std::move(m), true);
  auto write = [file = Name(name), text, files = files_] { text->Write(file, files); };
  auto writeNegated = [file = Name(negatedName), text, files = files_] { text->WriteNegated(file, files); };
  writer_->Add(name, std::move(write), std::move(text));
  writer_->Add(negatedName, std::move(writeNegated));
}
void DumpFiles::WaitBefore(DumpMatrix name) { writer_->WaitBefore(Slot(name)); }
void DumpFiles::Wait() { writer_->WaitBefore(kDumpMatrices); }

}  // namespace geo
