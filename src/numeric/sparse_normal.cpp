#include "numeric/sparse_normal.h"

#include <cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo {

namespace {

using Index = SuiteSparse_long;

// A pivot of the factor that is not above this fraction of its diagonal
// element of N counts as zero: the unknown would be known no better than
// 1e5 times worse than its own equations make it, and the pivots a singular
// matrix leaves after rounding stay some orders of magnitude below.
constexpr double kPivotRatio = 1e-10;

// The upper triangle of N = A^T P A by columns, the diagonal always stored,
// and b = A^T P l. Each element is summed over the equations in their order,
// as the dense product sums it.
struct NormalEquations {
  Index n = 0;
  std::vector<Index> start;  // n + 1 offsets into row/value
  std::vector<Index> row;    // increasing within a column
  std::vector<double> value;
  std::vector<double> diag;
  std::vector<double> b;
};

NormalEquations Assemble(const SparseRows& a, const std::vector<double>& p, const std::vector<double>& l) {
  const int32_t m = a.rows;
  const int32_t u = a.cols;
  // A by columns: the equations of each unknown, in increasing order.
  std::vector<Index> colStart(static_cast<size_t>(u) + 1, 0);
  for (int32_t r = 0; r < m; ++r) {
    for (size_t e = a.Begin(r); e < a.End(r); ++e) ++colStart[static_cast<size_t>(a.index[e]) + 1];
  }
  for (int32_t j = 0; j < u; ++j) colStart[j + 1] += colStart[j];
  std::vector<int32_t> eqRow(static_cast<size_t>(colStart[u]));
  std::vector<double> eqValue(static_cast<size_t>(colStart[u]));
  {
    std::vector<Index> next(colStart.begin(), colStart.end() - 1);
    for (int32_t r = 0; r < m; ++r) {
      for (size_t e = a.Begin(r); e < a.End(r); ++e) {
        const Index at = next[static_cast<size_t>(a.index[e])]++;
        eqRow[static_cast<size_t>(at)] = r;
        eqValue[static_cast<size_t>(at)] = a.value[e];
      }
    }
  }

  NormalEquations n;
  n.n = u;
  n.start.reserve(static_cast<size_t>(u) + 1);
  n.start.push_back(0);
  n.diag.assign(static_cast<size_t>(u), 0.0);
  n.b.assign(static_cast<size_t>(u), 0.0);
  std::vector<double> sum(static_cast<size_t>(u), 0.0);
  std::vector<int32_t> seen(static_cast<size_t>(u), -1);
  std::vector<int32_t> rows;
  for (int32_t j = 0; j < u; ++j) {
    rows.clear();
    double bj = 0.0;
    for (Index at = colStart[j]; at < colStart[j + 1]; ++at) {
      const int32_t r = eqRow[static_cast<size_t>(at)];
      const double arj = eqValue[static_cast<size_t>(at)];
      const double pr = p[static_cast<size_t>(r)];
      bj = bj + (arj * pr) * l[static_cast<size_t>(r)];
      for (size_t e = a.Begin(r); e < a.End(r); ++e) {
        const int32_t i = a.index[e];
        if (i > j) break;
        if (seen[static_cast<size_t>(i)] != j) {
          seen[static_cast<size_t>(i)] = j;
          sum[static_cast<size_t>(i)] = 0.0;
          rows.push_back(i);
        }
        sum[static_cast<size_t>(i)] = sum[static_cast<size_t>(i)] + (a.value[e] * pr) * arj;
      }
    }
    if (seen[static_cast<size_t>(j)] != j) {
      seen[static_cast<size_t>(j)] = j;
      sum[static_cast<size_t>(j)] = 0.0;
      rows.push_back(j);
    }
    std::sort(rows.begin(), rows.end());
    for (int32_t i : rows) {
      n.row.push_back(i);
      n.value.push_back(Checked(sum[static_cast<size_t>(i)]));
    }
    n.start.push_back(static_cast<Index>(n.row.size()));
    n.diag[static_cast<size_t>(j)] = sum[static_cast<size_t>(j)];
    n.b[static_cast<size_t>(j)] = Checked(bj);
  }
  return n;
}

// Adds the time since the last lap to a counter, when there are counters.
class Laps {
 public:
  explicit Laps(SparseNormalTimings* timings) : timings_(timings), last_(std::chrono::steady_clock::now()) {}
  void Lap(double SparseNormalTimings::*counter) {
    const auto now = std::chrono::steady_clock::now();
    if (timings_ != nullptr) timings_->*counter += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  SparseNormalTimings* timings_;
  std::chrono::steady_clock::time_point last_;
};

// A failed CHOLMOD call: out of memory, or a fault of ours.
void CheckStatus(const cholmod_common& c) {
  if (c.status == CHOLMOD_OUT_OF_MEMORY || c.status == CHOLMOD_TOO_LARGE) throw RunError(kOutOfMemory);
  if (c.status < 0) throw RunError(kRangeCheck);
}

// L D L^T = N(perm, perm) for the leading n x n block of N, simplicial, by
// CHOLMOD: a fill-reducing ordering, then the factor by columns (column j
// holds D(j) and then L(i, j) for the rows i > j of its pattern, increasing).
class Factor {
 public:
  Factor() {
    cholmod_l_start(&common_);
    common_.print = 0;
    common_.supernodal = CHOLMOD_SIMPLICIAL;
    common_.final_ll = 0;
    common_.grow2 = 0;  // no room for updates: the factor is used as it is
    // Minimum degree, and nested dissection, which on a network's mesh-like
    // graph leaves a third of the fill and a fifth of the work: the one with
    // the fewer operations is taken.
    common_.nmethods = 2;
    common_.method[0].ordering = CHOLMOD_AMD;
    common_.method[1].ordering = CHOLMOD_METIS;
  }
  ~Factor() {
    if (factor_ != nullptr) cholmod_l_free_factor(&factor_, &common_);
    cholmod_l_finish(&common_);
  }
  Factor(const Factor&) = delete;
  Factor& operator=(const Factor&) = delete;

  // Factors the block; -1 when it is positive definite, else the column of
  // N whose pivot is the first to fail, in the order of elimination.
  Index Compute(NormalEquations& n, Index size, Laps& laps) {
    size_ = size;
    if (size == 0) return -1;
    cholmod_sparse block{};
    block.nrow = block.ncol = static_cast<size_t>(size);
    block.nzmax = static_cast<size_t>(n.start[static_cast<size_t>(size)]);
    block.p = n.start.data();
    block.i = n.row.data();
    block.x = n.value.data();
    block.stype = 1;  // the upper triangle; its first columns hold the block
    block.itype = CHOLMOD_LONG;
    block.xtype = CHOLMOD_REAL;
    block.dtype = CHOLMOD_DOUBLE;
    block.sorted = 1;
    block.packed = 1;
    factor_ = cholmod_l_analyze(&block, &common_);
    CheckStatus(common_);
    laps.Lap(&SparseNormalTimings::ordering);
    cholmod_l_factorize(&block, factor_, &common_);
    CheckStatus(common_);
    cholmod_l_change_factor(CHOLMOD_REAL, 0, 0, 1, 1, factor_, &common_);
    CheckStatus(common_);
    laps.Lap(&SparseNormalTimings::factor);
    perm_ = static_cast<const Index*>(factor_->Perm);
    start_ = static_cast<const Index*>(factor_->p);
    count_ = static_cast<const Index*>(factor_->nz);
    row_ = static_cast<const Index*>(factor_->i);
    value_ = static_cast<const double*>(factor_->x);
    inverse_.assign(static_cast<size_t>(size), 0);
    for (Index k = 0; k < size; ++k) inverse_[static_cast<size_t>(perm_[k])] = k;
    // A failed pivot stops CHOLMOD at factor_->minor; the columns after it
    // are not formed.
    const Index formed = std::min(size, static_cast<Index>(factor_->minor));
    for (Index k = 0; k < formed; ++k) {
      const double pivot = value_[start_[k]];
      if (!(pivot > kPivotRatio * n.diag[static_cast<size_t>(perm_[k])])) return perm_[k];
    }
    return formed < size ? perm_[formed] : -1;
  }

  Index Size() const { return size_; }
  // Where L(i, j) is kept (i > j, both in the factor's order), or -1 when it
  // is outside the pattern; the diagonal position holds D(j).
  Index Position(Index i, Index j) const {
    if (i == j) return start_[j];
    const Index* first = row_ + start_[j] + 1;
    const Index* last = row_ + start_[j] + count_[j];
    const Index* at = std::lower_bound(first, last, i);
    return at != last && *at == i ? static_cast<Index>(at - row_) : -1;
  }
  Index Order(Index column) const { return inverse_[static_cast<size_t>(column)]; }
  size_t Room() const { return factor_ != nullptr ? factor_->nzmax : 0; }

  // x := N^-1 x for the block (x in the columns' numbering).
  void Solve(std::vector<double>& x) const {
    const size_t n = static_cast<size_t>(size_);
    std::vector<double> y(n);
    for (size_t k = 0; k < n; ++k) y[k] = x[static_cast<size_t>(perm_[k])];
    for (Index j = 0; j < size_; ++j) {
      const double yj = y[static_cast<size_t>(j)];
      for (Index q = start_[j] + 1; q < start_[j] + count_[j]; ++q) {
        y[static_cast<size_t>(row_[q])] = y[static_cast<size_t>(row_[q])] - value_[q] * yj;
      }
    }
    for (Index j = 0; j < size_; ++j) y[static_cast<size_t>(j)] = y[static_cast<size_t>(j)] / value_[start_[j]];
    for (Index j = size_ - 1; j >= 0; --j) {
      double yj = y[static_cast<size_t>(j)];
      for (Index q = start_[j] + 1; q < start_[j] + count_[j]; ++q) {
        yj = yj - value_[q] * y[static_cast<size_t>(row_[q])];
      }
      y[static_cast<size_t>(j)] = yj;
    }
    for (size_t k = 0; k < n; ++k) x[static_cast<size_t>(perm_[k])] = y[k];
  }

  // Z = N^-1 of the block at the positions of the factor's pattern (in the
  // factor's order), by the recursion from the last column to the first:
  //   Z(k, j) = -sum over i in S_j of Z(k, i) L(i, j)   for k in S_j,
  //   Z(j, j) = 1 / D(j) - sum over k in S_j of L(k, j) Z(k, j),
  // S_j the rows of column j below the diagonal. Every Z(k, i) it needs lies
  // in the pattern: the rows of S_j beyond i are in the pattern of column i.
  std::vector<double> SelectedInverse() const {
    std::vector<double> z(Room(), 0.0);
    // Per row k of the current column j: L(k, j), the sum of Z(k, j), and j
    // when k is in S_j; together, as they are used together.
    struct Slot {
      double below = 0.0;
      double sum = 0.0;
      Index column = -1;
    };
    std::vector<Slot> slot(static_cast<size_t>(size_));
    for (Index j = size_ - 1; j >= 0; --j) {
      const Index first = start_[j] + 1;
      const Index end = start_[j] + count_[j];
      for (Index q = first; q < end; ++q) slot[static_cast<size_t>(row_[q])] = Slot{value_[q], 0.0, j};
      const Index lastRow = end > first ? row_[end - 1] : -1;
      for (Index q = first; q < end; ++q) {
        const Index k = row_[q];
        const double lkj = value_[q];
        const Index kFirst = start_[k];
        const Index kEnd = start_[k] + count_[k];
        double sk = slot[static_cast<size_t>(k)].sum - z[static_cast<size_t>(kFirst)] * lkj;
        for (Index t = kFirst + 1; t < kEnd; ++t) {
          const Index i = row_[t];
          if (i > lastRow) break;
          Slot& si = slot[static_cast<size_t>(i)];
          if (si.column != j) continue;
          const double zik = z[static_cast<size_t>(t)];
          si.sum = si.sum - zik * lkj;
          sk = sk - zik * si.below;
        }
        slot[static_cast<size_t>(k)].sum = sk;
      }
      double diagonal = 0.0;
      for (Index q = first; q < end; ++q) {
        const Slot& sk = slot[static_cast<size_t>(row_[q])];
        z[static_cast<size_t>(q)] = sk.sum;
        diagonal = diagonal + sk.below * sk.sum;
      }
      z[static_cast<size_t>(start_[j])] = 1.0 / value_[start_[j]] - diagonal;
    }
    return z;
  }

 private:
  cholmod_common common_{};
  cholmod_factor* factor_ = nullptr;
  Index size_ = 0;
  const Index* perm_ = nullptr;
  const Index* start_ = nullptr;
  const Index* count_ = nullptr;
  const Index* row_ = nullptr;
  const double* value_ = nullptr;
  std::vector<Index> inverse_;
};

double Dot(const std::vector<double>& x, const std::vector<double>& y, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s = s + x[i] * y[i];
  return s;
}

// The null space of a free network's N and what the pseudo-inverse needs of
// it. With N_c the leading r x r block (positive definite) and N_g its
// inverse extended by zeros (a generalised inverse of N when N has rank r),
// N^+ = P N_g P with P = I - Q Q^T, Q an orthonormal basis of the null space.
// The basis comes from H = [-N_c^-1 N(0:r, r:u); I_d], orthonormalised: the
// products with Q do not suffer from the coordinates' size the way
// (H^T H)^-1 would.
class Datum {
 public:
  Datum(const NormalEquations& n, const Factor& factor, int32_t d) {
    const size_t u = static_cast<size_t>(n.n);
    const size_t r = static_cast<size_t>(factor.Size());
    q_.assign(static_cast<size_t>(d), std::vector<double>(u, 0.0));
    for (int32_t t = 0; t < d; ++t) {
      std::vector<double>& h = q_[static_cast<size_t>(t)];
      const size_t column = r + static_cast<size_t>(t);
      for (Index at = n.start[column]; at < n.start[column + 1]; ++at) {
        if (static_cast<size_t>(n.row[static_cast<size_t>(at)]) < r) {
          h[static_cast<size_t>(n.row[static_cast<size_t>(at)])] = -n.value[static_cast<size_t>(at)];
        }
      }
      factor.Solve(h);  // only its first r elements are read and written
      h[column] = 1.0;
    }
    // Gram-Schmidt twice: the second pass takes what rounding left of the
    // earlier directions.
    for (size_t t = 0; t < q_.size(); ++t) {
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t s = 0; s < t; ++s) {
          const double c = Dot(q_[s], q_[t], u);
          for (size_t i = 0; i < u; ++i) q_[t][i] = q_[t][i] - c * q_[s][i];
        }
      }
      const double norm = std::sqrt(Dot(q_[t], q_[t], u));
      for (double& x : q_[t]) x = x / norm;
    }
    w_ = q_;
    for (std::vector<double>& w : w_) {
      factor.Solve(w);
      std::fill(w.begin() + static_cast<std::ptrdiff_t>(r), w.end(), 0.0);
    }
    m_.assign(static_cast<size_t>(d) * static_cast<size_t>(d), 0.0);
    for (size_t s = 0; s < q_.size(); ++s) {
      for (size_t t = 0; t < q_.size(); ++t) m_[s * q_.size() + t] = Dot(q_[s], w_[t], r);
    }
  }

  // v := P v.
  void Project(std::vector<double>& v) const {
    for (const std::vector<double>& q : q_) {
      const double c = Dot(q, v, v.size());
      for (size_t i = 0; i < v.size(); ++i) v[i] = v[i] - c * q[i];
    }
  }

  // (P N_g P)(a, b) from g = N_g(a, b):
  // g - q_a^T W_b - W_a^T q_b + q_a^T (Q^T W) q_b, with W = N_g Q.
  double Entry(double g, size_t a, size_t b) const {
    const size_t d = q_.size();
    double e = g;
    for (size_t s = 0; s < d; ++s) e = e - q_[s][a] * w_[s][b];
    for (size_t s = 0; s < d; ++s) e = e - w_[s][a] * q_[s][b];
    for (size_t s = 0; s < d; ++s) {
      double row = 0.0;
      for (size_t t = 0; t < d; ++t) row = row + m_[s * d + t] * q_[t][b];
      e = e + q_[s][a] * row;
    }
    return e;
  }

 private:
  std::vector<std::vector<double>> q_;  // the basis, d columns of u
  std::vector<std::vector<double>> w_;  // N_g Q, d columns of u (0 beyond r)
  std::vector<double> m_;               // Q^T N_g Q, d x d by rows
};

// The wanted entries of N_g = [N_c^-1 0; 0 0]: from the selected inverse where
// the factor's pattern holds them, otherwise from a solve for each column
// concerned.
std::vector<double> GeneralisedInverseEntries(const Factor& factor,
                                              const std::vector<std::pair<int32_t, int32_t>>& wanted) {
  std::vector<double> g(wanted.size(), 0.0);
  const Index r = factor.Size();
  if (r == 0 || wanted.empty()) return g;
  const std::vector<double> z = factor.SelectedInverse();
  std::vector<std::pair<int32_t, size_t>> outside;  // (column, entry)
  for (size_t e = 0; e < wanted.size(); ++e) {
    const auto [a, b] = wanted[e];
    if (a >= r || b >= r) continue;
    const Index ka = factor.Order(a);
    const Index kb = factor.Order(b);
    const Index at = factor.Position(std::max(ka, kb), std::min(ka, kb));
    if (at >= 0) {
      g[e] = z[static_cast<size_t>(at)];
    } else {
      outside.emplace_back(b, e);
    }
  }
  std::sort(outside.begin(), outside.end());
  std::vector<double> column;
  for (size_t k = 0; k < outside.size(); ++k) {
    const int32_t b = outside[k].first;
    if (k == 0 || outside[k - 1].first != b) {
      column.assign(static_cast<size_t>(r), 0.0);
      column[static_cast<size_t>(b)] = 1.0;
      factor.Solve(column);
    }
    g[outside[k].second] = column[static_cast<size_t>(wanted[outside[k].second].first)];
  }
  return g;
}

}  // namespace

SparseNormalSolution SolveSparseNormal(const SparseRows& a, const std::vector<double>& p, const std::vector<double>& l,
                                       int32_t datumDefect, const std::vector<std::pair<int32_t, int32_t>>& wanted,
                                       SparseNormalTimings* timings) {
  const int32_t m = a.rows;
  const int32_t u = a.cols;
  if (m < 0 || u < 0 || datumDefect < 0 || a.start.size() != static_cast<size_t>(m) + 1 ||
      p.size() != static_cast<size_t>(m) || l.size() != static_cast<size_t>(m)) {
    throw RunError(kRangeCheck);
  }
  if (a.start.front() != 0 || a.start.back() > a.index.size() || a.index.size() != a.value.size()) {
    throw RunError(kRangeCheck);
  }
  // The assembly takes each row's columns as increasing and kept.
  for (int32_t r = 0; r < m; ++r) {
    if (a.End(r) < a.Begin(r)) throw RunError(kRangeCheck);
    int32_t last = -1;
    for (size_t e = a.Begin(r); e < a.End(r); ++e) {
      if (a.index[e] <= last || a.index[e] >= u) throw RunError(kRangeCheck);
      last = a.index[e];
    }
  }
  for (const auto& [i, j] : wanted) {
    if (i < 0 || i >= u || j < 0 || j >= u) throw RunError(kRangeCheck);
  }
  SparseNormalSolution solution;
  const int32_t r = u - datumDefect;
  if (r < 0) return solution;

  Laps laps(timings);
  NormalEquations n = Assemble(a, p, l);
  laps.Lap(&SparseNormalTimings::assembly);
  Factor factor;
  const Index failed = factor.Compute(n, r, laps);
  if (timings != nullptr) timings->factorEntries = factor.Room();
  if (failed >= 0) {
    solution.singularColumn = static_cast<int32_t>(failed);
    return solution;
  }

  // x = -N^+ b = -P N_g b, b being in the range of N; in the regular
  // solution P = I and N_g = N^-1.
  const Datum datum(n, factor, datumDefect);
  std::vector<double> x = std::move(n.b);
  n = NormalEquations();  // the factor has what it needs of N
  factor.Solve(x);
  std::fill(x.begin() + r, x.end(), 0.0);
  datum.Project(x);
  for (double& e : x) e = Checked(-e);

  laps.Lap(&SparseNormalTimings::rest);
  std::vector<double> cofactor = GeneralisedInverseEntries(factor, wanted);
  for (size_t e = 0; e < wanted.size(); ++e) {
    cofactor[e] =
        Checked(datum.Entry(cofactor[e], static_cast<size_t>(wanted[e].first), static_cast<size_t>(wanted[e].second)));
  }

  laps.Lap(&SparseNormalTimings::inverse);
  solution.solved = true;
  solution.x = std::move(x);
  solution.cofactor = std::move(cofactor);
  return solution;
}

}  // namespace geo
