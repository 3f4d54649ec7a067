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

struct RowState {
  Span w;  // of the work copy
  Span r;  // of the result
};

}  // namespace

// Gauss-Jordan with the plain loops' operations on every element that can
// change. Skipped are the updates x - f * y where f or y is zero: the term is
// then +-0.0 and leaves x as it is unless x is -0.0. The result never holds a
// -0.0 before the final division (x - y is -0.0 only for x = -0.0, and it
// starts as the identity), so its elements are exact. In the work copy only
// the sign of a zero may differ, and that never reaches the result: the work
// copy is only read for its non-zero values (factors, pivots, the pivot
// search, the final divisors) and a zero factor changes no result element.
// Each row tracks the span of its possibly non-zero elements, so an update
// runs over the pivot row's span only. Rows are updated on two threads when a
// step has enough work.
void MatrixInverse(const Matrice& a, Matrice& r, Console& console, int32_t& errorFlag) {
  if (a.rows != a.cols) {
    console.WriteLine("INVERSA MATRICE - Matrice nepatratica (nu pot calcula inversa) !");
    console.EndProgram(0);
    std::abort();  // not reached
  }
  const int32_t n = a.rows;
  Matrice w = a;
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

  // Small matrices never reach the work that pays for a second thread.
  detail::HelperThread helper(n >= 200);
  std::vector<int32_t> active;
  active.reserve(static_cast<size_t>(n));
  std::vector<double> factor(static_cast<size_t>(n));
  std::vector<char> failed(static_cast<size_t>(n), 0);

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
      std::swap_ranges(w.Row(k) + k, w.Row(k) + n, w.Row(found) + k);
      std::swap_ranges(r.Row(k), r.Row(k) + n, r.Row(found));
      std::swap(state[k], state[found]);
    }
    const double pivot = w(k, k);
    const double* wk = w.Row(k);
    const double* rk = r.Row(k);
    const int32_t wLo = std::max(state[k].w.lo, k + 1);
    const int32_t wHi = state[k].w.hi;
    const int32_t rLo = state[k].r.lo;
    const int32_t rHi = state[k].r.hi;

    active.clear();
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double wik = w(i, k);
      if (wik == 0.0) continue;
      const double f = wik / pivot;
      if (!std::isfinite(f)) Overflow();
      if (f == 0.0) continue;  // an underflow to zero
      factor[i] = f;
      active.push_back(i);
    }
    if (active.empty()) continue;

    auto update = [&](size_t first, size_t last) {
      for (size_t t = first; t < last; ++t) {
        const int32_t i = active[t];
        const double f = factor[i];
        double* __restrict wi = w.Row(i);
        double* __restrict ri = r.Row(i);
        for (int32_t j = wLo; j < wHi; ++j) wi[j] = wi[j] - f * wk[j];
        for (int32_t j = rLo; j < rHi; ++j) ri[j] = ri[j] - f * rk[j];
        const bool ok = (wLo >= wHi || detail::AllFinite(wi + wLo, wHi - wLo)) &&
                        detail::AllFinite(ri + rLo, rHi - rLo);
        state[i].w.Add(wLo, wHi);
        state[i].r.Add(rLo, rHi);
        failed[i] = ok ? 0 : 1;
      }
    };
    const double work = static_cast<double>(active.size()) * (std::max(0, wHi - wLo) + (rHi - rLo));
    if (helper.Available() && work >= detail::kParallelWork && active.size() >= 2) {
      const size_t mid = active.size() / 2;
      auto second = [&] { update(mid, active.size()); };
      auto first = [&] { update(0, mid); };
      helper.Run(second, first);
    } else {
      update(0, active.size());
    }
    for (int32_t i : active) {
      if (failed[i]) Overflow();
    }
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
