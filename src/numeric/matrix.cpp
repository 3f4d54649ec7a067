#include "numeric/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "numeric/kernels.h"
#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo {

namespace {

const char* const kProductMismatch = "PRODUS MATRICEAL - Matrice incompatibile !";
const char* const kSumMismatch = "ADUNARE MATRICE - Matrice incompatibile !";
const char* const kNotSquare = "INVERSA MATRICE - Matrice nepatratica (nu pot calcula inversa) !";

[[noreturn]] void ShapeMismatch(Console& console, const char* message) {
  console.WriteLine(message);
  console.EndProgram(0);
  std::abort();  // not reached: the end of the program does not return
}

// A result element that is not finite came from an overflow: the operands
// are finite, so a NaN can only follow an infinity.
[[noreturn]] void Overflow() { throw RunError(kFloatOverflow); }

void CheckFinite(const Matrice& m) {
  if (!detail::AllFinite(m.data.data(), static_cast<std::ptrdiff_t>(m.data.size()))) Overflow();
}

int32_t SizeSum(int64_t a, int64_t b) {
  const int64_t s = a + b;
  if (s > INT32_MAX || s < INT32_MIN) throw RunError(kRangeCheck);
  return static_cast<int32_t>(s);
}

// Non-zero columns of every row of b, for rows sparse enough to be worth a
// list; denser rows are marked and taken whole.
struct RowPattern {
  std::vector<size_t> start;  // rows + 1 offsets into index
  std::vector<int32_t> index;
  std::vector<char> dense;
};

RowPattern PatternOf(const Matrice& b) {
  RowPattern p;
  p.start.resize(static_cast<size_t>(b.rows) + 1, 0);
  p.dense.assign(static_cast<size_t>(b.rows), 0);
  for (int32_t k = 0; k < b.rows; ++k) {
    const double* row = b.Row(k);
    const size_t first = p.index.size();
    for (int32_t j = 0; j < b.cols; ++j) {
      if (row[j] != 0.0) p.index.push_back(j);
    }
    // A list longer than a quarter of the row is slower than the plain loop.
    if ((p.index.size() - first) * 4 > static_cast<size_t>(b.cols)) {
      p.index.resize(first);
      p.dense[k] = 1;
    }
    p.start[k + 1] = p.index.size();
  }
  return p;
}

}  // namespace

void MatrixSetSize(Matrice& m, int32_t rows, int32_t cols) {
  if (rows < 0 || cols < 0) throw RunError(kRangeCheck);
  try {
    m.data.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0.0);
  } catch (const std::bad_alloc&) {
    throw RunError(kOutOfMemory);
  } catch (const std::length_error&) {
    throw RunError(kOutOfMemory);
  }
  m.rows = rows;
  m.cols = cols;
}

void MatrixTranspose(const Matrice& a, Matrice& r) {
  MatrixSetSize(r, a.cols, a.rows);
  // Blocks of 32 x 32 keep both matrices in cache.
  constexpr int32_t kBlock = 32;
  for (int32_t i0 = 0; i0 < a.rows; i0 += kBlock) {
    const int32_t i1 = std::min(a.rows, i0 + kBlock);
    for (int32_t j0 = 0; j0 < a.cols; j0 += kBlock) {
      const int32_t j1 = std::min(a.cols, j0 + kBlock);
      for (int32_t i = i0; i < i1; ++i) {
        const double* src = a.Row(i);
        for (int32_t j = j0; j < j1; ++j) r(j, i) = src[j];
      }
    }
  }
}

// Row by row, k ascending, each row of b scaled by a[i][k] is added to row i
// of r: every element still sums its terms for k ascending from 0.0. A zero
// a[i][k] or b[k][j] gives a zero term, and adding a zero of either sign to
// a sum that started at +0.0 changes nothing (such a sum is never -0.0), so
// those terms are skipped.
void MatrixMultiply(const Matrice& a, const Matrice& b, Matrice& r, Console& console) {
  if (a.cols != b.rows) ShapeMismatch(console, kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols);
  if (a.rows == 0 || a.cols == 0 || b.cols == 0) return;

  const RowPattern pattern = PatternOf(b);
  const double work = static_cast<double>(a.rows) * a.cols +
                      static_cast<double>(a.rows) * static_cast<double>(pattern.index.size() + b.cols);
  const int32_t n = b.cols;
  detail::SplitRange(a.rows, work, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const double* ai = a.Row(i);
      double* __restrict ri = r.Row(i);
      for (int32_t k = 0; k < a.cols; ++k) {
        const double f = ai[k];
        if (f == 0.0) continue;
        const double* __restrict bk = b.Row(k);
        if (pattern.dense[k]) {
          for (int32_t j = 0; j < n; ++j) ri[j] = ri[j] + f * bk[j];
        } else {
          const int32_t* idx = pattern.index.data() + pattern.start[k];
          const int32_t* last = pattern.index.data() + pattern.start[k + 1];
          for (; idx != last; ++idx) ri[*idx] = ri[*idx] + f * bk[*idx];
        }
      }
    }
  });
  CheckFinite(r);
}

// With a diagonal operand every element has one term besides zeros, so it is
// 0.0 + a[i][j] * d[j] (the leading 0.0 turns a -0.0 term into +0.0, as the
// full sum does).
void MatrixMultiply(const Matrice& a, const DiagonalMatrix& b, Matrice& r, Console& console) {
  if (a.cols != b.Size()) ShapeMismatch(console, kProductMismatch);
  MatrixSetSize(r, a.rows, b.Size());
  const int32_t n = b.Size();
  const double* d = b.diag.data();
  detail::SplitRange(a.rows, static_cast<double>(a.rows) * n, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const double* __restrict ai = a.Row(i);
      double* __restrict ri = r.Row(i);
      for (int32_t j = 0; j < n; ++j) ri[j] = 0.0 + ai[j] * d[j];
    }
  });
  CheckFinite(r);
}

void MatrixMultiply(const DiagonalMatrix& a, const Matrice& b, Matrice& r, Console& console) {
  if (a.Size() != b.rows) ShapeMismatch(console, kProductMismatch);
  MatrixSetSize(r, a.Size(), b.cols);
  const int32_t n = b.cols;
  detail::SplitRange(b.rows, static_cast<double>(b.rows) * n, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const double f = a.diag[i];
      const double* __restrict bi = b.Row(i);
      double* __restrict ri = r.Row(i);
      for (int32_t j = 0; j < n; ++j) ri[j] = 0.0 + f * bi[j];
    }
  });
  CheckFinite(r);
}

void MatrixAdd(const Matrice& a, const Matrice& b, Matrice& r, Console& console) {
  if (a.cols != b.cols || a.rows != b.rows) ShapeMismatch(console, kSumMismatch);
  MatrixSetSize(r, a.rows, a.cols);
  const size_t count = a.data.size();
  for (size_t e = 0; e < count; ++e) r.data[e] = a.data[e] + b.data[e];
  CheckFinite(r);
}

void MatrixNegate(Matrice& m) {
  for (double& x : m.data) x = -x;
}

// The leading block of a. With a negative count to drop, r is larger than a
// and the elements beyond a stay zero.
void MatrixShrink(const Matrice& a, Matrice& r, int32_t rowsToDrop, int32_t colsToDrop) {
  MatrixSetSize(r, SizeSum(a.rows, -static_cast<int64_t>(rowsToDrop)),
                SizeSum(a.cols, -static_cast<int64_t>(colsToDrop)));
  const int32_t rows = std::min(a.rows, r.rows);
  const int32_t cols = std::min(a.cols, r.cols);
  for (int32_t i = 0; i < rows; ++i) std::copy(a.Row(i), a.Row(i) + cols, r.Row(i));
}

// a in the top-left corner of a larger zero matrix. With a negative count to
// add, r is smaller and holds the leading block of a.
void MatrixExtend(const Matrice& a, Matrice& r, int32_t rowsToAdd, int32_t colsToAdd) {
  MatrixSetSize(r, SizeSum(a.rows, rowsToAdd), SizeSum(a.cols, colsToAdd));
  const int32_t rows = std::min(a.rows, r.rows);
  const int32_t cols = std::min(a.cols, r.cols);
  for (int32_t i = 0; i < rows; ++i) std::copy(a.Row(i), a.Row(i) + cols, r.Row(i));
}

namespace reference {

void MatrixMultiply(const Matrice& a, const Matrice& b, Matrice& r, Console& console) {
  if (a.cols != b.rows) ShapeMismatch(console, kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols);
  for (int32_t i = 0; i < a.rows; ++i) {
    for (int32_t j = 0; j < b.cols; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < a.cols; ++k) sum += a(i, k) * b(k, j);
      if (!std::isfinite(sum)) Overflow();
      r(i, j) = sum;
    }
  }
}

void MatrixInverse(const Matrice& a, Matrice& r, Console& console, int32_t& errorFlag) {
  if (a.rows != a.cols) ShapeMismatch(console, kNotSquare);
  const int32_t n = a.rows;
  Matrice w = a;
  MatrixSetSize(r, n, n);
  for (int32_t i = 0; i < n; ++i) r(i, i) = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    if (std::fabs(w(k, k)) < PIVOT_EPSILON) {
      int32_t found = -1;
      for (int32_t i = k + 1; i < n; ++i) {
        if (std::fabs(w(i, k)) > PIVOT_EPSILON) {
          found = i;
          break;
        }
      }
      if (found < 0) {
        console.WriteLine("INVERSA MATRICE - Pivot zero ! Matrice singulara !");
        errorFlag = 1;
        return;
      }
      for (int32_t j = k; j < n; ++j) std::swap(w(k, j), w(found, j));
      for (int32_t j = 0; j < n; ++j) std::swap(r(k, j), r(found, j));
    }
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double f = CheckedDiv(w(i, k), w(k, k));
      for (int32_t j = k + 1; j < n; ++j) {
        w(i, j) = w(i, j) - f * w(k, j);
        if (!std::isfinite(w(i, j))) Overflow();
      }
      for (int32_t j = 0; j < n; ++j) {
        r(i, j) = r(i, j) - f * r(k, j);
        if (!std::isfinite(r(i, j))) Overflow();
      }
      w(i, k) = 0.0;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) r(i, j) = CheckedDiv(r(i, j), w(i, i));
  }
}

}  // namespace reference

}  // namespace geo
