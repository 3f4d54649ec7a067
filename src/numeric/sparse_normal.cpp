#include "numeric/sparse_normal.h"

#include <cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>

#include "textfile/checked.h"
#include "textfile/large_pages.h"
#include "textfile/errors.h"

// The dense kernels of the selected inverse, from the BLAS and LAPACK that
// CHOLMOD's supernodal factor uses too.
extern "C" {
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info);
}

namespace geo {

namespace {

// CHOLMOD's large blocks (the factor) ask for large pages as the program's
// own do.
void* CholmodMalloc(size_t bytes) {
  void* block = std::malloc(bytes);
  AdviseNewBlock(block, bytes);
  return block;
}
void* CholmodCalloc(size_t count, size_t size) {
  void* block = std::calloc(count, size);
  AdviseNewBlock(block, count * size);
  return block;
}
void* CholmodRealloc(void* block, size_t bytes) {
  void* moved = std::realloc(block, bytes);
  AdviseNewBlock(moved, bytes);
  return moved;
}

void StartCholmod(cholmod_common& common) {
  static std::once_flag allocators;
  std::call_once(allocators, [] {
    SuiteSparse_config.malloc_func = CholmodMalloc;
    SuiteSparse_config.calloc_func = CholmodCalloc;
    SuiteSparse_config.realloc_func = CholmodRealloc;
  });
  cholmod_l_start(&common);
}

using Index = SuiteSparse_long;

// A pivot that is not above this fraction of its diagonal element of N
// counts as zero: the unknown would be known no better than 1e5 times worse
// than its own equations make it, and the pivots a singular matrix leaves
// after rounding stay some orders of magnitude below.
constexpr double kPivotRatio = 1e-10;

// An element of a null vector smaller than this share of its largest moves
// nothing: rounding.
constexpr double kMoves = 1e-6;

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

// A by columns: the equations of each unknown, in increasing order, and
// with `values` their coefficients.
struct ColumnsOfA {
  std::vector<Index> start;
  std::vector<int32_t> row;
  std::vector<double> value;
};

ColumnsOfA ByColumns(const SparseRows& a, bool values) {
  const int32_t u = a.cols;
  ColumnsOfA c;
  c.start.assign(static_cast<size_t>(u) + 1, 0);
  for (int32_t r = 0; r < a.rows; ++r) {
    for (size_t e = a.Begin(r); e < a.End(r); ++e) ++c.start[static_cast<size_t>(a.index[e]) + 1];
  }
  for (int32_t j = 0; j < u; ++j) c.start[static_cast<size_t>(j) + 1] += c.start[static_cast<size_t>(j)];
  c.row.resize(static_cast<size_t>(c.start.back()));
  if (values) c.value.resize(c.row.size());
  std::vector<Index> next(c.start.begin(), c.start.end() - 1);
  for (int32_t r = 0; r < a.rows; ++r) {
    for (size_t e = a.Begin(r); e < a.End(r); ++e) {
      const auto at = static_cast<size_t>(next[static_cast<size_t>(a.index[e])]++);
      c.row[at] = r;
      if (values) c.value[at] = a.value[e];
    }
  }
  return c;
}

NormalEquations Assemble(const SparseRows& a, const std::vector<double>& p, const std::vector<double>* l) {
  const int32_t u = a.cols;
  const ColumnsOfA columns = ByColumns(a, true);
  const std::vector<Index>& colStart = columns.start;
  const std::vector<int32_t>& eqRow = columns.row;
  const std::vector<double>& eqValue = columns.value;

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
      if (l != nullptr) bj = bj + (arj * pr) * (*l)[static_cast<size_t>(r)];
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

// Column t of N, every row (both triangles).
std::vector<double> ColumnOf(const NormalEquations& n, Index t) {
  std::vector<double> c(static_cast<size_t>(n.n), 0.0);
  for (Index j = 0; j < n.n; ++j) {
    for (Index at = n.start[static_cast<size_t>(j)]; at < n.start[static_cast<size_t>(j) + 1]; ++at) {
      const Index i = n.row[static_cast<size_t>(at)];
      if (j == t) c[static_cast<size_t>(i)] = n.value[static_cast<size_t>(at)];
      if (i == t) c[static_cast<size_t>(j)] = n.value[static_cast<size_t>(at)];
    }
  }
  return c;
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
void ThrowOnStatus(int status) {
  if (status == CHOLMOD_OUT_OF_MEMORY || status == CHOLMOD_TOO_LARGE) throw RunError(kOutOfMemory);
  if (status < 0) throw RunError(kRangeCheck);
}

void CheckStatus(const cholmod_common& c) { ThrowOnStatus(c.status); }

// A view of an upper triangle stored by columns: a pattern without values.
cholmod_sparse UpperTriangleView(Index n, std::vector<Index>& start, std::vector<Index>& row,
                                 std::vector<double>* value) {
  cholmod_sparse m{};
  m.nrow = m.ncol = static_cast<size_t>(n);
  m.nzmax = row.size();
  m.p = start.data();
  m.i = row.data();
  m.x = value != nullptr ? value->data() : nullptr;
  m.stype = 1;
  m.itype = CHOLMOD_LONG;
  m.xtype = value != nullptr ? CHOLMOD_REAL : CHOLMOD_PATTERN;
  m.dtype = CHOLMOD_DOUBLE;
  m.sorted = 1;
  m.packed = 1;
  return m;
}

// The principal block of N without some columns (the datum), upper triangle
// by columns in its own numbering.
struct Block {
  Index n = 0;
  std::vector<Index> start{0};
  std::vector<Index> row;
  std::vector<double> value;
  std::vector<Index> column;  // block column -> column of N
  std::vector<Index> local;   // column of N -> block column, -1 when left out

  cholmod_sparse View() { return UpperTriangleView(n, start, row, &value); }
};

Block PrincipalBlock(const NormalEquations& n, const std::vector<int32_t>& leftOut) {
  Block b;
  b.local.assign(static_cast<size_t>(n.n), 0);
  for (int32_t t : leftOut) b.local[static_cast<size_t>(t)] = -1;
  for (Index j = 0; j < n.n; ++j) {
    if (b.local[static_cast<size_t>(j)] < 0) continue;
    b.local[static_cast<size_t>(j)] = b.n++;
    b.column.push_back(j);
  }
  b.start.reserve(static_cast<size_t>(b.n) + 1);
  for (Index j : b.column) {
    for (Index at = n.start[static_cast<size_t>(j)]; at < n.start[static_cast<size_t>(j) + 1]; ++at) {
      const Index i = b.local[static_cast<size_t>(n.row[static_cast<size_t>(at)])];
      if (i < 0) continue;
      b.row.push_back(i);
      b.value.push_back(n.value[static_cast<size_t>(at)]);
    }
    b.start.push_back(static_cast<Index>(b.row.size()));
  }
  return b;
}

// A fill-reducing ordering of a block (METIS' nested dissection), block
// columns in the order of elimination.
std::vector<Index> FillReducingOrder(Block& block) {
  std::vector<Index> order(static_cast<size_t>(block.n));
  if (block.n == 0) return order;
  cholmod_common c{};
  StartCholmod(c);
  c.print = 0;
  c.supernodal = CHOLMOD_SIMPLICIAL;
  c.nmethods = 1;
  c.method[0].ordering = CHOLMOD_METIS;
  cholmod_sparse m = block.View();
  cholmod_factor* f = cholmod_l_analyze(&m, &c);
  const int status = c.status;
  if (f != nullptr) {
    const Index* perm = static_cast<const Index*>(f->Perm);
    std::copy(perm, perm + block.n, order.begin());
    cholmod_l_free_factor(&f, &c);
  }
  cholmod_l_finish(&c);
  ThrowOnStatus(status);
  return order;
}

// An order of elimination of A's columns: METIS' nested dissection of the
// graph of groups of columns (a point's unknowns: its coordinates and its
// setups' orientations, which share their equations; two groups are joined
// when an equation holds both), each group's columns kept together in
// increasing order; a column of no group (-1) is a group of its own. The
// graph of points has a ninth of the unknowns' edges, and METIS orders it in
// a third of the time for a factor some 8 % larger.
std::vector<Index> GroupedOrder(const SparseRows& a, const std::vector<int32_t>& groupOf) {
  const Index columns = a.cols;
  std::vector<Index> node(static_cast<size_t>(columns));
  Index nodes = 0;
  {
    std::vector<Index> nodeOfGroup;
    for (Index j = 0; j < columns; ++j) {
      const int32_t g = groupOf[static_cast<size_t>(j)];
      if (g < 0) {
        node[static_cast<size_t>(j)] = nodes++;
        continue;
      }
      if (static_cast<size_t>(g) >= nodeOfGroup.size()) nodeOfGroup.resize(static_cast<size_t>(g) + 1, -1);
      Index& at = nodeOfGroup[static_cast<size_t>(g)];
      if (at < 0) at = nodes++;
      node[static_cast<size_t>(j)] = at;
    }
  }
  // The graph's upper triangle by columns: each edge (two nodes in one
  // equation) once, at its larger node.
  const auto forEachEdge = [&](auto&& take) {
    for (int32_t r = 0; r < a.rows; ++r) {
      for (size_t e = a.Begin(r); e < a.End(r); ++e) {
        const Index x = node[static_cast<size_t>(a.index[e])];
        for (size_t f = e + 1; f < a.End(r); ++f) {
          const Index y = node[static_cast<size_t>(a.index[f])];
          if (x != y) take(std::max(x, y), std::min(x, y));
        }
      }
    }
  };
  std::vector<Index> start(static_cast<size_t>(nodes) + 1, 0);
  forEachEdge([&](Index larger, Index) { ++start[static_cast<size_t>(larger) + 1]; });
  for (Index v = 0; v < nodes; ++v) start[static_cast<size_t>(v) + 1] += start[static_cast<size_t>(v)];
  std::vector<Index> row(static_cast<size_t>(start.back()));
  {
    std::vector<Index> next(start.begin(), start.end() - 1);
    forEachEdge([&](Index larger, Index smaller) { row[static_cast<size_t>(next[static_cast<size_t>(larger)]++)] = smaller; });
  }
  Index kept = 0;
  for (Index v = 0; v < nodes; ++v) {
    const auto first = row.begin() + start[static_cast<size_t>(v)];
    const auto last = row.begin() + start[static_cast<size_t>(v) + 1];
    std::sort(first, last);
    const auto end = std::unique(first, last);
    start[static_cast<size_t>(v)] = kept;
    kept = static_cast<Index>(std::copy(first, end, row.begin() + kept) - row.begin());
  }
  start[static_cast<size_t>(nodes)] = kept;
  row.resize(static_cast<size_t>(kept));
  cholmod_sparse graph = UpperTriangleView(nodes, start, row, nullptr);
  std::vector<Index> nodeOrder(static_cast<size_t>(nodes));
  cholmod_common c{};
  StartCholmod(c);
  c.print = 0;
  cholmod_l_metis(&graph, nullptr, 0, 0, nodeOrder.data(), &c);
  const int status = c.status;
  cholmod_l_finish(&c);
  ThrowOnStatus(status);
  // Each node's columns, in the nodes' order.
  std::vector<Index> first(static_cast<size_t>(nodes) + 1, 0);
  for (Index j = 0; j < columns; ++j) ++first[static_cast<size_t>(node[static_cast<size_t>(j)]) + 1];
  for (Index v = 0; v < nodes; ++v) first[static_cast<size_t>(v) + 1] += first[static_cast<size_t>(v)];
  std::vector<Index> byNode(static_cast<size_t>(columns));
  {
    std::vector<Index> next(first.begin(), first.end() - 1);
    for (Index j = 0; j < columns; ++j) byNode[static_cast<size_t>(next[static_cast<size_t>(node[static_cast<size_t>(j)])]++)] = j;
  }
  std::vector<Index> order;
  order.reserve(static_cast<size_t>(columns));
  for (Index v : nodeOrder) {
    for (Index at = first[static_cast<size_t>(v)]; at < first[static_cast<size_t>(v) + 1]; ++at) {
      order.push_back(byNode[static_cast<size_t>(at)]);
    }
  }
  return order;
}

// L L^T = B(perm, perm) by CHOLMOD's supernodal factor in METIS' ordering:
// the supernodes' dense blocks go through the BLAS.
class SupernodalFactor {
 public:
  SupernodalFactor() {
    StartCholmod(common_);
    common_.print = 0;
    common_.supernodal = CHOLMOD_SUPERNODAL;
    // Nested dissection: on a network's mesh-like graph it leaves a third
    // of the fill of minimum degree and a third of the work.
    common_.nmethods = 1;
    common_.method[0].ordering = CHOLMOD_METIS;
  }
  ~SupernodalFactor() {
    if (factor_ != nullptr) cholmod_l_free_factor(&factor_, &common_);
    cholmod_l_finish(&common_);
  }
  SupernodalFactor(const SupernodalFactor&) = delete;
  SupernodalFactor& operator=(const SupernodalFactor&) = delete;

  // The factor's pattern for a matrix of this pattern (upper triangle) in
  // this order, ahead of Compute on a block of the same pattern.
  void Analyse(cholmod_sparse& pattern, std::vector<Index>& order) {
    common_.method[0].ordering = CHOLMOD_GIVEN;
    factor_ = cholmod_l_analyze_p(&pattern, order.data(), nullptr, 0, &common_);
    CheckStatus(common_);
  }

  // Factors the block; -1 when every pivot is clear of zero (above
  // kPivotRatio of its diagonal element, which `diag` holds by block
  // column), else the block column of the first pivot that is not.
  // columnOrder: when not null, the order of elimination of N's columns
  // (those of the block are taken in it), else METIS orders the block;
  // neither when Analyse came first.
  Index Compute(Block& block, const std::vector<double>& diag, const std::vector<Index>* columnOrder, Laps& laps) {
    size_ = block.n;
    if (size_ == 0) return -1;
    cholmod_sparse m = block.View();
    if (factor_ == nullptr && columnOrder == nullptr) {
      factor_ = cholmod_l_analyze(&m, &common_);
      CheckStatus(common_);
    } else if (factor_ == nullptr) {
      std::vector<Index> order;
      order.reserve(static_cast<size_t>(block.n));
      for (Index k : *columnOrder) {
        if (block.local[static_cast<size_t>(k)] >= 0) order.push_back(block.local[static_cast<size_t>(k)]);
      }
      Analyse(m, order);
    }
    laps.Lap(&SparseNormalTimings::ordering);
    cholmod_l_factorize(&m, factor_, &common_);
    CheckStatus(common_);
    laps.Lap(&SparseNormalTimings::factor);
    if (factor_->is_super == 0) throw RunError(kRangeCheck);
    nsuper_ = static_cast<Index>(factor_->nsuper);
    super_ = static_cast<const Index*>(factor_->super);
    pi_ = static_cast<const Index*>(factor_->pi);
    px_ = static_cast<const Index*>(factor_->px);
    s_ = static_cast<const Index*>(factor_->s);
    x_ = static_cast<const double*>(factor_->x);
    perm_ = static_cast<const Index*>(factor_->Perm);
    superOf_.assign(static_cast<size_t>(size_), 0);
    for (Index s = 0; s < nsuper_; ++s) {
      for (Index j = super_[s]; j < super_[s + 1]; ++j) superOf_[static_cast<size_t>(j)] = s;
    }
    inverse_.assign(static_cast<size_t>(size_), 0);
    for (Index k = 0; k < size_; ++k) inverse_[static_cast<size_t>(perm_[k])] = k;
    // A failed pivot stops CHOLMOD at factor_->minor; the columns after it
    // are not formed.
    const Index formed = std::min(size_, static_cast<Index>(factor_->minor));
    for (Index k = 0; k < formed; ++k) {
      const double l = Diagonal(k);
      if (!(l * l > kPivotRatio * diag[static_cast<size_t>(perm_[k])])) return perm_[k];
    }
    return formed < size_ ? perm_[formed] : -1;
  }

  Index Size() const { return size_; }
  size_t Room() const { return factor_ != nullptr ? factor_->xsize : 0; }

  // x := B^-1 x (x in the block's numbering).
  void Solve(double* x) const {
    if (size_ == 0) return;
    cholmod_common& c = const_cast<cholmod_common&>(common_);
    cholmod_dense* b = cholmod_l_allocate_dense(static_cast<size_t>(size_), 1, static_cast<size_t>(size_),
                                                CHOLMOD_REAL, &c);
    CheckStatus(c);
    std::copy(x, x + size_, static_cast<double*>(b->x));
    cholmod_dense* solved = cholmod_l_solve(CHOLMOD_A, factor_, b, &c);
    cholmod_l_free_dense(&b, &c);
    CheckStatus(c);
    const double* y = static_cast<const double*>(solved->x);
    std::copy(y, y + size_, x);
    cholmod_l_free_dense(&solved, &c);
  }

  // Z = B^-1 on the factor's pattern, in the factor's layout, by the
  // recursion from the last supernode to the first: with J a supernode's
  // columns, R the rows below them and U = L(R, J) L(J, J)^-1,
  //   Z(R, J) = -Z(R, R) U,
  //   Z(J, J) = (L(J, J) L(J, J)^T)^-1 - U^T Z(R, J).
  // Z(R, R) lies in the pattern of the supernodes after J (the rows of R
  // beyond a column of R are in that column's pattern), already formed.
  std::vector<double> SelectedInverse() const {
    std::vector<double> z(Room(), 0.0);
    std::vector<Index> rowAt(static_cast<size_t>(size_), 0);
    std::vector<double> t, u, zrr, zrj;
    const double one = 1.0, minusOne = -1.0, zero = 0.0;
    for (Index s = nsuper_ - 1; s >= 0; --s) {
      const Index first = super_[s];
      const int k = static_cast<int>(super_[s + 1] - first);
      const int nr = static_cast<int>(pi_[s + 1] - pi_[s]);
      const int r = nr - k;
      const Index* rows = s_ + pi_[s];
      const double* l = x_ + px_[s];
      double* zs = z.data() + px_[s];
      // (L(J, J) L(J, J)^T)^-1, its lower triangle.
      t.assign(static_cast<size_t>(k) * k, 0.0);
      for (int j = 0; j < k; ++j) {
        for (int i = j; i < k; ++i) t[static_cast<size_t>(i + j * k)] = l[i + static_cast<size_t>(j) * nr];
      }
      int info = 0;
      dpotri_("L", &k, t.data(), &k, &info);
      if (info != 0) throw RunError(kInvalidFloatOp);
      if (r > 0) {
        u.resize(static_cast<size_t>(r) * k);
        for (int j = 0; j < k; ++j) {
          for (int i = 0; i < r; ++i) u[static_cast<size_t>(i + j * r)] = l[k + i + static_cast<size_t>(j) * nr];
        }
        dtrsm_("R", "L", "N", "N", &r, &k, &one, l, &nr, u.data(), &r);
        // Z(R, R), its lower triangle, gathered column by column from the
        // supernodes that hold the columns of R.
        zrr.resize(static_cast<size_t>(r) * r);
        const Index* below = rows + k;
        for (int b = 0; b < r;) {
          const Index owner = superOf_[static_cast<size_t>(below[b])];
          const Index ownerFirst = super_[owner];
          const Index ownerRows = pi_[owner + 1] - pi_[owner];
          const Index* ownerRow = s_ + pi_[owner];
          for (Index q = 0; q < ownerRows; ++q) rowAt[static_cast<size_t>(ownerRow[q])] = q;
          const double* zOwner = z.data() + px_[owner];
          for (; b < r && below[b] < super_[owner + 1]; ++b) {
            const double* zc = zOwner + (below[b] - ownerFirst) * ownerRows;
            double* out = zrr.data() + static_cast<size_t>(b) * r;
            for (int a = b; a < r; ++a) out[a] = zc[rowAt[static_cast<size_t>(below[a])]];
          }
        }
        zrj.resize(static_cast<size_t>(r) * k);
        dsymm_("L", "L", &r, &k, &minusOne, zrr.data(), &r, u.data(), &r, &zero, zrj.data(), &r);
        dgemm_("T", "N", &k, &k, &r, &minusOne, u.data(), &r, zrj.data(), &r, &one, t.data(), &k);
        for (int j = 0; j < k; ++j) {
          for (int i = 0; i < r; ++i) zs[k + i + static_cast<size_t>(j) * nr] = zrj[static_cast<size_t>(i + j * r)];
        }
      }
      for (int j = 0; j < k; ++j) {
        for (int i = j; i < k; ++i) zs[i + static_cast<size_t>(j) * nr] = t[static_cast<size_t>(i + j * k)];
      }
    }
    return z;
  }

  // Where Z(a, b) of two block columns is kept in SelectedInverse's result,
  // or -1 outside the factor's pattern.
  Index Position(Index a, Index b) const {
    const Index ka = inverse_[static_cast<size_t>(a)];
    const Index kb = inverse_[static_cast<size_t>(b)];
    const Index col = std::min(ka, kb);
    const Index row = std::max(ka, kb);
    const Index s = superOf_[static_cast<size_t>(col)];
    const Index nr = pi_[s + 1] - pi_[s];
    const Index* first = s_ + pi_[s] + (col - super_[s]);
    const Index* last = s_ + pi_[s + 1];
    const Index* at = std::lower_bound(first, last, row);
    if (at == last || *at != row) return -1;
    return px_[s] + (col - super_[s]) * nr + (at - (s_ + pi_[s]));
  }

 private:
  double Diagonal(Index k) const {
    const Index s = superOf_[static_cast<size_t>(k)];
    const Index nr = pi_[s + 1] - pi_[s];
    return x_[px_[s] + (k - super_[s]) * nr + (k - super_[s])];
  }

  cholmod_common common_{};
  cholmod_factor* factor_ = nullptr;
  Index size_ = 0;
  Index nsuper_ = 0;
  const Index* super_ = nullptr;
  const Index* pi_ = nullptr;
  const Index* px_ = nullptr;
  const Index* s_ = nullptr;
  const double* x_ = nullptr;
  const Index* perm_ = nullptr;
  std::vector<Index> superOf_;  // factor column -> its supernode
  std::vector<Index> inverse_;  // block column -> factor column
};

// N with both triangles by columns, without the diagonal.
struct Symmetric {
  std::vector<size_t> start;
  std::vector<int32_t> row;
  std::vector<double> value;
};

Symmetric BothTriangles(const NormalEquations& n) {
  Symmetric s;
  const size_t u = static_cast<size_t>(n.n);
  std::vector<size_t> count(u + 1, 0);
  for (Index j = 0; j < n.n; ++j) {
    for (Index at = n.start[static_cast<size_t>(j)]; at < n.start[static_cast<size_t>(j) + 1]; ++at) {
      const Index i = n.row[static_cast<size_t>(at)];
      if (i == j) continue;
      ++count[static_cast<size_t>(i) + 1];
      ++count[static_cast<size_t>(j) + 1];
    }
  }
  for (size_t j = 0; j < u; ++j) count[j + 1] += count[j];
  s.start = count;
  s.row.resize(count[u]);
  s.value.resize(count[u]);
  for (Index j = 0; j < n.n; ++j) {
    for (Index at = n.start[static_cast<size_t>(j)]; at < n.start[static_cast<size_t>(j) + 1]; ++at) {
      const Index i = n.row[static_cast<size_t>(at)];
      if (i == j) continue;
      const double v = n.value[static_cast<size_t>(at)];
      s.row[count[static_cast<size_t>(j)]] = static_cast<int32_t>(i);
      s.value[count[static_cast<size_t>(j)]++] = v;
      s.row[count[static_cast<size_t>(i)]] = static_cast<int32_t>(j);
      s.value[count[static_cast<size_t>(i)]++] = v;
    }
  }
  return s;
}

// The connected parts of N's graph: a part's unknowns share no equation with
// another's. Part ids by column, numbered from 0 in the order of their first
// column.
std::vector<int32_t> Parts(const Symmetric& s, Index n, int32_t& count) {
  std::vector<int32_t> part(static_cast<size_t>(n), -1);
  std::vector<int32_t> stack;
  count = 0;
  for (Index j = 0; j < n; ++j) {
    if (part[static_cast<size_t>(j)] >= 0) continue;
    part[static_cast<size_t>(j)] = count;
    stack.push_back(static_cast<int32_t>(j));
    while (!stack.empty()) {
      const int32_t c = stack.back();
      stack.pop_back();
      for (size_t at = s.start[static_cast<size_t>(c)]; at < s.start[static_cast<size_t>(c) + 1]; ++at) {
        const int32_t i = s.row[at];
        if (part[static_cast<size_t>(i)] >= 0) continue;
        part[static_cast<size_t>(i)] = count;
        stack.push_back(i);
      }
    }
    ++count;
  }
  return part;
}

// L D L^T of N in a given order of elimination, by rows: each row solves
// with the rows before it, then its pivot D(k) is compared with its
// diagonal element of N. A pivot not above kPivotRatio of it marks the
// column as undetermined by the columns before it: the column is deleted
// there (its unknown held fixed, it takes no further part), and the factor
// goes on. The columns kept are then a largest independent set, taken
// greedily in that order, and each deleted one gives a null vector of N.
class DeletingFactor {
 public:
  DeletingFactor(const NormalEquations& n, const Symmetric& s, const std::vector<Index>& order) : order_(order) {
    const size_t u = order.size();
    at_.assign(u, 0);
    for (size_t k = 0; k < u; ++k) at_[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
    // The elimination tree and the count of each column of L.
    std::vector<int32_t> parent(u, -1), flag(u, -1);
    std::vector<size_t> count(u, 0);
    auto upper = [&](size_t k, auto visit) {
      const size_t j = static_cast<size_t>(order[k]);
      for (size_t p = s.start[j]; p < s.start[j + 1]; ++p) {
        const int32_t i = at_[static_cast<size_t>(s.row[p])];
        if (static_cast<size_t>(i) < k) visit(i, s.value[p]);
      }
    };
    for (size_t k = 0; k < u; ++k) {
      flag[k] = static_cast<int32_t>(k);
      upper(k, [&](int32_t i, double) {
        for (; flag[static_cast<size_t>(i)] != static_cast<int32_t>(k); i = parent[static_cast<size_t>(i)]) {
          if (parent[static_cast<size_t>(i)] < 0) parent[static_cast<size_t>(i)] = static_cast<int32_t>(k);
          ++count[static_cast<size_t>(i)];
          flag[static_cast<size_t>(i)] = static_cast<int32_t>(k);
        }
      });
    }
    start_.assign(u + 1, 0);
    for (size_t k = 0; k < u; ++k) start_[k + 1] = start_[k] + count[k];
    row_.resize(start_[u]);
    value_.resize(start_[u]);
    d_.assign(u, 0.0);
    deleted_.assign(u, 0);
    std::vector<size_t> filled(u, 0);
    std::vector<double> y(u, 0.0);
    std::vector<int32_t> pattern(u);
    std::fill(flag.begin(), flag.end(), -1);
    for (size_t k = 0; k < u; ++k) {
      size_t top = u;
      flag[k] = static_cast<int32_t>(k);
      upper(k, [&](int32_t i, double v) {
        y[static_cast<size_t>(i)] += v;
        size_t len = 0;
        for (; flag[static_cast<size_t>(i)] != static_cast<int32_t>(k); i = parent[static_cast<size_t>(i)]) {
          pattern[len++] = i;
          flag[static_cast<size_t>(i)] = static_cast<int32_t>(k);
        }
        while (len > 0) pattern[--top] = pattern[--len];
      });
      const double diag = n.diag[static_cast<size_t>(order[k])];
      double dk = diag;
      for (; top < u; ++top) {
        const size_t i = static_cast<size_t>(pattern[top]);
        const double yi = y[i];
        y[i] = 0.0;
        if (deleted_[i] != 0) continue;
        const size_t end = start_[i] + filled[i];
        for (size_t p = start_[i]; p < end; ++p) y[static_cast<size_t>(row_[p])] -= value_[p] * yi;
        const double lki = yi / d_[i];
        dk -= lki * yi;
        row_[end] = static_cast<int32_t>(k);
        value_[end] = lki;
        ++filled[i];
      }
      d_[k] = dk;
      if (!(dk > kPivotRatio * diag)) deleted_[k] = 1;
    }
    filled_ = std::move(filled);
  }

  bool Deleted(Index column) const { return deleted_[static_cast<size_t>(at_[static_cast<size_t>(column)])] != 0; }
  // The deleted columns of N in the order of elimination.
  std::vector<int32_t> DeletedInOrder() const {
    std::vector<int32_t> d;
    for (size_t k = 0; k < order_.size(); ++k) {
      if (deleted_[k] != 0) d.push_back(static_cast<int32_t>(order_[k]));
    }
    return d;
  }
  // x := N_SS^-1 x over the columns S that are kept, x in N's numbering
  // and zero outside `columns`, the columns of one connected part (its
  // rows of L lie in the part too); 0 at the deleted ones.
  void Solve(std::vector<double>& x, const std::vector<int32_t>& columns) const {
    std::vector<int32_t> positions;
    positions.reserve(columns.size());
    for (int32_t c : columns) positions.push_back(at_[static_cast<size_t>(c)]);
    std::sort(positions.begin(), positions.end());
    std::vector<double> y(order_.size(), 0.0);
    for (int32_t k : positions) y[static_cast<size_t>(k)] = x[static_cast<size_t>(order_[static_cast<size_t>(k)])];
    for (int32_t k : positions) {
      const size_t kk = static_cast<size_t>(k);
      if (deleted_[kk] != 0) {
        y[kk] = 0.0;
        continue;
      }
      for (size_t p = start_[kk]; p < start_[kk] + filled_[kk]; ++p) {
        y[static_cast<size_t>(row_[p])] -= value_[p] * y[kk];
      }
    }
    for (int32_t k : positions) {
      if (deleted_[static_cast<size_t>(k)] == 0) y[static_cast<size_t>(k)] /= d_[static_cast<size_t>(k)];
    }
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      const size_t kk = static_cast<size_t>(*it);
      if (deleted_[kk] != 0) continue;
      double v = y[kk];
      for (size_t p = start_[kk]; p < start_[kk] + filled_[kk]; ++p) v -= value_[p] * y[static_cast<size_t>(row_[p])];
      y[kk] = v;
    }
    for (int32_t k : positions) x[static_cast<size_t>(order_[static_cast<size_t>(k)])] = y[static_cast<size_t>(k)];
  }

 private:
  std::vector<Index> order_;    // position -> column of N
  std::vector<int32_t> at_;     // column of N -> position
  std::vector<size_t> start_;   // of each column of L
  std::vector<size_t> filled_;  // stored entries of each column
  std::vector<int32_t> row_;
  std::vector<double> value_;
  std::vector<double> d_;
  std::vector<char> deleted_;
};

std::vector<int32_t> Sorted(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Which columns have no pivot beyond the datum, after a factor that showed
// some. The columns of each connected part are eliminated in a
// fill-reducing order, a free network's datum columns last: the last d
// columns of its largest part (of equal ones the last), the network that
// the datum ties; a datum there that does not fix it is replaced by the
// deleted columns. Every other part of a free network, which no datum ties,
// is undetermined as a whole. Of the deleted columns, those beyond the datum
// are undetermined, and the columns their null vectors move are the part
// they leave undetermined.
NormalAnalysis Analyse(const NormalEquations& n, int32_t d) {
  const Symmetric s = BothTriangles(n);
  int32_t count = 0;
  const std::vector<int32_t> part = Parts(s, n.n, count);
  std::vector<Index> size(static_cast<size_t>(count), 0);
  for (int32_t c : part) ++size[static_cast<size_t>(c)];
  int32_t tied = -1;
  std::vector<int32_t> datum;
  if (d > 0 && n.n > 0) {
    // The last part among the largest: the one whose last column is last.
    for (Index j = n.n - 1; j >= 0; --j) {
      const int32_t c = part[static_cast<size_t>(j)];
      if (tied < 0 || size[static_cast<size_t>(c)] > size[static_cast<size_t>(tied)]) tied = c;
    }
    for (Index j = n.n - 1; j >= 0 && static_cast<int32_t>(datum.size()) < d; --j) {
      if (part[static_cast<size_t>(j)] == tied) datum.push_back(static_cast<int32_t>(j));
    }
    datum = Sorted(datum);
  }
  Block rest = PrincipalBlock(n, datum);
  std::vector<Index> order = FillReducingOrder(rest);
  for (Index& k : order) k = rest.column[static_cast<size_t>(k)];
  for (int32_t t : datum) order.push_back(t);
  rest = Block();
  const DeletingFactor factor(n, s, order);

  // The deleted columns of each part, in the order of elimination; of the
  // tied part the last d fix the datum.
  std::vector<std::vector<int32_t>> deleted(static_cast<size_t>(count));
  for (int32_t c : factor.DeletedInOrder()) deleted[static_cast<size_t>(part[static_cast<size_t>(c)])].push_back(c);
  NormalAnalysis a;
  std::vector<int32_t> beyond;
  for (int32_t c = 0; c < count; ++c) {
    std::vector<int32_t>& columns = deleted[static_cast<size_t>(c)];
    size_t fixing = 0;
    if (c == tied) fixing = std::min(columns.size(), static_cast<size_t>(d));
    a.datum.insert(a.datum.end(), columns.end() - static_cast<std::ptrdiff_t>(fixing), columns.end());
    beyond.insert(beyond.end(), columns.begin(), columns.end() - static_cast<std::ptrdiff_t>(fixing));
  }
  if (tied >= 0) {
    // A datum that the rounding let fix less than d: the last columns of the
    // part make up the rest.
    for (Index j = n.n - 1; j >= 0 && static_cast<int32_t>(a.datum.size()) < d; --j) {
      if (part[static_cast<size_t>(j)] == tied && !factor.Deleted(j)) a.datum.push_back(static_cast<int32_t>(j));
    }
  }
  a.datum = Sorted(a.datum);
  if (beyond.empty()) return a;
  a.undetermined = Sorted(beyond);

  // What moves when an undetermined column moves and every other deleted
  // column (the datum among them) stays: e_c - N_SS^-1 N(S, c).
  std::vector<std::vector<int32_t>> columnsOf(static_cast<size_t>(count));
  for (Index j = 0; j < n.n; ++j) columnsOf[static_cast<size_t>(part[static_cast<size_t>(j)])].push_back(static_cast<int32_t>(j));
  std::vector<char> moves(static_cast<size_t>(n.n), 0);
  std::vector<double> h(static_cast<size_t>(n.n), 0.0);
  for (int32_t c : a.undetermined) {
    const std::vector<int32_t>& columns = columnsOf[static_cast<size_t>(part[static_cast<size_t>(c)])];
    for (size_t at = s.start[static_cast<size_t>(c)]; at < s.start[static_cast<size_t>(c) + 1]; ++at) {
      h[static_cast<size_t>(s.row[at])] = s.value[at];
    }
    factor.Solve(h, columns);
    h[static_cast<size_t>(c)] = -1.0;
    double largest = 0.0;
    for (int32_t j : columns) largest = std::max(largest, std::fabs(h[static_cast<size_t>(j)]));
    for (int32_t j : columns) {
      if (std::fabs(h[static_cast<size_t>(j)]) > kMoves * largest) moves[static_cast<size_t>(j)] = 1;
      h[static_cast<size_t>(j)] = 0.0;
    }
  }
  for (Index j = 0; j < n.n; ++j) {
    if (moves[static_cast<size_t>(j)] != 0) a.part.push_back(static_cast<int32_t>(j));
  }
  return a;
}

double Dot(const std::vector<double>& x, const std::vector<double>& y) {
  double s = 0.0;
  for (size_t i = 0; i < x.size(); ++i) s = s + x[i] * y[i];
  return s;
}

// x := N_g x with N_g the block's inverse extended by zeros at the datum
// columns (x in N's numbering).
void SolveBlock(const SupernodalFactor& factor, const Block& block, std::vector<double>& x) {
  std::vector<double> y(static_cast<size_t>(block.n));
  for (Index k = 0; k < block.n; ++k) y[static_cast<size_t>(k)] = x[static_cast<size_t>(block.column[static_cast<size_t>(k)])];
  factor.Solve(y.data());
  std::fill(x.begin(), x.end(), 0.0);
  for (Index k = 0; k < block.n; ++k) x[static_cast<size_t>(block.column[static_cast<size_t>(k)])] = y[static_cast<size_t>(k)];
}

// The null space of a free network's N and what the pseudo-inverse needs of
// it. With N_c the block without the datum columns (positive definite) and
// N_g its inverse extended by zeros (a generalised inverse of N when N has
// rank u - d), N^+ = P N_g P with P = I - Q Q^T, Q an orthonormal basis of
// the null space. The basis comes from the datum columns t: e_t - N_g N e_t,
// orthonormalised: the products with Q do not suffer from the coordinates'
// size the way (H^T H)^-1 would.
class Datum {
 public:
  Datum(const NormalEquations& n, const Block& block, const SupernodalFactor& factor,
        const std::vector<int32_t>& columns) {
    for (int32_t t : columns) {
      std::vector<double> h = ColumnOf(n, t);
      for (double& e : h) e = -e;
      SolveBlock(factor, block, h);
      h[static_cast<size_t>(t)] = 1.0;
      q_.push_back(std::move(h));
    }
    // Gram-Schmidt twice: the second pass takes what rounding left of the
    // earlier directions.
    for (size_t t = 0; t < q_.size(); ++t) {
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t s = 0; s < t; ++s) {
          const double c = Dot(q_[s], q_[t]);
          for (size_t i = 0; i < q_[t].size(); ++i) q_[t][i] = q_[t][i] - c * q_[s][i];
        }
      }
      const double norm = std::sqrt(Dot(q_[t], q_[t]));
      for (double& x : q_[t]) x = x / norm;
    }
    w_ = q_;
    for (std::vector<double>& w : w_) SolveBlock(factor, block, w);
    const size_t d = q_.size();
    m_.assign(d * d, 0.0);
    for (size_t s = 0; s < d; ++s) {
      for (size_t t = 0; t < d; ++t) m_[s * d + t] = Dot(q_[s], w_[t]);
    }
  }

  // v := P v.
  void Project(std::vector<double>& v) const {
    for (const std::vector<double>& q : q_) {
      const double c = Dot(q, v);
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
  std::vector<std::vector<double>> w_;  // N_g Q, d columns of u (0 at the datum)
  std::vector<double> m_;               // Q^T N_g Q, d x d by rows
};

// The wanted entries of N_g: from the selected inverse where the factor's
// pattern holds them, otherwise from a solve for each column concerned; 0
// at a datum column.
std::vector<double> GeneralisedInverseEntries(const SupernodalFactor& factor, const Block& block,
                                              const std::vector<double>& z,
                                              const std::vector<std::pair<int32_t, int32_t>>& wanted) {
  std::vector<double> g(wanted.size(), 0.0);
  if (block.n == 0 || wanted.empty()) return g;
  std::vector<std::pair<Index, size_t>> outside;  // (block column, entry)
  for (size_t e = 0; e < wanted.size(); ++e) {
    const Index a = block.local[static_cast<size_t>(wanted[e].first)];
    const Index b = block.local[static_cast<size_t>(wanted[e].second)];
    if (a < 0 || b < 0) continue;
    const Index at = factor.Position(a, b);
    if (at >= 0) {
      g[e] = z[static_cast<size_t>(at)];
    } else {
      outside.emplace_back(b, e);
    }
  }
  std::sort(outside.begin(), outside.end());
  std::vector<double> column;
  for (size_t k = 0; k < outside.size(); ++k) {
    const Index b = outside[k].first;
    if (k == 0 || outside[k - 1].first != b) {
      column.assign(static_cast<size_t>(block.n), 0.0);
      column[static_cast<size_t>(b)] = 1.0;
      factor.Solve(column.data());
    }
    g[outside[k].second] = column[static_cast<size_t>(block.local[static_cast<size_t>(wanted[outside[k].second].first)])];
  }
  return g;
}

void CheckSizes(const SparseRows& a, const std::vector<double>& p, const std::vector<double>* l, int32_t datumDefect) {
  const int32_t m = a.rows;
  const int32_t u = a.cols;
  if (m < 0 || u < 0 || datumDefect < 0 || a.start.size() != static_cast<size_t>(m) + 1 ||
      p.size() != static_cast<size_t>(m) || (l != nullptr && l->size() != static_cast<size_t>(m))) {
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
}

// What the pattern of the equations gives before N is summed: the order of
// elimination of N's columns, and for the regular solution the factor's
// pattern as well.
struct Preparation {
  std::vector<Index> columnOrder;
  std::unique_ptr<SupernodalFactor> analysed;  // of all N's columns
};

// The order from A's pattern and, with `analyse`, the factor's pattern for
// N's: row i of column j when an equation joins them, and the diagonal (as
// Assemble forms them).
Preparation Prepare(const SparseRows& a, const std::vector<int32_t>& groupOf, bool analyse) {
  Preparation prepared;
  prepared.columnOrder = GroupedOrder(a, groupOf);
  const Index u = a.cols;
  if (!analyse || u == 0) return prepared;
  const ColumnsOfA columns = ByColumns(a, false);
  const std::vector<Index>& colStart = columns.start;
  const std::vector<int32_t>& eqRow = columns.row;
  std::vector<Index> start{0}, row;
  start.reserve(static_cast<size_t>(u) + 1);
  std::vector<Index> seen(static_cast<size_t>(u), -1);
  for (Index j = 0; j < u; ++j) {
    const size_t first = row.size();
    for (Index at = colStart[static_cast<size_t>(j)]; at < colStart[static_cast<size_t>(j) + 1]; ++at) {
      const int32_t r = eqRow[static_cast<size_t>(at)];
      for (size_t e = a.Begin(r); e < a.End(r); ++e) {
        const Index i = a.index[e];
        if (i > j) break;
        if (seen[static_cast<size_t>(i)] != j) {
          seen[static_cast<size_t>(i)] = j;
          row.push_back(i);
        }
      }
    }
    if (seen[static_cast<size_t>(j)] != j) row.push_back(j);
    std::sort(row.begin() + static_cast<std::ptrdiff_t>(first), row.end());
    start.push_back(static_cast<Index>(row.size()));
  }
  cholmod_sparse pattern = UpperTriangleView(u, start, row, nullptr);
  prepared.analysed = std::make_unique<SupernodalFactor>();
  prepared.analysed->Analyse(pattern, prepared.columnOrder);
  return prepared;
}

// The datum decided and, when the normal equations have a solution, N
// factored without it.
struct Decision {
  NormalAnalysis analysis;
  Block block;
  std::unique_ptr<SupernodalFactor> factor;

  // Factors N without the datum columns; -1 when every pivot is clear, else
  // the column of N whose pivot is not.
  Index FactorWithout(const NormalEquations& n, const std::vector<int32_t>& datum, Preparation* prepared,
                      Laps& laps) {
    block = PrincipalBlock(n, datum);
    std::vector<double> diag(static_cast<size_t>(block.n));
    for (Index j = 0; j < block.n; ++j) {
      diag[static_cast<size_t>(j)] = n.diag[static_cast<size_t>(block.column[static_cast<size_t>(j)])];
    }
    if (prepared != nullptr && prepared->analysed != nullptr && datum.empty()) {
      factor = std::move(prepared->analysed);
    } else {
      factor = std::make_unique<SupernodalFactor>();
    }
    const Index failed = factor->Compute(block, diag, prepared != nullptr ? &prepared->columnOrder : nullptr, laps);
    if (failed < 0) return -1;
    factor.reset();
    return block.column[static_cast<size_t>(failed)];
  }
};

// Tries each datum in turn (d columns each; none in the regular solution),
// the last d columns last, until the factor without it shows no zero pivot;
// when none does, the analysis decides, and N is factored without the datum
// it found. Both solutions decide here, so they decide alike.
Decision Decide(const NormalEquations& n, int32_t d, std::vector<std::vector<int32_t>> tries,
                Preparation* prepared, Laps& laps) {
  std::vector<int32_t> last;
  for (Index j = std::max<Index>(0, n.n - d); j < n.n; ++j) last.push_back(static_cast<int32_t>(j));
  tries.push_back(last);
  Decision decision;
  for (size_t k = 0; k < tries.size(); ++k) {
    std::vector<int32_t>& datum = tries[k];
    datum = Sorted(datum);
    datum.erase(std::unique(datum.begin(), datum.end()), datum.end());
    if (static_cast<int32_t>(datum.size()) != d || (!datum.empty() && (datum.front() < 0 || datum.back() >= n.n))) {
      continue;
    }
    const auto tried = tries.begin() + static_cast<std::ptrdiff_t>(k);
    if (std::find(tries.begin(), tried, datum) != tried) continue;
    if (decision.FactorWithout(n, datum, prepared, laps) < 0) {
      decision.analysis.datum = datum;
      return decision;
    }
  }
  decision.block = Block();
  decision.analysis = Analyse(n, d);
  laps.Lap(&SparseNormalTimings::analysis);
  if (!decision.analysis.Solvable()) return decision;
  const Index failed = decision.FactorWithout(n, decision.analysis.datum, prepared, laps);
  if (failed >= 0) {
    // The analysis and the factor part at the edge of the threshold: no
    // solution, at the column the factor could not pass.
    decision.analysis.undetermined = {static_cast<int32_t>(failed)};
    decision.analysis.part = decision.analysis.undetermined;
    decision.block = Block();
  }
  return decision;
}

}  // namespace

std::vector<int32_t> LocallyUndetermined(const SparseRows& a, const std::vector<double>& p,
                                         const std::vector<int32_t>& groupOf) {
  CheckSizes(a, p, nullptr, 0);
  if (groupOf.size() != static_cast<size_t>(a.cols)) throw RunError(kRangeCheck);
  // Each group's columns, and where each column's block starts.
  int32_t groups = 0;
  for (int32_t g : groupOf) groups = std::max(groups, g + 1);
  std::vector<std::vector<int32_t>> columns(static_cast<size_t>(groups));
  std::vector<int32_t> at(groupOf.size(), -1);
  for (size_t c = 0; c < groupOf.size(); ++c) {
    if (groupOf[c] < 0) continue;
    std::vector<int32_t>& g = columns[static_cast<size_t>(groupOf[c])];
    at[c] = static_cast<int32_t>(g.size());
    g.push_back(static_cast<int32_t>(c));
  }
  std::vector<size_t> blockStart(static_cast<size_t>(groups) + 1, 0);
  for (int32_t g = 0; g < groups; ++g) {
    const size_t size = columns[static_cast<size_t>(g)].size();
    blockStart[static_cast<size_t>(g) + 1] = blockStart[static_cast<size_t>(g)] + size * size;
  }
  std::vector<double> block(blockStart.back(), 0.0);
  for (int32_t r = 0; r < a.rows; ++r) {
    const double pr = p[static_cast<size_t>(r)];
    for (size_t e = a.Begin(r); e < a.End(r); ++e) {
      const int32_t g = groupOf[static_cast<size_t>(a.index[e])];
      if (g < 0) continue;
      const size_t size = columns[static_cast<size_t>(g)].size();
      double* b = block.data() + blockStart[static_cast<size_t>(g)];
      const size_t i = static_cast<size_t>(at[static_cast<size_t>(a.index[e])]);
      for (size_t f = a.Begin(r); f < a.End(r); ++f) {
        if (groupOf[static_cast<size_t>(a.index[f])] != g) continue;
        const size_t j = static_cast<size_t>(at[static_cast<size_t>(a.index[f])]);
        b[i * size + j] += (a.value[e] * pr) * a.value[f];
      }
    }
  }
  std::vector<int32_t> undetermined;
  std::vector<char> done;
  for (int32_t g = 0; g < groups; ++g) {
    const std::vector<int32_t>& cols = columns[static_cast<size_t>(g)];
    const size_t size = cols.size();
    double* b = block.data() + blockStart[static_cast<size_t>(g)];
    std::vector<double> diag(size);
    for (size_t i = 0; i < size; ++i) diag[i] = b[i * size + i];
    done.assign(size, 0);
    for (size_t step = 0; step < size; ++step) {
      size_t pivot = size;
      double best = kPivotRatio;
      for (size_t i = 0; i < size; ++i) {
        if (done[i] != 0 || !(diag[i] > 0.0)) continue;
        const double ratio = b[i * size + i] / diag[i];
        if (ratio > best) {
          best = ratio;
          pivot = i;
        }
      }
      if (pivot == size) break;
      done[pivot] = 1;
      const double bpp = b[pivot * size + pivot];
      for (size_t i = 0; i < size; ++i) {
        if (done[i] != 0) continue;
        const double f = b[i * size + pivot] / bpp;
        for (size_t j = 0; j < size; ++j) {
          if (done[j] == 0) b[i * size + j] -= f * b[pivot * size + j];
        }
      }
    }
    for (size_t i = 0; i < size; ++i) {
      if (done[i] == 0) undetermined.push_back(cols[i]);
    }
  }
  return Sorted(undetermined);
}

NormalAnalysis AnalyseSparseNormal(const SparseRows& a, const std::vector<double>& p, int32_t datumDefect) {
  CheckSizes(a, p, nullptr, datumDefect);
  if (a.cols < datumDefect) return {};
  Laps laps(nullptr);
  const NormalEquations n = Assemble(a, p, nullptr);
  return Decide(n, datumDefect, {}, nullptr, laps).analysis;
}

SparseNormalSolution SolveSparseNormal(const SparseRows& a, const std::vector<double>& p, const std::vector<double>& l,
                                       int32_t datumDefect, const std::vector<std::pair<int32_t, int32_t>>& wanted,
                                       SparseNormalTimings* timings,
                                       const std::vector<std::vector<int32_t>>& datumTries, bool onPattern,
                                       const std::vector<int32_t>& groupOf) {
  CheckSizes(a, p, &l, datumDefect);
  const int32_t u = a.cols;
  for (const auto& [i, j] : wanted) {
    if (i < 0 || i >= u || j < 0 || j >= u) throw RunError(kRangeCheck);
  }
  SparseNormalSolution solution;
  if (u < datumDefect) return solution;

  if (!groupOf.empty() && groupOf.size() != static_cast<size_t>(u)) throw RunError(kRangeCheck);
  Laps laps(timings);
  // The ordering and the factor's pattern need only the equations' pattern:
  // the other core finds them while this one sums N.
  std::future<Preparation> preparing;
  if (!groupOf.empty()) {
    preparing = std::async(std::launch::async,
                           [&a, &groupOf, datumDefect] { return Prepare(a, groupOf, datumDefect == 0); });
  }
  NormalEquations n = Assemble(a, p, &l);
  laps.Lap(&SparseNormalTimings::assembly);
  Preparation prepared;
  if (preparing.valid()) prepared = preparing.get();
  Decision decision = Decide(n, datumDefect, datumTries, !groupOf.empty() ? &prepared : nullptr, laps);
  solution.analysis = decision.analysis;
  if (!decision.analysis.Solvable()) return solution;
  const SupernodalFactor& factor = *decision.factor;
  const Block& block = decision.block;
  if (timings != nullptr) timings->factorEntries = factor.Room();

  // x = -N^+ b = -P N_g b, b being in the range of N; in the regular
  // solution P = I and N_g = N^-1.
  const Datum datum(n, block, factor, decision.analysis.datum);
  std::vector<double> x = std::move(n.b);
  SolveBlock(factor, block, x);
  datum.Project(x);
  for (double& e : x) e = Checked(-e);

  laps.Lap(&SparseNormalTimings::rest);
  std::vector<double> z;
  if ((onPattern || !wanted.empty()) && block.n > 0) z = factor.SelectedInverse();
  std::vector<double> cofactor = GeneralisedInverseEntries(factor, block, z, wanted);
  for (size_t e = 0; e < wanted.size(); ++e) {
    cofactor[e] =
        Checked(datum.Entry(cofactor[e], static_cast<size_t>(wanted[e].first), static_cast<size_t>(wanted[e].second)));
  }
  if (onPattern) {
    // Every entry of N's pattern lies in the factor's.
    solution.patternStart.assign(n.start.begin(), n.start.end());
    solution.patternRow.assign(n.row.begin(), n.row.end());
    solution.patternCofactor.resize(n.row.size());
    for (Index j = 0; j < n.n; ++j) {
      const Index bj = block.local[static_cast<size_t>(j)];
      for (Index at = n.start[static_cast<size_t>(j)]; at < n.start[static_cast<size_t>(j) + 1]; ++at) {
        const Index i = n.row[static_cast<size_t>(at)];
        const Index bi = block.local[static_cast<size_t>(i)];
        double g = 0.0;
        if (bi >= 0 && bj >= 0) {
          const Index position = factor.Position(bi, bj);
          if (position < 0) throw RunError(kRangeCheck);
          g = z[static_cast<size_t>(position)];
        }
        solution.patternCofactor[static_cast<size_t>(at)] = Checked(datum.Entry(g, static_cast<size_t>(i), static_cast<size_t>(j)));
      }
    }
  }
  n = NormalEquations();

  laps.Lap(&SparseNormalTimings::inverse);
  solution.solved = true;
  solution.x = std::move(x);
  solution.cofactor = std::move(cofactor);
  return solution;
}

}  // namespace geo
