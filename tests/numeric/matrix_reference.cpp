/*
 * Plain dense loops for the matrix product and the Gauss-Jordan inverse, and the dense expansion
 * of a sparse matrix, which the tests hold the fast operations to bit for bit. Both arithmetic
 * routines first throw their own shape error, then throw RunError(kFloatOverflow) through Overflow
 * as soon as a computed value is not finite.
 */
#include "numeric/matrix_reference.h"

#include <cmath>
#include <utility>

#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo::reference {

namespace {
[[noreturn]] void Overflow() { throw RunError(kFloatOverflow); }
}  // namespace

void MatrixMultiply(const Matrice& a, const Matrice& b, Matrice& r) {
  if (a.cols != b.rows) throw RunError(kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols);
  for (int32_t i = 0; i < a.rows; ++i) {
    for (int32_t j = 0; j < b.cols; ++j) {
      double sum = 0.0;
      // The sum starts at +0.0 and adds in k order, so a row of -0.0 products gives +0.0 and an
      // empty inner dimension gives +0.0 elements.
      for (int32_t k = 0; k < a.cols; ++k) sum += a(i, k) * b(k, j);
      if (!std::isfinite(sum)) Overflow();
      r(i, j) = sum;
    }
  }
}

bool MatrixInverse(const Matrice& a, Matrice& r) {
  if (a.rows != a.cols) throw RunError(kNotSquare);
  const int32_t n = a.rows;
  Matrice w = a;
  MatrixSetSize(r, n, n);
  for (int32_t i = 0; i < n; ++i) r(i, i) = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    if (std::fabs(w(k, k)) < PIVOT_EPSILON) {
      int32_t found = -1;
      for (int32_t i = k + 1; i < n && found < 0; ++i) {
        if (std::fabs(w(i, k)) > PIVOT_EPSILON) found = i;
      }
      if (found < 0) return false;
      // Columns before k are already zero in both rows, so w is swapped only from k on, while r is
      // swapped whole.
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
      // The eliminated entry is set to 0.0 rather than computed, so it is an exact +0.0.
      w(i, k) = 0.0;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    // Rows are scaled by their pivot only at the end; for diag(2, -4) this leaves r(1, 0) = 0 / -4
    // = -0.0.
    for (int32_t j = 0; j < n; ++j) r(i, j) = CheckedDiv(r(i, j), w(i, i));
  }
  return true;
}

void MatrixFromSparse(const SparseRows& a, Matrice& r) {
  MatrixSetSize(r, a.rows, a.cols);
  for (int32_t i = 0; i < a.rows; ++i) {
    for (size_t e = a.Begin(i); e < a.End(i); ++e) r(i, a.index[e]) = a.value[e];
  }
}

}  // namespace geo::reference
