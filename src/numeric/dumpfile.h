#pragma once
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

}  // namespace geo
