#include "numeric/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "numeric/kernels.h"
#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo {

namespace {

[[noreturn]] void ShapeMismatch(int code) { throw RunError(code); }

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
    // A list longer than a quarter of the row is slower than the plain loop.
    int32_t count = 0;
    for (int32_t j = 0; j < b.cols; ++j) count += row[j] != 0.0 ? 1 : 0;
    if (static_cast<size_t>(count) * 4 > static_cast<size_t>(b.cols)) {
      p.dense[k] = 1;
    } else {
      for (int32_t j = 0; j < b.cols; ++j) {
        if (row[j] != 0.0) p.index.push_back(j);
      }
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

namespace {

// r[j] += f * b[j] over a whole row.
GEO_WIDE_VECTORS
void AddScaled(double* __restrict r, double f, const double* __restrict b, int32_t n) {
  for (int32_t j = 0; j < n; ++j) r[j] = r[j] + f * b[j];
}

// Row by row, k ascending, each row of b scaled by a[i][k] is added to row i
// of r: every element still sums its terms for k ascending from 0.0. A zero
// a[i][k] or b[k][j] gives a zero term, and adding a zero of either sign to
// a sum that started at +0.0 changes nothing (such a sum is never -0.0), so
// those terms are skipped. With `negate` the factor is -a[i][k]: the terms
// of the product with the negated matrix, (-x) * y being -(x * y) exactly.
// b may stand for a larger matrix that is zero beyond its rows and columns
// (r as wide as that one, a as long): the terms past its rows are zeros, and
// the columns past its own stay +0.0.
template <bool negate>
void MultiplyRows(const Matrice& a, const Matrice& b, Matrice& r) {
  const RowPattern pattern = PatternOf(b);
  const double work = static_cast<double>(a.rows) * a.cols +
                      static_cast<double>(a.rows) * static_cast<double>(pattern.index.size() + b.cols);
  const int32_t n = b.cols;
  const int32_t terms = std::min(a.cols, b.rows);
  detail::SplitRange(a.rows, work, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const double* ai = a.Row(i);
      double* __restrict ri = r.Row(i);
      for (int32_t k = 0; k < terms; ++k) {
        const double f = negate ? -ai[k] : ai[k];
        if (f == 0.0) continue;
        const double* __restrict bk = b.Row(k);
        if (pattern.dense[k]) {
          AddScaled(ri, f, bk, n);
        } else {
          const int32_t* idx = pattern.index.data() + pattern.start[k];
          const int32_t* last = pattern.index.data() + pattern.start[k + 1];
          for (; idx != last; ++idx) ri[*idx] = ri[*idx] + f * bk[*idx];
        }
      }
    }
  });
}

// Dense operands: blocked as the usual packed product (panels of b kept in
// the first-level cache, a block of a in the second), a tile of 4 x 4
// elements summed in registers. Each element still sums a[i][k] * b[k][j]
// for k ascending from 0.0: the blocks of k are taken in increasing order
// and a tile carries its sums over from one block of k to the next in r.
// Zero terms are not skipped; with finite operands they change nothing
// (see above), so this is only used for finite operands.
namespace gemm {

typedef double V4 __attribute__((vector_size(32)));
constexpr int32_t kMR = 6;    // rows of a tile
constexpr int32_t kNR = 4;    // columns of a tile
constexpr int32_t kKC = 256;  // k per block
constexpr int32_t kMC = 60;   // rows of a per packed block (a multiple of kMR)

// One packed block of a (groups of kMR rows, k-major) against every panel of
// b (kc x kNR each): c is the block's first row in r.
GEO_WIDE_VECTORS
void Block(int32_t kc, int32_t groups, int32_t panels, const double* __restrict apack, const double* __restrict bpack,
           double* __restrict c, size_t ldc, int32_t rows, int32_t cols) {
  double edge[kMR * kNR];
  for (int32_t p = 0; p < panels; ++p) {
    const int32_t j0 = p * kNR;
    const int32_t w = std::min(kNR, cols - j0);
    for (int32_t g = 0; g < groups; ++g) {
      const int32_t i0 = g * kMR;
      const int32_t h = std::min(kMR, rows - i0);
      double* tile = c + static_cast<size_t>(i0) * ldc + j0;
      size_t ld = ldc;
      const bool whole = h == kMR && w == kNR;
      if (!whole) {
        for (int32_t ii = 0; ii < kMR; ++ii) {
          for (int32_t jj = 0; jj < kNR; ++jj) {
            edge[ii * kNR + jj] = ii < h && jj < w ? tile[static_cast<size_t>(ii) * ldc + jj] : 0.0;
          }
        }
        tile = edge;
        ld = kNR;
      }
      V4 acc[kMR];
      for (int32_t ii = 0; ii < kMR; ++ii) std::memcpy(&acc[ii], tile + ii * ld, sizeof(V4));
      const double* ap = apack + static_cast<size_t>(g) * kMR * kc;
      const double* bp = bpack + static_cast<size_t>(p) * kNR * kc;
      for (int32_t k = 0; k < kc; ++k) {
        V4 bk;
        std::memcpy(&bk, bp, sizeof(V4));
        for (int32_t ii = 0; ii < kMR; ++ii) {
          const V4 av = {ap[ii], ap[ii], ap[ii], ap[ii]};
          acc[ii] = acc[ii] + av * bk;
        }
        ap += kMR;
        bp += kNR;
      }
      for (int32_t ii = 0; ii < kMR; ++ii) std::memcpy(tile + ii * ld, &acc[ii], sizeof(V4));
      if (!whole) {
        double* dst = c + static_cast<size_t>(i0) * ldc + j0;
        for (int32_t ii = 0; ii < h; ++ii) {
          for (int32_t jj = 0; jj < w; ++jj) dst[static_cast<size_t>(ii) * ldc + jj] = edge[ii * kNR + jj];
        }
      }
    }
  }
}

// Row i of the product is row rows[i] of a, column j column cols[j] of b
// (the identity where null): r[i * ldr + j] for i < m, j < n. With bt, the
// columns of b are read as the rows of its transpose bt.
struct Part {
  const int32_t* rows;
  int32_t m;
  const int32_t* cols;
  int32_t n;
  const Matrice* bt = nullptr;
};

void Multiply(const Matrice& a, const Matrice& b, const Part& part, double* r, size_t ldr, bool twoThreads,
              std::vector<double>& bpack) {
  const int32_t m = part.m, n = part.n, kk = a.cols;
  const int32_t panels = (n + kNR - 1) / kNR;
  bpack.resize(static_cast<size_t>(panels) * kNR * kKC);
  for (int32_t k0 = 0; k0 < kk; k0 += kKC) {
    const int32_t kc = std::min(kKC, kk - k0);
    // Panel p holds columns [p * kNR, p * kNR + kNR), zeros past the last.
    for (int32_t p = 0; p < panels; ++p) {
      double* dst = bpack.data() + static_cast<size_t>(p) * kNR * kc;
      const int32_t j0 = p * kNR;
      const int32_t w = std::min(kNR, n - j0);
      int32_t col[kNR];
      for (int32_t jj = 0; jj < w; ++jj) col[jj] = part.cols != nullptr ? part.cols[j0 + jj] : j0 + jj;
      if (part.bt != nullptr) {
        for (int32_t jj = 0; jj < kNR; ++jj) {
          const double* src = jj < w ? part.bt->Row(col[jj]) + k0 : nullptr;
          for (int32_t k = 0; k < kc; ++k) dst[k * kNR + jj] = src != nullptr ? src[k] : 0.0;
        }
        continue;
      }
      for (int32_t k = 0; k < kc; ++k) {
        const double* src = b.Row(k0 + k);
        for (int32_t jj = 0; jj < kNR; ++jj) dst[jj] = jj < w ? src[col[jj]] : 0.0;
        dst += kNR;
      }
    }
    const int32_t blocks = (m + kMC - 1) / kMC;
    const double work = twoThreads ? static_cast<double>(m) * n * kc : 0.0;
    detail::SplitRange(blocks, work, [&](int32_t begin, int32_t end) {
      std::vector<double> apack(static_cast<size_t>(kMC) * kc);
      for (int32_t blk = begin; blk < end; ++blk) {
        const int32_t i0 = blk * kMC;
        const int32_t mc = std::min(kMC, m - i0);
        const int32_t groups = (mc + kMR - 1) / kMR;
        for (int32_t g = 0; g < groups; ++g) {
          double* dst = apack.data() + static_cast<size_t>(g) * kMR * kc;
          for (int32_t ii = 0; ii < kMR; ++ii) {
            const int32_t i = i0 + g * kMR + ii;
            if (i < m) {
              const double* src = a.Row(part.rows != nullptr ? part.rows[i] : i) + k0;
              for (int32_t k = 0; k < kc; ++k) dst[static_cast<size_t>(k) * kMR + ii] = src[k];
            } else {
              for (int32_t k = 0; k < kc; ++k) dst[static_cast<size_t>(k) * kMR + ii] = 0.0;
            }
          }
        }
        Block(kc, groups, panels, apack.data(), bpack.data(), r + static_cast<size_t>(i0) * ldr, ldr, mc, n);
      }
    });
  }
}

}  // namespace gemm

size_t NonZeros(const Matrice& m) {
  size_t count = 0;
  for (double x : m.data) count += x != 0.0 ? 1 : 0;
  return count;
}

bool AllFinite(const Matrice& m) {
  return detail::AllFinite(m.data.data(), static_cast<std::ptrdiff_t>(m.data.size()));
}

}  // namespace

void MatrixMultiply(const Matrice& a, const Matrice& b, Matrice& r) {
  if (a.cols != b.rows) ShapeMismatch(kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols);
  if (a.rows == 0 || a.cols == 0 || b.cols == 0) return;
  // Mostly non-zero operands of some size take the blocked product; the
  // row loop skips the zeros of sparse ones.
  const double size = static_cast<double>(a.rows) * a.cols * b.cols;
  if (size >= 1e6 && static_cast<double>(NonZeros(a)) > 0.5 * static_cast<double>(a.data.size()) &&
      static_cast<double>(NonZeros(b)) > 0.5 * static_cast<double>(b.data.size()) && AllFinite(a) && AllFinite(b)) {
    std::vector<double> bpack;
    gemm::Multiply(a, b, gemm::Part{nullptr, a.rows, nullptr, b.cols}, r.data.data(), static_cast<size_t>(r.cols), true,
                   bpack);
  } else {
    MultiplyRows<false>(a, b, r);
  }
  CheckFinite(r);
}

void MatrixMultiplyPart(const Matrice& a, const Matrice& bt, std::span<const int32_t> rows,
                        std::span<const int32_t> cols, Matrice& r, std::vector<double>& scratch) {
  if (a.cols != bt.cols) ShapeMismatch(kProductMismatch);
  MatrixSetSize(r, static_cast<int32_t>(rows.size()), static_cast<int32_t>(cols.size()));
  if (r.rows == 0 || r.cols == 0 || a.cols == 0) return;
  gemm::Multiply(a, bt, gemm::Part{rows.data(), r.rows, cols.data(), r.cols, &bt}, r.data.data(),
                 static_cast<size_t>(r.cols), false, scratch);
}

void MatrixMultiplyExtended(const Matrice& a, const Matrice& b, int32_t rows, int32_t cols, Matrice& r) {
  if (rows < 0 || cols < 0 || a.cols != b.rows + rows) ShapeMismatch(kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols + cols);
  if (a.rows == 0 || a.cols == 0 || r.cols == 0) return;
  MultiplyRows<false>(a, b, r);
  CheckFinite(r);
}

void MatrixMultiplyNegated(const Matrice& a, const Matrice& b, Matrice& r) {
  if (a.cols != b.rows) ShapeMismatch(kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols);
  if (a.rows == 0 || a.cols == 0 || b.cols == 0) return;
  MultiplyRows<true>(a, b, r);
  CheckFinite(r);
}

namespace {

bool AllFinite(const std::vector<double>& v) {
  return detail::AllFinite(v.data(), static_cast<std::ptrdiff_t>(v.size()));
}

}  // namespace

void MatrixTranspose(const SparseRows& a, SparseRows& r) {
  SparseRows t;
  t.rows = a.cols;
  t.cols = a.rows;
  t.start.assign(static_cast<size_t>(t.rows) + 1, 0);
  for (int32_t j : a.index) ++t.start[static_cast<size_t>(j) + 1];
  for (size_t j = 0; j < static_cast<size_t>(t.rows); ++j) t.start[j + 1] += t.start[j];
  t.index.resize(a.index.size());
  t.value.resize(a.value.size());
  std::vector<size_t> next(t.start.begin(), t.start.end() - 1);
  for (int32_t i = 0; i < a.rows; ++i) {
    for (size_t e = a.Begin(i); e < a.End(i); ++e) {
      const size_t at = next[static_cast<size_t>(a.index[e])]++;
      t.index[at] = i;
      t.value[at] = a.value[e];
    }
  }
  r = std::move(t);
}

// Every element is 0.0 + a[i][j] * d[j]; for an element not stored that is
// +0.0 when d[j] is finite. A non-finite d[j] makes the whole column
// non-finite in the dense product.
void MatrixMultiply(const SparseRows& a, const DiagonalMatrix& b, SparseRows& r) {
  if (a.cols != b.Size()) ShapeMismatch(kProductMismatch);
  if (a.rows > 0 && !AllFinite(b.diag)) Overflow();
  SparseRows t;
  t.rows = a.rows;
  t.cols = a.cols;
  t.start = a.start;
  t.index = a.index;
  t.value.resize(a.value.size());
  for (size_t e = 0; e < a.value.size(); ++e) t.value[e] = 0.0 + a.value[e] * b.diag[static_cast<size_t>(a.index[e])];
  if (!AllFinite(t.value)) Overflow();
  r = std::move(t);
}

// The terms of each element for k ascending, zeros skipped as in the dense
// row loop. A non-finite operand element gives a non-finite term to every
// element of its row (of a) or column (of b): the dense product overflows.
void MatrixMultiply(const SparseRows& a, const SparseRows& b, Matrice& r) {
  if (a.cols != b.rows) ShapeMismatch(kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols);
  if (a.rows == 0 || a.cols == 0 || b.cols == 0) return;
  if (!AllFinite(a.value) || !AllFinite(b.value)) Overflow();
  const double work = static_cast<double>(a.value.size()) * static_cast<double>(b.value.size()) /
                      std::max(1.0, static_cast<double>(b.rows));
  detail::SplitRange(a.rows, work, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      double* __restrict ri = r.Row(i);
      for (size_t e = a.Begin(i); e < a.End(i); ++e) {
        const double f = a.value[e];
        if (f == 0.0) continue;
        const int32_t k = a.index[e];
        for (size_t q = b.Begin(k); q < b.End(k); ++q) {
          const double y = b.value[q];
          if (y != 0.0) ri[b.index[q]] = ri[b.index[q]] + f * y;
        }
      }
    }
  });
  CheckFinite(r);
}

void MatrixMultiply(const SparseRows& a, const Matrice& b, Matrice& r) {
  if (a.cols != b.rows) ShapeMismatch(kProductMismatch);
  MatrixSetSize(r, a.rows, b.cols);
  if (a.rows == 0 || a.cols == 0 || b.cols == 0) return;
  if (!AllFinite(a.value) || !AllFinite(b)) Overflow();
  const int32_t n = b.cols;
  for (int32_t i = 0; i < a.rows; ++i) {
    double* __restrict ri = r.Row(i);
    for (size_t e = a.Begin(i); e < a.End(i); ++e) {
      const double f = a.value[e];
      if (f == 0.0) continue;
      // Zero elements of b give zero terms (finite operands): no need to skip them.
      AddScaled(ri, f, b.Row(a.index[e]), n);
    }
  }
  CheckFinite(r);
}

// With a diagonal operand every element has one term besides zeros, so it is
// 0.0 + a[i][j] * d[j] (the leading 0.0 turns a -0.0 term into +0.0, as the
// full sum does).
void MatrixMultiply(const Matrice& a, const DiagonalMatrix& b, Matrice& r) {
  if (a.cols != b.Size()) ShapeMismatch(kProductMismatch);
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

void MatrixMultiply(const DiagonalMatrix& a, const Matrice& b, Matrice& r) {
  if (a.Size() != b.rows) ShapeMismatch(kProductMismatch);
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

void MatrixAdd(const Matrice& a, const Matrice& b, Matrice& r) {
  if (a.cols != b.cols || a.rows != b.rows) ShapeMismatch(kSumMismatch);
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

}  // namespace geo
