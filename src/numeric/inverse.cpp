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

}  // namespace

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
void MatrixInverse(const Matrice& a, Matrice& r, Console& console, int32_t& errorFlag) {
  Matrice work;
  MatrixInverse(a, r, console, errorFlag, work);
}

void MatrixInverse(const Matrice& a, Matrice& r, Console& console, int32_t& errorFlag, Matrice& work) {
  if (&work == &a || &work == &r) {
    MatrixInverse(a, r, console, errorFlag);
    return;
  }
  if (a.rows != a.cols) {
    console.WriteLine("INVERSA MATRICE - Matrice nepatratica (nu pot calcula inversa) !");
    console.EndProgram(0);
    std::abort();  // not reached
  }
  const int32_t n = a.rows;
  Matrice& w = work;
  w.rows = a.rows;
  w.cols = a.cols;
  w.data.assign(a.data.begin(), a.data.end());  // in the storage w has, when large enough
  MatrixSetSize(r, n, n);
  if (n == 0) return;

  std::vector<RowState> state(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    r(i, i) = 1.0;
    RowState& s = state[i];
    s.w = Span{n, 0};
    s.r = Span{i, i + 1};
    const double* wi = w.Row(i);
    for (int32_t j = 0; j < n; ++j) {
      if (wi[j] != 0.0) s.w.Add(j, j + 1);
    }
  }

  constexpr int32_t kBlock = 32;
  const size_t nn = static_cast<size_t>(n);
  std::vector<double> pending(nn * kBlock, 0.0);  // row i, step t of the block: its factor, 0 for none
  // Pivot row t of the block as it stood at its step (the work copy right of
  // the panel), zero outside its span.
  std::vector<double> savedW(nn * kBlock, 0.0);
  std::vector<double> savedR(nn * kBlock, 0.0);
  Span savedWSpan[kBlock];
  Span savedRSpan[kBlock];
  for (int32_t t = 0; t < kBlock; ++t) savedWSpan[t] = savedRSpan[t] = Span{n, 0};
  double stepWork[kBlock];
  std::vector<char> failed(nn, 0);

  // Applies row i's pending updates of the block's first `steps` steps, four
  // steps in one pass where it can: ((x - f0 p0) - f1 p1) - ... is the same
  // sequence of operations. A pass covers the union of the four spans; the
  // saved rows are zero outside their own span, and those terms change
  // nothing (see above).
  auto applyPending = [&](int32_t i, int32_t steps) {
    double* __restrict wi = w.Row(i);
    double* __restrict ri = r.Row(i);
    double* f = pending.data() + static_cast<size_t>(i) * kBlock;
    int32_t list[kBlock];
    int32_t count = 0;
    for (int32_t t = 0; t < steps; ++t) {
      if (f[t] != 0.0) list[count++] = t;
    }
    Span touchedW{n, 0}, touchedR{n, 0};
    for (int32_t g = 0; g < count;) {
      const int32_t group = count - g >= 4 ? 4 : 1;
      Span ws{n, 0}, rs{n, 0};
      for (int32_t q = g; q < g + group; ++q) {
        ws.Add(savedWSpan[list[q]].lo, savedWSpan[list[q]].hi);
        rs.Add(savedRSpan[list[q]].lo, savedRSpan[list[q]].hi);
      }
      if (group == 4) {
        const double fs[4] = {f[list[g]], f[list[g + 1]], f[list[g + 2]], f[list[g + 3]]};
        const double* w0 = savedW.data() + static_cast<size_t>(list[g]) * nn;
        const double* w1 = savedW.data() + static_cast<size_t>(list[g + 1]) * nn;
        const double* w2 = savedW.data() + static_cast<size_t>(list[g + 2]) * nn;
        const double* w3 = savedW.data() + static_cast<size_t>(list[g + 3]) * nn;
        SubtractFour(wi, ws.lo, ws.hi, fs, w0, w1, w2, w3);
        const double* r0 = savedR.data() + static_cast<size_t>(list[g]) * nn;
        const double* r1 = savedR.data() + static_cast<size_t>(list[g + 1]) * nn;
        const double* r2 = savedR.data() + static_cast<size_t>(list[g + 2]) * nn;
        const double* r3 = savedR.data() + static_cast<size_t>(list[g + 3]) * nn;
        SubtractFour(ri, rs.lo, rs.hi, fs, r0, r1, r2, r3);
      } else {
        const double ft = f[list[g]];
        SubtractOne(wi, ws.lo, ws.hi, ft, savedW.data() + static_cast<size_t>(list[g]) * nn);
        SubtractOne(ri, rs.lo, rs.hi, ft, savedR.data() + static_cast<size_t>(list[g]) * nn);
      }
      touchedW.Add(ws.lo, ws.hi);
      touchedR.Add(rs.lo, rs.hi);
      g += group;
    }
    for (int32_t q = 0; q < count; ++q) f[list[q]] = 0.0;
    state[i].w.Add(touchedW.lo, touchedW.hi);
    state[i].r.Add(touchedR.lo, touchedR.hi);
    return (touchedW.lo >= touchedW.hi || detail::AllFinite(wi + touchedW.lo, touchedW.hi - touchedW.lo)) &&
           (touchedR.lo >= touchedR.hi || detail::AllFinite(ri + touchedR.lo, touchedR.hi - touchedR.lo));
  };
  // The rows with updates to take are split evenly between the threads (they
  // cluster: all rows above the block, a band below it).
  std::vector<int32_t> waiting;
  waiting.reserve(nn);
  auto flush = [&](int32_t steps) {
    double work = 0;
    for (int32_t t = 0; t < steps; ++t) work += stepWork[t];
    waiting.clear();
    for (int32_t i = 0; i < n; ++i) {
      const double* f = pending.data() + static_cast<size_t>(i) * kBlock;
      if (std::any_of(f, f + steps, [](double x) { return x != 0.0; })) waiting.push_back(i);
    }
    detail::SplitRange(static_cast<int32_t>(waiting.size()), work, [&](int32_t begin, int32_t end) {
      for (int32_t q = begin; q < end; ++q) failed[waiting[q]] = applyPending(waiting[q], steps) ? 0 : 1;
    });
    for (int32_t i : waiting) {
      if (failed[i]) Overflow();
    }
  };

  for (int32_t k0 = 0; k0 < n; k0 += kBlock) {
    const int32_t k1 = std::min(n, k0 + kBlock);
    for (int32_t k = k0; k < k1; ++k) {
      const int32_t t = k - k0;
      if (std::fabs(w(k, k)) < PIVOT_EPSILON) {
        const int32_t found = detail::ReplacementRow(w, k);
        if (found < 0) {
          flush(t);  // the result as the steps before this one left it
          console.WriteLine("INVERSA MATRICE - Pivot zero ! Matrice singulara !");
          errorFlag = 1;
          return;
        }
        std::swap_ranges(w.Row(k) + k, w.Row(k) + n, w.Row(found) + k);
        std::swap_ranges(r.Row(k), r.Row(k) + n, r.Row(found));
        std::swap(state[k], state[found]);
        double* pk = pending.data() + static_cast<size_t>(k) * kBlock;
        std::swap_ranges(pk, pk + t, pending.data() + static_cast<size_t>(found) * kBlock);
      }
      if (!applyPending(k, t)) Overflow();

      const double pivot = w(k, k);
      const double* wk = w.Row(k);
      const double* rk = r.Row(k);
      const Span ws{std::max(state[k].w.lo, k1), state[k].w.hi};
      const Span rs = state[k].r;
      double* keptW = savedW.data() + static_cast<size_t>(t) * nn;
      double* keptR = savedR.data() + static_cast<size_t>(t) * nn;
      if (savedWSpan[t].lo < savedWSpan[t].hi) std::fill(keptW + savedWSpan[t].lo, keptW + savedWSpan[t].hi, 0.0);
      if (savedRSpan[t].lo < savedRSpan[t].hi) std::fill(keptR + savedRSpan[t].lo, keptR + savedRSpan[t].hi, 0.0);
      savedWSpan[t] = ws.lo < ws.hi ? ws : Span{n, 0};
      savedRSpan[t] = rs;
      if (ws.lo < ws.hi) std::copy(wk + ws.lo, wk + ws.hi, keptW + ws.lo);
      std::copy(rk + rs.lo, rk + rs.hi, keptR + rs.lo);

      // The panel columns right of the pivot are updated at once.
      const int32_t pLo = std::max(state[k].w.lo, k + 1);
      const int32_t pHi = std::min(state[k].w.hi, k1);
      int64_t active = 0;
      for (int32_t i = 0; i < n; ++i) {
        if (i == k) continue;
        double* wi = w.Row(i);
        const double wik = wi[k];
        if (wik == 0.0) continue;
        const double f = wik / pivot;
        if (!std::isfinite(f)) Overflow();
        if (f == 0.0) continue;  // an underflow to zero
        pending[static_cast<size_t>(i) * kBlock + t] = f;
        ++active;
        for (int32_t j = pLo; j < pHi; ++j) {
          wi[j] = wi[j] - f * wk[j];
          if (!std::isfinite(wi[j])) Overflow();
        }
        state[i].w.Add(pLo, pHi);
      }
      stepWork[t] = static_cast<double>(active) * (std::max(0, savedWSpan[t].hi - savedWSpan[t].lo) + (rs.hi - rs.lo));
    }
    flush(k1 - k0);
  }

  // Every element is divided, zeros included: +0.0 / -d is -0.0.
  detail::SplitRange(n, static_cast<double>(n) * n, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const double d = w(i, i);
      double* __restrict ri = r.Row(i);
      for (int32_t j = 0; j < n; ++j) ri[j] = ri[j] / d;
    }
  });
  if (!detail::AllFinite(r.data.data(), static_cast<std::ptrdiff_t>(r.data.size()))) Overflow();
}

}  // namespace geo
