#include "numeric/dumpfile.h"

#include <cmath>
#include <string_view>

#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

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

std::string Header(int32_t rows, int32_t cols) {
  std::string text;
  AppendInt(text, rows);
  text += ' ';
  AppendInt(text, cols);
  text += "\r\n";
  return text;
}

// The dump file, created or emptied.
void OpenDump(TextFile& file, const std::string& fileName, OutputFiles* files) {
  if (files != nullptr) {
    files->Rewrite(file, fileName);
  } else {
    file.OpenRewrite(fileName);
  }
}

void WriteDense(const std::string& fileName, const Matrice& m, OutputFiles* files) {
  TextFile file;
  OpenDump(file, fileName, files);
  const ZeroTexts zeros;
  file.Write(Header(m.rows, m.cols));
  std::string line;
  for (int32_t i = 0; i < m.rows; ++i) {
    line.clear();
    const double* row = m.Row(i);
    for (int32_t j = 0; j < m.cols; ++j) AppendElement(line, row[j], zeros);
    line += "\r\n";
    file.Write(line);
  }
  file.Close();
}

// n positive zero fields, to be cut into runs.
std::string ZeroLine(const ZeroTexts& zeros, int32_t n) {
  std::string line;
  line.reserve(zeros.positive.size() * static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) line += zeros.positive;
  return line;
}

}  // namespace

void MatrixWriteFile(const std::string& fileName, const Matrice& m, OutputFiles* files) {
  WriteDense(fileName, m, files);
}

std::string MatrixFileTextNegated(const Matrice& m) {
  const ZeroTexts zeros;
  std::string text = Header(m.rows, m.cols);
  text.reserve(text.size() + static_cast<size_t>(m.rows) * (static_cast<size_t>(m.cols) * 11 + 2));
  for (int32_t i = 0; i < m.rows; ++i) {
    const double* row = m.Row(i);
    for (int32_t j = 0; j < m.cols; ++j) AppendElement(text, -row[j], zeros);
    text += "\r\n";
  }
  return text;
}

void MatrixWriteText(const std::string& fileName, const std::string& text, OutputFiles* files) {
  TextFile file;
  OpenDump(file, fileName, files);
  file.Write(text);
  file.Close();
}

// The elements not stored are runs of the +0.0 field, slices of one prepared
// line.
void MatrixWriteFile(const std::string& fileName, const SparseRows& m, OutputFiles* files) {
  TextFile file;
  OpenDump(file, fileName, files);
  const ZeroTexts zeros;
  file.Write(Header(m.rows, m.cols));
  const std::string zeroLine = ZeroLine(zeros, m.cols);
  const std::string_view line(zeroLine);
  const size_t field = zeros.positive.size();
  std::string element;
  for (int32_t i = 0; i < m.rows; ++i) {
    int32_t next = 0;
    for (size_t e = m.Begin(i); e < m.End(i); ++e) {
      const int32_t j = m.index[e];
      file.Write(line.substr(0, field * static_cast<size_t>(j - next)));
      element.clear();
      AppendElement(element, m.value[e], zeros);
      file.Write(element);
      next = j + 1;
    }
    file.Write(line.substr(0, field * static_cast<size_t>(m.cols - next)));
    file.EndLine();
  }
  file.Close();
}

// Row i is i zero fields, the diagonal element, the remaining zero fields: the
// zero runs are slices of one prepared line.
void MatrixWriteFile(const std::string& fileName, const DiagonalMatrix& m, OutputFiles* files) {
  TextFile file;
  OpenDump(file, fileName, files);
  const ZeroTexts zeros;
  const int32_t n = m.Size();
  file.Write(Header(n, n));
  const std::string zeroLine = ZeroLine(zeros, n);
  const std::string_view line(zeroLine);
  const size_t field = zeros.positive.size();
  std::string element;
  for (int32_t i = 0; i < n; ++i) {
    file.Write(line.substr(0, field * static_cast<size_t>(i)));
    element.clear();
    AppendElement(element, m.diag[static_cast<size_t>(i)], zeros);
    file.Write(element);
    file.Write(line.substr(0, field * static_cast<size_t>(n - 1 - i)));
    file.EndLine();
  }
  file.Close();
}

}  // namespace geo
