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
// The dump text of a large matrix with few zeros (an inverse), formatted in
// pieces of rows by whichever threads take them: the writer, which writes
// them in order as they are ready, a second thread of its own, and any
// thread that would otherwise wait for the writer. The text is the one
// MatrixWriteFile writes. With `negated`, the text of -m (each element
// negated, m unchanged) is formatted beside it, the digits of each element
// formed once.
class SharedDumpText {
 public:
  explicit SharedDumpText(std::shared_ptr<const Matrice> m, bool negated = false);
  // Whether m's file is better formatted this way than streamed.
  static bool Suits(const Matrice& m);
  int32_t Pieces() const { return pieces_; }
  // Formats the first piece nobody has taken; false when none is left.
  bool FormatOne();
  // Writes the file, formatting the pieces nobody has taken. The matrix is
  // let go once every piece is formatted.
  void Write(const std::string& fileName, OutputFiles* files);
  // Writes the text of -m (after Write: the pieces of both are formatted
  // together).
  void WriteNegated(const std::string& fileName, OutputFiles* files);

  // A piece's text: size characters of the capacity.
  struct Buffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;
  };

 private:
  // Piece `piece` of texts once it is formatted, formatting others meanwhile.
  Buffer Take(int32_t piece, std::vector<Buffer>& texts);

  std::shared_ptr<const Matrice> m_;
  int32_t pieces_;
  std::atomic<int32_t> next_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Buffer> text_;
  std::vector<Buffer> negated_;  // empty without the negated text
  std::vector<Buffer> spare_;  // written out, to be formatted into again
  std::vector<char> done_;
  std::vector<std::exception_ptr> failure_;
};

}  // namespace geo
