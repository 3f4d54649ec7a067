#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>


namespace geo {

// Pivots and undetermined unknowns below this absolute value count as zero.
constexpr double PIVOT_EPSILON = 1e-10;

// A dense matrix of doubles, row-major in one block.
struct Matrice {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<double> data;  // rows * cols elements

  double& operator()(int32_t i, int32_t j) { return data[static_cast<size_t>(i) * cols + j]; }
  double operator()(int32_t i, int32_t j) const { return data[static_cast<size_t>(i) * cols + j]; }
  double* Row(int32_t i) { return data.data() + static_cast<size_t>(i) * cols; }
  const double* Row(int32_t i) const { return data.data() + static_cast<size_t>(i) * cols; }
};

// A diagonal matrix held as its diagonal (the weight matrix P). Every
// operation on it gives exactly what the same operation on the full square
// matrix gives.
struct DiagonalMatrix {
  std::vector<double> diag;
  int32_t Size() const { return static_cast<int32_t>(diag.size()); }
};

// A matrix held as the stored elements of each row, in increasing column
// order; every element not stored is +0.0. Stored elements may be zeros of
// either sign (they count as the dense matrix's element of that value).
struct SparseRows {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<size_t> start{0};  // rows + 1 offsets into index/value
  std::vector<int32_t> index;
  std::vector<double> value;

  size_t Begin(int32_t i) const { return start[static_cast<size_t>(i)]; }
  size_t End(int32_t i) const { return start[static_cast<size_t>(i) + 1]; }
};

// Sizes m to rows x cols, all 0.0. A negative count is error 201.
void MatrixSetSize(Matrice& m, int32_t rows, int32_t cols);
void MatrixTranspose(const Matrice& a, Matrice& r);
// r = a * b; the accumulator of each element starts at 0.0 and adds
// a[i][k] * b[k][j] for k ascending. A shape mismatch (a.cols != b.rows) is a
// programming error: RunError(kProductMismatch), which ends the program.
void MatrixMultiply(const Matrice& a, const Matrice& b, Matrice& r);
// The same with a diagonal operand: exactly the product with the full matrix.
void MatrixMultiply(const Matrice& a, const DiagonalMatrix& b, Matrice& r);
void MatrixMultiply(const DiagonalMatrix& a, const Matrice& b, Matrice& r);
// Gauss-Jordan with threshold pivoting (PIVOT_EPSILON). A non-square operand
// is RunError(kNotSquare). Returns false when a column has no pivot: r is then
// left in the state the elimination reached, and failedColumn (when given)
// receives that column.
bool MatrixInverse(const Matrice& a, Matrice& r, int32_t* failedColumn = nullptr);
// The same with the working copy of a in `work` (its storage is reused when
// large enough; its contents afterwards are of no use).
bool MatrixInverse(const Matrice& a, Matrice& r, Matrice& work, int32_t* failedColumn = nullptr);
// Sparse operands: each result element is exactly the dense operation's.
// A non-finite element in an operand is an overflow as in the dense product
// (its terms make the result elements it touches non-finite).
void MatrixTranspose(const SparseRows& a, SparseRows& r);
void MatrixMultiply(const SparseRows& a, const DiagonalMatrix& b, SparseRows& r);
void MatrixMultiply(const SparseRows& a, const SparseRows& b, Matrice& r);
void MatrixMultiply(const SparseRows& a, const Matrice& b, Matrice& r);
// r(i, j) = (a * b)(rows[i], cols[j]) with b given by its transpose bt, each
// summed as MatrixMultiply sums it (zero terms included: finite operands
// only), on the calling thread; scratch is working storage that may be kept
// from one call to the next.
void MatrixMultiplyPart(const Matrice& a, const Matrice& bt, std::span<const int32_t> rows,
                        std::span<const int32_t> cols, Matrice& r, std::vector<double>& scratch);
// r = a * G with G the matrix b extended by zero rows and columns to
// (b.rows + rows) x (b.cols + cols), exactly as MatrixMultiply(a, G), G never
// formed. a.cols != b.rows + rows is RunError(kProductMismatch).
void MatrixMultiplyExtended(const Matrice& a, const Matrice& b, int32_t rows, int32_t cols, Matrice& r);
// r = (-a) * b exactly as the product with the negated matrix, a unchanged.
void MatrixMultiplyNegated(const Matrice& a, const Matrice& b, Matrice& r);
void MatrixAdd(const Matrice& a, const Matrice& b, Matrice& r);
void MatrixNegate(Matrice& m);
void MatrixShrink(const Matrice& a, Matrice& r, int32_t rowsToDrop, int32_t colsToDrop);
void MatrixExtend(const Matrice& a, Matrice& r, int32_t rowsToAdd, int32_t colsToAdd);

}  // namespace geo
