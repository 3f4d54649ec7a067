#pragma once
#include <string>

#include "numeric/matrix.h"

namespace geo {

// Writes a matrix dump: "rows cols", then one line per row, each element
// (10, 7) followed by a blank. The name is cut to 255 characters.
void MatrixWriteFile(const std::string& fileName, const Matrice& m);
// The full square matrix of a diagonal one, in the same layout.
void MatrixWriteFile(const std::string& fileName, const DiagonalMatrix& m);
// The dense matrix of a sparse one, in the same layout.
void MatrixWriteFile(const std::string& fileName, const SparseRows& m);
// The text of the dump of -m (each element negated, m unchanged), formatted
// apart from the writing, and the writing of such a text.
std::string MatrixFileTextNegated(const Matrice& m);
void MatrixWriteText(const std::string& fileName, const std::string& text);

}  // namespace geo
