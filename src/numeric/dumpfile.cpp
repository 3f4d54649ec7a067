#include "numeric/dumpfile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "textfile/errors.h"
#include "textfile/format.h"

namespace geo {

namespace {

// A write-only file with one large buffer of its own; pieces larger than the
// buffer go to the file directly. A failure throws RunError.
class DumpWriter {
 public:
  explicit DumpWriter(const std::string& name) : name_(name) {
    errno = 0;
    file_ = std::fopen(name.c_str(), "wb");
    if (file_ == nullptr) throw RunError(errno != 0 ? FileOpenError(name, errno) : kInvalidFilename, name);
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.reserve(kCapacity);
  }
  ~DumpWriter() {
    if (file_ != nullptr) std::fclose(file_);
  }
  DumpWriter(const DumpWriter&) = delete;
  DumpWriter& operator=(const DumpWriter&) = delete;

  std::string& Buffer() { return buffer_; }
  // Called after appends to the buffer.
  void Spill() {
    if (buffer_.size() >= kCapacity) Flush();
  }
  void Put(std::string_view text) {
    if (buffer_.size() + text.size() > kCapacity) {
      Flush();
      if (text.size() > kCapacity) {
        Raw(text.data(), text.size());
        return;
      }
    }
    buffer_.append(text);
  }
  void Close() {
    Flush();
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(f) != 0) throw RunError(ErrorOf(kDiskFull), name_);
  }

 private:
  static constexpr size_t kCapacity = size_t{1} << 20;

  static int ErrorOf(int fallback) { return errno != 0 ? FileErrorFromErrno(errno) : fallback; }
  void Flush() {
    Raw(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  void Raw(const char* p, size_t n) {
    if (n == 0) return;
    errno = 0;
    if (std::fwrite(p, 1, n, file_) != n) throw RunError(ErrorOf(kDiskFull), name_);
  }

  std::string name_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
};

// The (10, 7) field and its blank for each zero, as the formatter gives them.
struct ZeroTexts {
  std::string positive;
  std::string negative;
  ZeroTexts() {
    AppendFixed(positive, 0.0, 10, 7);
    positive += ' ';
    AppendFixed(negative, -0.0, 10, 7);
    negative += ' ';
  }
  const std::string& Of(double zero) const { return std::signbit(zero) ? negative : positive; }
};

void AppendElement(std::string& out, double v, const ZeroTexts& zeros) {
  if (v == 0.0) {
    out += zeros.Of(v);
  } else {
    AppendFixed(out, v, 10, 7);
    out += ' ';
  }
}

void WriteHeader(DumpWriter& out, int32_t rows, int32_t cols) {
  std::string& b = out.Buffer();
  AppendInt(b, rows);
  b += ' ';
  AppendInt(b, cols);
  b += "\r\n";
}

std::string CutName(const std::string& name) { return name.size() > 255 ? name.substr(0, 255) : name; }

template <bool negate>
void WriteDense(const std::string& fileName, const Matrice& m) {
  DumpWriter out(CutName(fileName));
  const ZeroTexts zeros;
  WriteHeader(out, m.rows, m.cols);
  for (int32_t i = 0; i < m.rows; ++i) {
    std::string& b = out.Buffer();
    const double* row = m.Row(i);
    for (int32_t j = 0; j < m.cols; ++j) AppendElement(b, negate ? -row[j] : row[j], zeros);
    b += "\r\n";
    out.Spill();
  }
  out.Close();
}

// n positive zero fields, to be cut into runs.
std::string ZeroLine(const ZeroTexts& zeros, int32_t n) {
  std::string line;
  line.reserve(zeros.positive.size() * static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) line += zeros.positive;
  return line;
}

}  // namespace

void MatrixWriteFile(const std::string& fileName, const Matrice& m) { WriteDense<false>(fileName, m); }

void MatrixWriteFileNegated(const std::string& fileName, const Matrice& m) { WriteDense<true>(fileName, m); }

std::string MatrixFileTextNegated(const Matrice& m) {
  const ZeroTexts zeros;
  std::string text;
  AppendInt(text, m.rows);
  text += ' ';
  AppendInt(text, m.cols);
  text += "\r\n";
  text.reserve(text.size() + static_cast<size_t>(m.rows) * (static_cast<size_t>(m.cols) * 11 + 2));
  for (int32_t i = 0; i < m.rows; ++i) {
    const double* row = m.Row(i);
    for (int32_t j = 0; j < m.cols; ++j) AppendElement(text, -row[j], zeros);
    text += "\r\n";
  }
  return text;
}

void MatrixWriteText(const std::string& fileName, const std::string& text) {
  DumpWriter out(CutName(fileName));
  out.Put(text);
  out.Close();
}

// The elements not stored are runs of the +0.0 field, slices of one prepared
// line.
void MatrixWriteFile(const std::string& fileName, const SparseRows& m) {
  DumpWriter out(CutName(fileName));
  const ZeroTexts zeros;
  WriteHeader(out, m.rows, m.cols);
  const std::string zeroLine = ZeroLine(zeros, m.cols);
  const std::string_view line(zeroLine);
  const size_t field = zeros.positive.size();
  std::string element;
  for (int32_t i = 0; i < m.rows; ++i) {
    int32_t next = 0;
    for (size_t e = m.Begin(i); e < m.End(i); ++e) {
      const int32_t j = m.index[e];
      out.Put(line.substr(0, field * static_cast<size_t>(j - next)));
      element.clear();
      AppendElement(element, m.value[e], zeros);
      out.Put(element);
      next = j + 1;
    }
    out.Put(line.substr(0, field * static_cast<size_t>(m.cols - next)));
    out.Put("\r\n");
  }
  out.Close();
}

// Row i is i zero fields, the diagonal element, the remaining zero fields: the
// zero runs are slices of one prepared line.
void MatrixWriteFile(const std::string& fileName, const DiagonalMatrix& m) {
  DumpWriter out(CutName(fileName));
  const ZeroTexts zeros;
  const int32_t n = m.Size();
  WriteHeader(out, n, n);
  const std::string zeroLine = ZeroLine(zeros, n);
  const std::string_view line(zeroLine);
  const size_t field = zeros.positive.size();
  std::string element;
  for (int32_t i = 0; i < n; ++i) {
    out.Put(line.substr(0, field * static_cast<size_t>(i)));
    element.clear();
    AppendElement(element, m.diag[i], zeros);
    out.Put(element);
    out.Put(line.substr(0, field * static_cast<size_t>(n - 1 - i)));
    out.Put("\r\n");
  }
  out.Close();
}

}  // namespace geo
