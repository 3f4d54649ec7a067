#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "numeric/kernels.h"
#include "numeric/matrix.h"
#include "textfile/errors.h"

namespace geo {

namespace {

[[noreturn]] void Overflow() { throw RunError(kFloatOverflow); }

// Where a row may hold non-zero elements: [lo, hi), empty as (n, 0).
struct Span {
  int32_t lo;
  int32_t hi;
  void Add(int32_t from, int32_t to) {
    if (from >= to) return;
    lo = std::min(lo, from);
    hi = std::max(hi, to);
  }
};

// The update loops, also built for AVX2 (see kernels.h).
GEO_WIDE_VECTORS
void SubtractFour(double* __restrict x, int32_t lo, int32_t hi, const double f[4], const double* __restrict p0,
                  const double* __restrict p1, const double* __restrict p2, const double* __restrict p3) {
  const double f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3];
  for (int32_t j = lo; j < hi; ++j) x[j] = (((x[j] - f0 * p0[j]) - f1 * p1[j]) - f2 * p2[j]) - f3 * p3[j];
}

GEO_WIDE_VECTORS
void SubtractOne(double* __restrict x, int32_t lo, int32_t hi, double f, const double* __restrict p) {
  for (int32_t j = lo; j < hi; ++j) x[j] = x[j] - f * p[j];
}

struct RowState {
  Span w;  // of the work copy
  Span r;  // of the result
};

// Gauss-Jordan with the plain loops' operations on every element that can
// change, in the same order for each element. Skipped are the updates
// x - f * y where f or y is zero: the term is then +-0.0 and leaves x as it is
// unless x is -0.0. The result never holds a -0.0 before the final division
// (x - y is -0.0 only for x = -0.0, and it starts as the identity), so its
// elements are exact. In the work copy only the sign of a zero may differ,
// and that never reaches the result: the work copy is only read for its
// non-zero values (factors, pivots, the pivot search, the final divisors) and
// a zero factor changes no result element.
//
// The pivot columns are taken in blocks. Within a block only the block's
// columns of the work copy (the panel) are kept current; each row collects
// its factors, and a copy of every pivot row is kept as it stood at its step.
// At the end of the block each row takes its updates in step order in one
// pass, so it is read from memory once per block rather than once per step.
// A pivot row is brought up to date before its step. Rows track the span of
// their possibly non-zero elements, so an update runs over the pivot row's
// span only, and the passes over the rows run on two threads.
class BlockedGaussJordan {
 public:
  static constexpr int32_t kBlock = 32;

  BlockedGaussJordan(const Matrice& a, Matrice& r, Matrice& w)
      : n_(a.rows), nn_(static_cast<size_t>(a.rows)), r_(r), w_(w) {
    w.rows = a.rows;
    w.cols = a.cols;
    w.data.assign(a.data.begin(), a.data.end());  // in the storage w has, when large enough
    MatrixSetSize(r, n_, n_);
  }

  // The identity in the result, and where each row holds non-zeros.
  void Start() {
    state_.resize(nn_);
    for (int32_t i = 0; i < n_; ++i) {
      r_(i, i) = 1.0;
      RowState& s = state_[static_cast<size_t>(i)];
      s.w = Span{n_, 0};
      s.r = Span{i, i + 1};
      const double* wi = w_.Row(i);
      for (int32_t j = 0; j < n_; ++j) {
        if (wi[j] != 0.0) s.w.Add(j, j + 1);
      }
    }
    pending_.assign(nn_ * kBlock, 0.0);
    savedW_.assign(nn_ * kBlock, 0.0);
    savedR_.assign(nn_ * kBlock, 0.0);
    for (int32_t t = 0; t < kBlock; ++t) savedWSpan_[t] = savedRSpan_[t] = Span{n_, 0};
    failed_.assign(nn_, 0);
    waiting_.reserve(nn_);
  }

  // Eliminates the columns of the block [k0, k1): each step exchanges a
  // pivot row in when needed, brings it up to date and updates the panel.
  // Returns the column without a pivot, or -1.
  int32_t EliminateBlock(int32_t k0, int32_t k1) {
    for (int32_t k = k0; k < k1; ++k) {
      const int32_t t = k - k0;
      if (!ExchangePivotRow(k, t)) {
        ApplyBlock(t);  // the result as the steps before this one left it
        return k;
      }
      if (!ApplyPending(k, t)) Overflow();
      SavePivotRow(k, t, k1);
      UpdatePanel(k, t, k1);
    }
    ApplyBlock(k1 - k0);
    return -1;
  }

  // The pivot rows are not normalised during elimination: every row of the
  // result is divided by its remaining diagonal element at the end, zeros
  // included (+0.0 / -d is -0.0).
  void DivideByPivots() {
    detail::SplitRange(n_, static_cast<double>(n_) * n_, [&](int32_t begin, int32_t end) {
      for (int32_t i = begin; i < end; ++i) {
        const double d = w_(i, i);
        double* __restrict ri = r_.Row(i);
        for (int32_t j = 0; j < n_; ++j) ri[j] = ri[j] / d;
      }
    });
    if (!detail::AllFinite(r_.data.data(), static_cast<std::ptrdiff_t>(r_.data.size()))) Overflow();
  }

 private:
  // A pivot below the threshold is replaced by the first row below whose
  // element exceeds it; false when there is none (the matrix is singular).
  bool ExchangePivotRow(int32_t k, int32_t t) {
    if (std::fabs(w_(k, k)) >= PIVOT_EPSILON) return true;
    const int32_t found = detail::ReplacementRow(w_, k);
    if (found < 0) return false;
    std::swap_ranges(w_.Row(k) + k, w_.Row(k) + n_, w_.Row(found) + k);
    std::swap_ranges(r_.Row(k), r_.Row(k) + n_, r_.Row(found));
    std::swap(state_[static_cast<size_t>(k)], state_[static_cast<size_t>(found)]);
    double* pk = pending_.data() + static_cast<size_t>(k) * kBlock;
    std::swap_ranges(pk, pk + t, pending_.data() + static_cast<size_t>(found) * kBlock);
    return true;
  }

  // Keeps pivot row k as it stands at step t (right of the panel).
  void SavePivotRow(int32_t k, int32_t t, int32_t k1) {
    const double* wk = w_.Row(k);
    const double* rk = r_.Row(k);
    const Span ws{std::max(state_[static_cast<size_t>(k)].w.lo, k1), state_[static_cast<size_t>(k)].w.hi};
    const Span rs = state_[static_cast<size_t>(k)].r;
    double* keptW = savedW_.data() + static_cast<size_t>(t) * nn_;
    double* keptR = savedR_.data() + static_cast<size_t>(t) * nn_;
    if (savedWSpan_[t].lo < savedWSpan_[t].hi) std::fill(keptW + savedWSpan_[t].lo, keptW + savedWSpan_[t].hi, 0.0);
    if (savedRSpan_[t].lo < savedRSpan_[t].hi) std::fill(keptR + savedRSpan_[t].lo, keptR + savedRSpan_[t].hi, 0.0);
    savedWSpan_[t] = ws.lo < ws.hi ? ws : Span{n_, 0};
    savedRSpan_[t] = rs;
    if (ws.lo < ws.hi) std::copy(wk + ws.lo, wk + ws.hi, keptW + ws.lo);
    std::copy(rk + rs.lo, rk + rs.hi, keptR + rs.lo);
  }

  // The factors of step t for every other row, and the panel columns right
  // of the pivot updated at once.
  void UpdatePanel(int32_t k, int32_t t, int32_t k1) {
    const double pivot = w_(k, k);
    const double* wk = w_.Row(k);
    const int32_t pLo = std::max(state_[static_cast<size_t>(k)].w.lo, k + 1);
    const int32_t pHi = std::min(state_[static_cast<size_t>(k)].w.hi, k1);
    int64_t active = 0;
    for (int32_t i = 0; i < n_; ++i) {
      if (i == k) continue;
      double* wi = w_.Row(i);
      const double wik = wi[k];
      if (wik == 0.0) continue;
      const double f = wik / pivot;
      if (!std::isfinite(f)) Overflow();
      if (f == 0.0) continue;  // an underflow to zero
      pending_[static_cast<size_t>(i) * kBlock + t] = f;
      ++active;
      for (int32_t j = pLo; j < pHi; ++j) {
        wi[j] = wi[j] - f * wk[j];
        if (!std::isfinite(wi[j])) Overflow();
      }
      state_[static_cast<size_t>(i)].w.Add(pLo, pHi);
    }
    const Span rs = state_[static_cast<size_t>(k)].r;
    stepWork_[t] =
        static_cast<double>(active) * (std::max(0, savedWSpan_[t].hi - savedWSpan_[t].lo) + (rs.hi - rs.lo));
  }

  // Applies row i's pending updates of the block's first `steps` steps, four
  // steps in one pass where it can: ((x - f0 p0) - f1 p1) - ... is the same
  // sequence of operations. A pass covers the union of the four spans; the
  // saved rows are zero outside their own span, and those terms change
  // nothing (see above). False when an element overflowed.
  bool ApplyPending(int32_t i, int32_t steps) {
    double* __restrict wi = w_.Row(i);
    double* __restrict ri = r_.Row(i);
    double* f = pending_.data() + static_cast<size_t>(i) * kBlock;
    int32_t list[kBlock];
    int32_t count = 0;
    for (int32_t t = 0; t < steps; ++t) {
      if (f[t] != 0.0) list[count++] = t;
    }
    Span touchedW{n_, 0}, touchedR{n_, 0};
    for (int32_t g = 0; g < count;) {
      const int32_t group = count - g >= 4 ? 4 : 1;
      Span ws{n_, 0}, rs{n_, 0};
      for (int32_t q = g; q < g + group; ++q) {
        ws.Add(savedWSpan_[list[q]].lo, savedWSpan_[list[q]].hi);
        rs.Add(savedRSpan_[list[q]].lo, savedRSpan_[list[q]].hi);
      }
      if (group == 4) {
        const double fs[4] = {f[list[g]], f[list[g + 1]], f[list[g + 2]], f[list[g + 3]]};
        SubtractFour(wi, ws.lo, ws.hi, fs, SavedW(list[g]), SavedW(list[g + 1]), SavedW(list[g + 2]),
                     SavedW(list[g + 3]));
        SubtractFour(ri, rs.lo, rs.hi, fs, SavedR(list[g]), SavedR(list[g + 1]), SavedR(list[g + 2]),
                     SavedR(list[g + 3]));
      } else {
        const double ft = f[list[g]];
        SubtractOne(wi, ws.lo, ws.hi, ft, SavedW(list[g]));
        SubtractOne(ri, rs.lo, rs.hi, ft, SavedR(list[g]));
      }
      touchedW.Add(ws.lo, ws.hi);
      touchedR.Add(rs.lo, rs.hi);
      g += group;
    }
    for (int32_t q = 0; q < count; ++q) f[list[q]] = 0.0;
    state_[static_cast<size_t>(i)].w.Add(touchedW.lo, touchedW.hi);
    state_[static_cast<size_t>(i)].r.Add(touchedR.lo, touchedR.hi);
    return (touchedW.lo >= touchedW.hi || detail::AllFinite(wi + touchedW.lo, touchedW.hi - touchedW.lo)) &&
           (touchedR.lo >= touchedR.hi || detail::AllFinite(ri + touchedR.lo, touchedR.hi - touchedR.lo));
  }

  // Every row with updates of the block takes them; the rows are split
  // evenly between the threads (they cluster: all rows above the block, a
  // band below it).
  void ApplyBlock(int32_t steps) {
    double work = 0;
    for (int32_t t = 0; t < steps; ++t) work += stepWork_[t];
    waiting_.clear();
    for (int32_t i = 0; i < n_; ++i) {
      const double* f = pending_.data() + static_cast<size_t>(i) * kBlock;
      if (std::any_of(f, f + steps, [](double x) { return x != 0.0; })) waiting_.push_back(i);
    }
    detail::SplitRange(static_cast<int32_t>(waiting_.size()), work, [&](int32_t begin, int32_t end) {
      for (int32_t q = begin; q < end; ++q) {
        failed_[static_cast<size_t>(waiting_[q])] = ApplyPending(waiting_[q], steps) ? 0 : 1;
      }
    });
    for (int32_t i : waiting_) {
      if (failed_[static_cast<size_t>(i)]) Overflow();
    }
  }

  const double* SavedW(int32_t t) const { return savedW_.data() + static_cast<size_t>(t) * nn_; }
  const double* SavedR(int32_t t) const { return savedR_.data() + static_cast<size_t>(t) * nn_; }

  const int32_t n_;
  const size_t nn_;
  Matrice& r_;
  Matrice& w_;
  std::vector<RowState> state_;
  std::vector<double> pending_;  // row i, step t of the block: its factor, 0 for none
  // Pivot row t of the block as it stood at its step (the work copy right of
  // the panel), zero outside its span.
  std::vector<double> savedW_;
  std::vector<double> savedR_;
  Span savedWSpan_[kBlock];
  Span savedRSpan_[kBlock];
  double stepWork_[kBlock] = {};
  std::vector<char> failed_;
  std::vector<int32_t> waiting_;
};

}  // namespace

bool MatrixInverse(const Matrice& a, Matrice& r, int32_t* failedColumn) {
  Matrice work;
  return MatrixInverse(a, r, work, failedColumn);
}

bool MatrixInverse(const Matrice& a, Matrice& r, Matrice& work, int32_t* failedColumn) {
  if (&work == &a || &work == &r) return MatrixInverse(a, r, failedColumn);
  if (a.rows != a.cols) throw RunError(kNotSquare);
  BlockedGaussJordan elimination(a, r, work);
  const int32_t n = a.rows;
  if (n == 0) return true;
  elimination.Start();
  for (int32_t k0 = 0; k0 < n; k0 += BlockedGaussJordan::kBlock) {
    const int32_t column = elimination.EliminateBlock(k0, std::min(n, k0 + BlockedGaussJordan::kBlock));
    if (column >= 0) {
      if (failedColumn != nullptr) *failedColumn = column;
      return false;
    }
  }
  elimination.DivideByPivots();
  return true;
}

}  // namespace geo
