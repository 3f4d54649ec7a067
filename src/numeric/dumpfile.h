#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "numeric/matrix.h"
#include "textfile/output_files.h"

namespace geo {

// Writes a matrix dump: "rows cols", then one line per row, each element
// (10, 7) followed by a blank. With files, the dump is part of that
// transaction; without, it is written in place at once.
void MatrixWriteFile(const std::string& fileName, const Matrice& m, OutputFiles* files = nullptr);
// The full square matrix of a diagonal one, in the same layout.
void MatrixWriteFile(const std::string& fileName, const DiagonalMatrix& m, OutputFiles* files = nullptr);
// The dense matrix of a sparse one, in the same layout.
void MatrixWriteFile(const std::string& fileName, const SparseRows& m, OutputFiles* files = nullptr);
// The texts of the dumps of m and of -m (each element negated, m unchanged),
// each in pieces to be written one after another, formatted apart from the
// writing (on two threads, the digits of each element formed once), and the
// writing of such a text.
struct DumpTextPair {
  std::vector<std::string> plain;
  std::vector<std::string> negated;
};
DumpTextPair MatrixFileTexts(const Matrice& m);
void MatrixWriteText(const std::string& fileName, const std::vector<std::string>& pieces,
                     OutputFiles* files = nullptr);

// The dump text of a large matrix with few zeros (an inverse), formatted in
// pieces of rows by whichever threads take them: the writer, which writes
// them in order as they are ready, a second thread of its own, and any
// thread that would otherwise wait for the writer. The text is the one
// MatrixWriteFile writes.
class SharedDumpText {
 public:
  explicit SharedDumpText(std::shared_ptr<const Matrice> m);
  // Whether m's file is better formatted this way than streamed.
  static bool Suits(const Matrice& m);
  // Formats the first piece nobody has taken; false when none is left.
  bool FormatOne();
  // Writes the file, formatting the pieces nobody has taken. The matrix is
  // let go once every piece is formatted.
  void Write(const std::string& fileName, OutputFiles* files);

  // A piece's text: size characters of the capacity.
  struct Buffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;
  };

 private:
  std::shared_ptr<const Matrice> m_;
  int32_t pieces_;
  std::atomic<int32_t> next_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Buffer> text_;
  std::vector<Buffer> spare_;  // written out, to be formatted into again
  std::vector<char> done_;
  std::vector<std::exception_ptr> failure_;
};

}  // namespace geo
