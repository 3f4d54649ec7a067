#include "numeric/dumpfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <type_traits>

#include "numeric/kernels.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr int kWidth = 10;
constexpr int kDecimals = 7;
// A file's text goes out in blocks of this size, with the zero runs among
// them, in one gathered write each (the file's own buffer would copy it once
// more).
constexpr size_t kBlock = size_t{1} << 20;
// Room for one element or a line end past a block's end.
constexpr size_t kSlack = kWidth + kFixedRoom + 8;
// Magnitudes that the (10, 7) field shows as 0.0000000: half a unit of the
// seventh decimal is 5e-8, and the formatter's rounding lifts a value by at
// most a part in 2^52.
constexpr double kRoundsToZero = 4e-8;
// From this many elements a matrix's text is formatted on two threads.
constexpr size_t kParallelElements = size_t{1} << 16;

// The (10, 7) field and its blank for each zero, as the formatter gives them.
struct ZeroTexts {
  std::string positive;
  std::string negative;
  ZeroTexts() {
    AppendFixed(positive, 0.0, kWidth, kDecimals);
    positive += ' ';
    AppendFixed(negative, -0.0, kWidth, kDecimals);
    negative += ' ';
  }
};

const ZeroTexts& Zeros() {
  static const ZeroTexts zeros;
  return zeros;
}

// The header line of a dump: "rows cols".
std::string HeaderLine(int32_t rows, int32_t cols) {
  std::string line;
  AppendInt(line, rows);
  line += ' ';
  AppendInt(line, cols);
  line += "\r\n";
  return line;
}

// The text of a dump, formatted in place into blocks that go to the file as
// they fill.
class DumpText {
 public:
  explicit DumpText(TextFile& file) : file_(file), text_(kBlock + kSlack, '\0') {}

  void Header(int32_t rows, int32_t cols) { Append(HeaderLine(rows, cols)); }
  // Each element as its field and a blank.
  void Element(double v) {
    Room();
    // Below 4e-8 the seventh decimal rounds to 0 (the fields of an inverse
    // of N N are all such): the zero field, with the value's sign.
    if (std::fabs(v) < kRoundsToZero) {
      const std::string& zero = std::signbit(v) ? Zeros().negative : Zeros().positive;
      std::memcpy(text_.data() + used_, zero.data(), zero.size());
      used_ += zero.size();
    } else {
      char* start = text_.data() + used_;
      char* end = PutFixed(start, v, kWidth, kDecimals);
      *end++ = ' ';
      used_ += static_cast<size_t>(end - start);
    }
  }
  // A row of a dense matrix: its runs of +0.0 (most of a normal matrix) as
  // runs of the prepared field.
  void Row(const double* row, int32_t cols) {
    int32_t j = 0;
    while (j < cols) {
      int32_t zeros = j;
      while (zeros < cols && std::bit_cast<uint64_t>(row[zeros]) == 0) ++zeros;
      if (zeros - j > 1) {
        ZeroRun(zeros - j);
        j = zeros;
        continue;
      }
      Element(row[j++]);
    }
  }
  // count fields of +0.0, cut from one prepared line: a long run is written
  // from the line itself.
  void ZeroRun(int32_t count) {
    const std::string& zero = Zeros().positive;
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
      if (zeroLine_.empty()) {
        for (size_t j = 0; j < kZeroLine; ++j) zeroLine_ += zero;
      }
      const size_t n = std::min(left, kZeroLine);
      const std::string_view run = std::string_view(zeroLine_).substr(0, n * zero.size());
      if (run.size() >= kOwnPiece) {
        CutPiece();
        pieces_.push_back(run);
        if (pieces_.size() >= kPieces) Flush();
      } else {
        Append(run);
      }
      left -= n;
    }
  }
  void EndLine() {
    Room();
    text_[used_++] = '\r';
    text_[used_++] = '\n';
  }
  // Writes what is left.
  void Finish() { Flush(); }

 private:
  static constexpr size_t kZeroLine = 4096;  // fields
  // Zero runs from this many characters on go to the file as pieces of their
  // own; a block's pieces go in one call.
  static constexpr size_t kOwnPiece = 512;
  static constexpr size_t kPieces = 256;

  // Room for a field or a line end (kSlack): a full block goes to the file.
  void Room() {
    if (used_ >= kBlock) Flush();
  }
  void Append(std::string_view piece) {
    while (!piece.empty()) {
      Room();
      const size_t n = std::min(piece.size(), kBlock + kSlack - used_);
      std::memcpy(text_.data() + used_, piece.data(), n);
      used_ += n;
      piece.remove_prefix(n);
    }
  }
  // The block's text since the last piece becomes a piece.
  void CutPiece() {
    if (used_ > cut_) pieces_.emplace_back(text_.data() + cut_, used_ - cut_);
    cut_ = used_;
  }
  void Flush() {
    CutPiece();
    file_.WritePieces(pieces_);
    pieces_.clear();
    used_ = cut_ = 0;
  }

  TextFile& file_;
  std::string text_;
  size_t used_ = 0;
  std::string zeroLine_;
  // What is to be written, in order (text of the block, zero runs of the
  // line), and where the block's text not yet among them begins.
  std::vector<std::string_view> pieces_;
  size_t cut_ = 0;
};

// The dump file, created or emptied: within the transaction of files, when
// there is one.
void OpenDump(TextFile& file, const std::string& fileName, OutputFiles* files) {
  if (files != nullptr) {
    files->Rewrite(file, fileName);
  } else {
    file.OpenRewrite(fileName);
  }
}

template <class Fill>
void WriteDump(const std::string& fileName, OutputFiles* files, Fill&& fill) {
  TextFile file;
  OpenDump(file, fileName, files);
  DumpText text(file);
  fill(text);
  text.Finish();
  file.Close();
}

// Room for n characters past p in the buffer (doubled when there is not),
// p and limit (n before its end) moved with it.
void Grow(SharedDumpText::Buffer& out, char*& p, char*& limit, size_t n) {
  const size_t used = static_cast<size_t>(p - out.data.get());
  std::unique_ptr<char[]> larger(new char[out.capacity * 2]);
  std::memcpy(larger.get(), out.data.get(), used);
  out.data = std::move(larger);
  out.capacity *= 2;
  p = out.data.get() + used;
  limit = out.data.get() + out.capacity - n;
}

// The text of rows [begin, end) of m, with the header before row 0, into
// the buffer (grown when it is too small), and with `negated` that of -m
// into it, the digits of each element formed once. The fields go straight
// in through local pointers (stores of characters would otherwise make the
// compiler reload the buffer's state after each one), with room for the
// widest field checked once per element.
void RowsText(const Matrice& m, int32_t begin, int32_t end, SharedDumpText::Buffer& out,
              SharedDumpText::Buffer* negated) {
  constexpr size_t kField = kWidth + kFixedRoom + 1;  // the widest field and its blank
  constexpr size_t kZeroField = kWidth + 1;
  constexpr size_t kRoom = kField + 16;  // a zero field is copied as 16 characters
  char zero[2][16] = {};                 // +0.0 and -0.0
  std::memcpy(zero[0], Zeros().positive.data(), kZeroField);
  std::memcpy(zero[1], Zeros().negative.data(), kZeroField);
  const std::string header = begin == 0 ? HeaderLine(m.rows, m.cols) : std::string();
  const size_t expected =
      header.size() + static_cast<size_t>(end - begin) * (static_cast<size_t>(m.cols) * kZeroField + 2) + kRoom;
  const int texts = negated != nullptr ? 2 : 1;
  SharedDumpText::Buffer* buffers[2] = {&out, negated};
  char* p[2] = {};
  char* limit[2] = {};
  for (int t = 0; t < texts; ++t) {
    SharedDumpText::Buffer& b = *buffers[t];
    if (b.capacity < expected) {
      b.data.reset();  // before the larger one is taken
      b.data.reset(new char[expected]);
      b.capacity = expected;
    }
    std::memcpy(b.data.get(), header.data(), header.size());
    p[t] = b.data.get() + header.size();
    limit[t] = b.data.get() + b.capacity - kRoom;
  }
  // The elements of a row, of m alone or with -m beside.
  auto fields = [&](const double* row, auto withNegated) {
    for (int32_t j = 0; j < m.cols; ++j) {
      if (p[0] > limit[0]) Grow(out, p[0], limit[0], kRoom);  // wider fields than the usual ten
      if constexpr (withNegated) {
        if (p[1] > limit[1]) Grow(*negated, p[1], limit[1], kRoom);
      }
      const double v = row[j];
      if (std::fabs(v) < kRoundsToZero) {
        std::memcpy(p[0], zero[std::signbit(v)], 16);
        p[0] += kZeroField;
        if constexpr (withNegated) {
          std::memcpy(p[1], zero[!std::signbit(v)], 16);
          p[1] += kZeroField;
        }
      } else if constexpr (withNegated) {
        PutFixedPair(p[0], p[1], v, kWidth, kDecimals);
        *p[0]++ = ' ';
        *p[1]++ = ' ';
      } else {
        p[0] = PutFixed(p[0], v, kWidth, kDecimals);
        *p[0]++ = ' ';
      }
    }
  };
  for (int32_t i = begin; i < end; ++i) {
    if (negated == nullptr) {
      fields(m.Row(i), std::false_type{});
    } else {
      fields(m.Row(i), std::true_type{});
    }
    for (int t = 0; t < texts; ++t) {
      *p[t]++ = '\r';
      *p[t]++ = '\n';
    }
  }
  out.size = static_cast<size_t>(p[0] - out.data.get());
  if (negated != nullptr) negated->size = static_cast<size_t>(p[1] - negated->data.get());
}

// Elements in a piece of shared text: some 350 KB of it, which the write
// still finds in the cache.
constexpr size_t kPieceElements = size_t{1} << 15;

}  // namespace

SharedDumpText::SharedDumpText(std::shared_ptr<const Matrice> m, bool negated) : m_(std::move(m)) {
  const size_t elements = static_cast<size_t>(m_->rows) * static_cast<size_t>(std::max(m_->cols, 0));
  pieces_ = static_cast<int32_t>(
      std::clamp<size_t>((elements + kPieceElements - 1) / kPieceElements, 1, static_cast<size_t>(std::max(m_->rows, 1))));
  text_.resize(static_cast<size_t>(pieces_));
  if (negated) negated_.resize(static_cast<size_t>(pieces_));
  done_.assign(static_cast<size_t>(pieces_), 0);
  failure_.resize(static_cast<size_t>(pieces_));
}

bool SharedDumpText::Suits(const Matrice& m) {
  const size_t elements = m.data.size();
  if (elements < kParallelElements) return false;
  // At most a quarter zeros; a normal matrix tells in its first rows. Counted
  // in blocks, which the compiler vectorises.
  constexpr size_t kCountBlock = 4096;
  const size_t allowed = elements / 4;
  size_t zeros = 0;
  for (size_t e = 0; e < elements; e += kCountBlock) {
    const double* block = m.data.data() + e;
    const size_t n = std::min(kCountBlock, elements - e);
    size_t inBlock = 0;
    for (size_t j = 0; j < n; ++j) inBlock += block[j] == 0.0 ? 1 : 0;
    zeros += inBlock;
    if (zeros > allowed) return false;
  }
  return true;
}

bool SharedDumpText::FormatOne() {
  const int32_t piece = next_.fetch_add(1, std::memory_order_relaxed);
  if (piece >= pieces_) return false;
  Buffer text, negated;
  {
    // A buffer written out before, when there is one: fresh ones cost page
    // faults and, shared between threads, the system's bookkeeping.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      text = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  std::exception_ptr failure;
  try {
    const int64_t rows = std::max(m_->rows, 1);
    RowsText(*m_, static_cast<int32_t>(rows * piece / pieces_),
             static_cast<int32_t>(std::min<int64_t>(m_->rows, rows * (piece + 1) / pieces_)), text,
             negated_.empty() ? nullptr : &negated);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    text_[static_cast<size_t>(piece)] = std::move(text);
    if (!negated_.empty()) negated_[static_cast<size_t>(piece)] = std::move(negated);
    failure_[static_cast<size_t>(piece)] = failure;
    done_[static_cast<size_t>(piece)] = 1;
  }
  ready_.notify_all();
  return true;
}

void SharedDumpText::Write(const std::string& fileName, OutputFiles* files) {
  TextFile file;
  OpenDump(file, fileName, files);
  // The second thread formats ahead of the writer.
  std::thread ahead;
  if (pieces_ > 1 && std::thread::hardware_concurrency() >= 2) {
    try {
      ahead = std::thread([this] {
        while (FormatOne()) {
        }
      });
    } catch (...) {
      // No thread to be had: the writer formats every piece.
    }
  }
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{ahead};
  for (int32_t piece = 0; piece < pieces_; ++piece) {
    Buffer text = Take(piece, text_);
    file.Write(std::string_view(text.data.get(), text.size));
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(text));
  }
  if (negated_.empty()) m_.reset();
  file.Close();
}

void SharedDumpText::WriteNegated(const std::string& fileName, OutputFiles* files) {
  TextFile file;
  OpenDump(file, fileName, files);
  for (int32_t piece = 0; piece < pieces_; ++piece) {
    const Buffer text = Take(piece, negated_);
    file.Write(std::string_view(text.data.get(), text.size));
  }
  m_.reset();
  file.Close();
}

SharedDumpText::Buffer SharedDumpText::Take(int32_t piece, std::vector<Buffer>& texts) {
  std::unique_lock<std::mutex> lock(mutex_);
  // While another thread formats this piece, the writer formats the next one
  // nobody has taken; it waits only when none is left.
  while (done_[static_cast<size_t>(piece)] == 0) {
    if (next_.load(std::memory_order_relaxed) < pieces_) {
      lock.unlock();
      FormatOne();
      lock.lock();
    } else {
      ready_.wait(lock);
    }
  }
  if (failure_[static_cast<size_t>(piece)]) std::rethrow_exception(failure_[static_cast<size_t>(piece)]);
  return std::move(texts[static_cast<size_t>(piece)]);
}

// A large matrix of mostly non-zero elements (an inverse) is formatted in
// pieces of rows on two threads as it is written; the others, mostly zero
// fields, as they are streamed.
void MatrixWriteFile(const std::string& fileName, const Matrice& m, OutputFiles* files) {
  if (SharedDumpText::Suits(m)) {
    // The text only reads the matrix, which outlives it here.
    SharedDumpText text(std::shared_ptr<const Matrice>(&m, [](const Matrice*) {}));
    text.Write(fileName, files);
    return;
  }
  WriteDump(fileName, files, [&](DumpText& text) {
    text.Header(m.rows, m.cols);
    for (int32_t i = 0; i < m.rows; ++i) {
      const double* row = m.Row(i);
      text.Row(row, m.cols);
      text.EndLine();
    }
  });
}

// The elements not stored are runs of the +0.0 field.
void MatrixWriteFile(const std::string& fileName, const SparseRows& m, OutputFiles* files) {
  WriteDump(fileName, files, [&](DumpText& text) {
    text.Header(m.rows, m.cols);
    for (int32_t i = 0; i < m.rows; ++i) {
      int32_t next = 0;
      for (size_t e = m.Begin(i); e < m.End(i); ++e) {
        const int32_t j = m.index[e];
        text.ZeroRun(j - next);
        text.Element(m.value[e]);
        next = j + 1;
      }
      text.ZeroRun(m.cols - next);
      text.EndLine();
    }
  });
}

// Row i is i zero fields, the diagonal element, the remaining zero fields.
void MatrixWriteFile(const std::string& fileName, const DiagonalMatrix& m, OutputFiles* files) {
  WriteDump(fileName, files, [&](DumpText& text) {
    const int32_t n = m.Size();
    text.Header(n, n);
    for (int32_t i = 0; i < n; ++i) {
      text.ZeroRun(i);
      text.Element(m.diag[static_cast<size_t>(i)]);
      text.ZeroRun(n - 1 - i);
      text.EndLine();
    }
  });
}

}  // namespace geo
