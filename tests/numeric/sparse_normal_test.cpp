// The sparse normal equations against the dense solver and against
// references computed in extended precision.
#include "numeric/sparse_normal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../bench/normal_system_generator.h"
#include "numeric/dump_writer.h"
#include "numeric/lsq.h"
#include "support/test_support.h"
#include "textfile/errors.h"
#include "textfile/textfile.h"

namespace geo::test {
namespace {

using bench::GeneratedEquations;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;
using Real = long double;

// The residuals A x + l and vT P v of a solution, as the solvers form them.
struct Residuals {
  std::vector<double> v;
  double vPv = 0;
};

Residuals ResidualsOf(const SparseRows& a, const std::vector<double>& p, const std::vector<double>& l,
                      const std::vector<double>& x) {
  Residuals r;
  for (int32_t i = 0; i < a.rows; ++i) {
    double ax = 0.0;
    for (size_t k = a.Begin(i); k < a.End(i); ++k) ax = ax + a.value[k] * x[static_cast<size_t>(a.index[k])];
    const double v = ax + l[static_cast<size_t>(i)];
    r.v.push_back(v);
    r.vPv = r.vPv + v * (p[static_cast<size_t>(i)] * v);
  }
  return r;
}

// The dense solver on the same equations, with the whole cofactor matrix.
struct Dense {
  LsqResult result;
  Residuals residuals;
};

EquationStore Store(const GeneratedEquations& g) {
  EquationStore eq(g.unknowns);
  for (int32_t r = 0; r < g.a.rows; ++r) {
    std::vector<Term> e;
    for (size_t k = g.a.Begin(r); k < g.a.End(r); ++k) e.push_back({g.a.index[k], g.a.value[k]});
    eq.Add(e, g.l[static_cast<size_t>(r)], g.p[static_cast<size_t>(r)]);
  }
  return eq;
}

Dense SolveDense(const GeneratedEquations& g, int32_t d) {
  TempDir dir;
  FakeConsole console;
  LsqOptions options;
  options.constrained = d == 0;
  options.datumDefect = d;
  options.wantCofactor = true;
  const EquationStore eq = Store(g);
  DumpFiles dumps(dir.File("net"), ".");
  Dense dense;
  dense.result = SolveLeastSquares(eq, SelectDeterminedUnknowns(eq), options, dumps, console);
  dense.residuals = ResidualsOf(g.a, g.p, g.l, dense.result.corrections);
  return dense;
}

// The inverse (d = 0) or the pseudo-inverse (d > 0) of N = A^T P A and
// x = -N^+ A^T P l, in long double from the kept design matrix: the inverse
// by Cholesky, the pseudo-inverse from the eigenvectors (cyclic Jacobi) of
// all but the d smallest eigenvalues.
struct Reference {
  int32_t u = 0;
  std::vector<Real> q;  // u x u
  std::vector<Real> x;
  Real Q(int32_t i, int32_t j) const { return q[static_cast<size_t>(i) * u + j]; }
};

std::vector<Real> CholeskyInverse(const std::vector<Real>& N, size_t n) {
  std::vector<Real> c = N;  // lower triangle: the factor
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < j; ++k) c[j * n + j] -= c[j * n + k] * c[j * n + k];
    c[j * n + j] = std::sqrt(c[j * n + j]);
    for (size_t i = j + 1; i < n; ++i) {
      for (size_t k = 0; k < j; ++k) c[i * n + j] -= c[i * n + k] * c[j * n + k];
      c[i * n + j] /= c[j * n + j];
    }
  }
  std::vector<Real> inverse(n * n, 0);
  for (size_t col = 0; col < n; ++col) {
    std::vector<Real> y(n, 0);
    y[col] = 1;
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < i; ++k) y[i] -= c[i * n + k] * y[k];
      y[i] /= c[i * n + i];
    }
    for (size_t i = n; i-- > 0;) {
      for (size_t k = i + 1; k < n; ++k) y[i] -= c[k * n + i] * y[k];
      y[i] /= c[i * n + i];
    }
    for (size_t i = 0; i < n; ++i) inverse[i * n + col] = y[i];
  }
  return inverse;
}

std::vector<Real> PseudoInverse(std::vector<Real> N, size_t n, size_t d) {
  std::vector<Real> v(n * n, 0);  // the eigenvectors by columns
  for (size_t i = 0; i < n; ++i) v[i * n + i] = 1;
  auto rotate = [n](std::vector<Real>& m, size_t stride, size_t step, size_t i, size_t j, Real c, Real s) {
    for (size_t k = 0; k < n; ++k) {
      const Real mi = m[k * stride + i * step], mj = m[k * stride + j * step];
      m[k * stride + i * step] = c * mi - s * mj;
      m[k * stride + j * step] = s * mi + c * mj;
    }
  };
  Real largest = 0;
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, N[i * n + i]);
  for (int sweep = 0, rotated = 1; rotated != 0 && sweep < 100; ++sweep) {
    rotated = 0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        const Real aij = N[i * n + j];
        if (std::fabs(aij) <= 1e-21L * std::sqrt(std::fabs(N[i * n + i] * N[j * n + j])) ||
            std::fabs(aij) <= 1e-18L * largest) {
          continue;
        }
        rotated = 1;
        const Real theta = (N[j * n + j] - N[i * n + i]) / (2 * aij);
        const Real t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const Real c = 1 / std::sqrt(t * t + 1);
        rotate(N, n, 1, i, j, c, t * c);  // columns i and j
        rotate(N, 1, n, i, j, c, t * c);  // rows i and j
        rotate(v, n, 1, i, j, c, t * c);
      }
    }
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return N[x * n + x] < N[y * n + y]; });
  std::vector<Real> pseudo(n * n, 0);
  for (size_t k = d; k < n; ++k) {
    const size_t e = order[k];
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) pseudo[i * n + j] += v[i * n + e] * v[j * n + e] / N[e * n + e];
    }
  }
  return pseudo;
}

Reference ComputeReference(const SparseRows& a, const std::vector<double>& p, const std::vector<double>& l, int32_t d) {
  const size_t n = static_cast<size_t>(a.cols);
  std::vector<Real> N(n * n, 0), b(n, 0);
  for (int32_t r = 0; r < a.rows; ++r) {
    const Real pr = p[static_cast<size_t>(r)];
    for (size_t e = a.Begin(r); e < a.End(r); ++e) {
      const size_t i = static_cast<size_t>(a.index[e]);
      b[i] += a.value[e] * pr * l[static_cast<size_t>(r)];
      for (size_t f = a.Begin(r); f < a.End(r); ++f)
        N[i * n + static_cast<size_t>(a.index[f])] += a.value[e] * pr * a.value[f];
    }
  }
  Reference ref;
  ref.u = a.cols;
  ref.q = d == 0 ? CholeskyInverse(N, n) : PseudoInverse(N, n, static_cast<size_t>(d));
  ref.x.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) ref.x[i] -= ref.q[i * n + j] * b[j];
  }
  return ref;
}

// The cofactor entries the statistics need: the pairs of unknowns that
// share an equation, both orders, and a few far apart.
Pairs SharingAnEquation(const SparseRows& a) {
  Pairs pairs;
  for (int32_t r = 0; r < a.rows; ++r) {
    for (size_t e = a.Begin(r); e < a.End(r); ++e) {
      for (size_t f = a.Begin(r); f < a.End(r); ++f) pairs.emplace_back(a.index[e], a.index[f]);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (int32_t k = 0; k + 1 < a.cols; k += 7) pairs.emplace_back(k, a.cols - 1 - k / 2);
  return pairs;
}

std::vector<bool> Known(size_t points, std::initializer_list<size_t> known) {
  std::vector<bool> k(points, false);
  for (size_t i : known) k[i] = true;
  return k;
}

// The largest differences of a solution from the dense solver's or the
// reference's: corrections and residuals absolute, cofactor entries relative
// to sqrt(Q(i, i) Q(j, j)) (so also the correlations), s0 relative.
struct Deviation {
  double x = 0, v = 0, q = 0, s0 = 0;
};

struct Compared {
  SparseRows a;
  std::vector<int32_t> column;  // unknown -> kept column
  Pairs wanted;
  SparseNormalSolution sparse;
  Residuals residuals;  // of the sparse solution
  Reference ref;
};

Compared SolveBoth(const GeneratedEquations& eq, int32_t d, bool allPairs = false) {
  Compared c;
  c.a = bench::KeptColumns(eq.a, c.column);
  c.wanted = SharingAnEquation(c.a);
  if (allPairs) {
    c.wanted.clear();
    for (int32_t i = 0; i < c.a.cols; ++i) {
      for (int32_t j = 0; j < c.a.cols; ++j) c.wanted.emplace_back(i, j);
    }
  }
  c.sparse = SolveSparseNormal(c.a, eq.p, eq.l, d, c.wanted);
  if (c.sparse.solved) c.residuals = ResidualsOf(c.a, eq.p, eq.l, c.sparse.x);
  c.ref = ComputeReference(c.a, eq.p, eq.l, d);
  return c;
}

double Scale(const Reference& ref, int32_t i, int32_t j) {
  return std::sqrt(static_cast<double>(ref.Q(i, i) * ref.Q(j, j)));
}

Deviation AgainstReference(const Compared& c) {
  Deviation dev;
  for (size_t k = 0; k < c.sparse.x.size(); ++k) {
    dev.x = std::max(dev.x, std::fabs(c.sparse.x[k] - static_cast<double>(c.ref.x[k])));
  }
  for (size_t e = 0; e < c.wanted.size(); ++e) {
    const auto [i, j] = c.wanted[e];
    dev.q = std::max(dev.q, std::fabs(c.sparse.cofactor[e] - static_cast<double>(c.ref.Q(i, j))) / Scale(c.ref, i, j));
  }
  return dev;
}

Deviation AgainstDense(const Compared& c, const Dense& dense, int32_t d) {
  Deviation dev;
  for (size_t t = 0; t < c.column.size(); ++t) {
    const int32_t k = c.column[t];
    if (k >= 0) dev.x = std::max(dev.x, std::fabs(c.sparse.x[static_cast<size_t>(k)] - dense.result.corrections[t]));
  }
  for (size_t r = 0; r < c.residuals.v.size(); ++r) {
    dev.v = std::max(dev.v, std::fabs(c.residuals.v[r] - dense.residuals.v[r]));
  }
  for (size_t e = 0; e < c.wanted.size(); ++e) {
    const auto [i, j] = c.wanted[e];
    dev.q = std::max(dev.q, std::fabs(c.sparse.cofactor[e] - dense.result.cofactor(i, j)) / Scale(c.ref, i, j));
  }
  const double s0 = std::sqrt(c.residuals.vPv / (c.a.rows - c.a.cols + d));
  dev.s0 = std::fabs(s0 / dense.result.s0 - 1);
  return dev;
}

// The dense free-network solution, X = -N G A^T P l and Q = (N G)^2 N with
// G the inverse of the leading (u - d) block of N N extended by zeros, is the
// pseudo-inverse's when N has rank u - d and that block's columns of N are
// independent. Checked on exactly rank-deficient systems (small integers:
// the last d columns of A are integer combinations of the others) against
// the pseudo-inverse from the eigenvectors; the sparse solution gives it too.
TEST(SparseNormal, FreeSolutionIsThePseudoInverse) {
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> small(-3, 3);
  std::uniform_real_distribution<double> freeTerm(-1, 1);
  for (const auto& [u, d, m] : {std::tuple{6, 1, 9}, std::tuple{8, 2, 12}, std::tuple{9, 3, 14}}) {
    SCOPED_TRACE(d);
    GeneratedEquations eq;
    eq.unknowns = eq.a.cols = u;
    for (int r = 0; r < m; ++r) {
      std::vector<int> row(static_cast<size_t>(u), 0);
      for (int k = 0; k < u - d; ++k) row[static_cast<size_t>(k)] = small(rng);
      for (int t = 0; t < d; ++t) {
        for (int k = 0; k < u - d; ++k)
          row[static_cast<size_t>(u - d + t)] += ((k + t) % 3 - 1) * row[static_cast<size_t>(k)];
      }
      std::vector<std::pair<int32_t, double>> entries;
      for (int k = 0; k < u; ++k) {
        if (row[static_cast<size_t>(k)] != 0) entries.emplace_back(k, row[static_cast<size_t>(k)]);
      }
      eq.Add(entries, double(1 << (r % 3)), freeTerm(rng));
    }
    const Compared c = SolveBoth(eq, d, true);
    ASSERT_EQ(c.a.cols, u);
    ASSERT_TRUE(c.sparse.solved);
    const Dense dense = SolveDense(eq, d);
    ASSERT_TRUE(dense.result.solved);
    ASSERT_TRUE(dense.result.unknowns.removed.empty());
    for (int32_t i = 0; i < u; ++i) {
      EXPECT_NEAR(dense.result.corrections[static_cast<size_t>(i)],
                  static_cast<double>(c.ref.x[static_cast<size_t>(i)]), 1e-12);
      for (int32_t j = 0; j < u; ++j) {
        EXPECT_NEAR(dense.result.cofactor(i, j), static_cast<double>(c.ref.Q(i, j)), 1e-12 * Scale(c.ref, i, j));
      }
    }
    const Deviation sr = AgainstReference(c);
    EXPECT_LE(sr.x, 1e-12);
    EXPECT_LE(sr.q, 1e-12);
  }
}

// Plane networks (directions with an orientation per station, distances;
// coordinates of 4e5 to 6e5 m) and height networks, constrained on known
// points and free: the sparse solution against the dense solver and against
// the extended-precision reference, 1e-9 in each. The dense free solution
// squares N: on a strip 12 km long it is off the reference by 1.2e-9 m in
// the corrections and 5e-6 of the cofactor entries (the sparse one by
// 3e-14 m and 3e-11), so there only the reference judges.
TEST(SparseNormal, AgreesWithTheDenseSolverAndTheReference) {
  const bench::MeshNetwork plane = bench::Mesh(6, 6, 11);
  const bench::MeshNetwork heights = bench::Mesh(7, 6, 12);
  const bench::MeshNetwork strip = bench::Mesh(30, 2, 22);
  struct Case {
    const char* name;
    GeneratedEquations eq;
    int32_t d;
    bool denseAccurate;
  };
  const std::vector<Case> cases = {
      {"plane constrained", bench::PlaneEquations(plane, Known(36, {0, 35}), 1), 0, true},
      {"plane free", bench::PlaneEquations(plane, Known(36, {}), 2), 3, true},
      {"heights constrained", bench::HeightEquations(heights, Known(42, {3}), 3), 0, true},
      {"heights free", bench::HeightEquations(heights, Known(42, {}), 4), 1, true},
      {"strip constrained", bench::PlaneEquations(strip, Known(60, {0, 59}), 5), 0, true},
      {"strip free", bench::PlaneEquations(strip, Known(60, {}), 6), 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Compared s = SolveBoth(c.eq, c.d);
    ASSERT_TRUE(s.sparse.solved);
    ASSERT_EQ(s.sparse.x.size(), static_cast<size_t>(s.a.cols));
    const Deviation sr = AgainstReference(s);
    EXPECT_LE(sr.x, 1e-9);
    EXPECT_LE(sr.q, 1e-9);
    if (!c.denseAccurate) continue;
    const Dense dense = SolveDense(c.eq, c.d);
    ASSERT_TRUE(dense.result.solved);
    const Deviation sd = AgainstDense(s, dense, c.d);
    EXPECT_LE(sd.x, 1e-9);
    EXPECT_LE(sd.v, 1e-9);
    EXPECT_LE(sd.q, 1e-9);
    EXPECT_LE(sd.s0, 1e-9);
    EXPECT_NEAR(s.residuals.vPv, dense.residuals.vPv, 1e-9 * dense.residuals.vPv);
  }
}

// Two networks side by side, without a sighting between them.
bench::MeshNetwork Beside(bench::MeshNetwork a, const bench::MeshNetwork& b) {
  const auto shift = static_cast<int32_t>(a.points.size());
  for (bench::MeshPoint p : b.points) a.points.push_back({p.x + 5000, p.y});
  for (bench::Sighting s : b.sightings) a.sightings.push_back({s.from + shift, s.to + shift, s.direction, s.distance});
  return a;
}

// Every entry of the cofactor matrix, also those outside the factor's
// pattern (most of them on a line of heights, whose factor has hardly any
// fill; all between two separate networks, which are 0), against the
// extended-precision inverse or pseudo-inverse.
TEST(SparseNormal, EveryCofactorEntry) {
  bench::MeshNetwork line;
  for (int32_t i = 0; i < 12; ++i) {
    line.points.push_back({450000.0 + 300 * i, 500000.0 + 40 * (i % 3)});
    if (i > 0) line.sightings.push_back({i - 1, i});
  }
  const bench::MeshNetwork two = Beside(bench::Mesh(3, 3, 31), bench::Mesh(2, 3, 32));
  const bench::MeshNetwork plane = bench::Mesh(4, 3, 33);
  struct Case {
    const char* name;
    GeneratedEquations eq;
    int32_t d;
  };
  const std::vector<Case> cases = {
      {"line", bench::HeightEquations(line, Known(12, {4}), 1), 0},
      {"two networks", bench::HeightEquations(two, Known(15, {0, 10}), 2), 0},
      {"plane constrained", bench::PlaneEquations(plane, Known(12, {0, 7}), 3), 0},
      {"plane free", bench::PlaneEquations(plane, Known(12, {}), 4), 3},
      {"line free", bench::HeightEquations(line, Known(12, {}), 5), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Compared s = SolveBoth(c.eq, c.d, true);
    ASSERT_TRUE(s.sparse.solved);
    for (size_t e = 0; e < s.wanted.size(); ++e) {
      const auto [i, j] = s.wanted[e];
      EXPECT_NEAR(s.sparse.cofactor[e], static_cast<double>(s.ref.Q(i, j)), 1e-12 * Scale(s.ref, i, j))
          << i << " " << j;
    }
  }
}

// A singular normal matrix: the unknowns without a pivot beyond the datum,
// and the part of the network that moves with them (a point seen with one
// direction only, a part tied to no known point). In the free network the
// datum ties the largest part, wherever its columns are.
TEST(SparseNormal, NamesTheUndeterminedUnknownsAndTheirPart) {
  // A point seen from one station with a direction, nothing more: the last
  // point, or (free network) the first.
  bench::MeshNetwork weakLast = bench::Mesh(4, 4, 41);
  weakLast.points.push_back({weakLast.points[5].x - 350, weakLast.points[5].y + 120});
  weakLast.sightings.push_back({5, 16, true, false});
  // Seen with directions from two stations in line with it.
  bench::MeshNetwork inLine = bench::Mesh(4, 4, 41);
  const bench::MeshPoint s5 = inLine.points[5], s10 = inLine.points[10];
  inLine.points.push_back({s10.x + 0.7 * (s10.x - s5.x), s10.y + 0.7 * (s10.y - s5.y)});
  inLine.sightings.push_back({5, 16, true, false});
  inLine.sightings.push_back({10, 16, true, false});
  bench::MeshNetwork weakFirst = weakLast;
  std::rotate(weakFirst.points.rbegin(), weakFirst.points.rbegin() + 1, weakFirst.points.rend());
  for (bench::Sighting& s : weakFirst.sightings) {
    s.from = (s.from + 1) % 17;
    s.to = (s.to + 1) % 17;
  }
  // A mesh and, beside it, a line of three points: the line last, or first.
  const bench::MeshNetwork mesh = bench::Mesh(4, 4, 42);
  bench::MeshNetwork line;
  line.points = {{450000, 500000}, {450400, 500100}, {450800, 500000}};
  line.sightings = {{0, 1}, {1, 2}};
  struct Case {
    const char* name;
    GeneratedEquations eq;
    int32_t d;
    std::vector<int32_t> part;  // unknowns; one of them has no pivot per defect
    size_t defects;
  };
  const std::vector<Case> cases = {
      {"one direction, constrained", bench::PlaneEquations(weakLast, Known(17, {3, 14}), 1), 0, {48, 49}, 1},
      {"two directions in line", bench::PlaneEquations(inLine, Known(17, {3, 14}), 5), 0, {48, 49}, 1},
      {"one direction, free", bench::PlaneEquations(weakFirst, Known(17, {}), 2), 3, {0, 1}, 1},
      {"part without a known point", bench::HeightEquations(Beside(mesh, line), Known(19, {4}), 3), 0, {16, 17, 18}, 1},
      {"part without the datum", bench::HeightEquations(Beside(mesh, line), Known(19, {}), 4), 1, {16, 17, 18}, 1},
      // The line's stations have one sighting each: its angle at the middle
      // point is not measured either.
      {"plane part without the datum", bench::PlaneEquations(Beside(line, mesh), Known(19, {}), 6), 3,
       {0, 1, 2, 3, 4, 5, 6, 7, 8}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> column;
    const SparseRows a = bench::KeptColumns(c.eq.a, column);
    std::vector<int32_t> part;
    for (int32_t t : c.part) {
      if (column[static_cast<size_t>(t)] >= 0) part.push_back(column[static_cast<size_t>(t)]);
    }
    const SparseNormalSolution s = SolveSparseNormal(a, c.eq.p, c.eq.l, c.d, {{0, 0}});
    EXPECT_FALSE(s.solved);
    EXPECT_TRUE(s.x.empty());
    EXPECT_EQ(s.analysis.part, part);
    EXPECT_EQ(s.analysis.undetermined.size(), c.defects);
    for (int32_t u : s.analysis.undetermined) EXPECT_NE(std::find(part.begin(), part.end(), u), part.end()) << u;
    // The dense solution's analysis is the same.
    const NormalAnalysis dense = AnalyseSparseNormal(a, c.eq.p, c.d);
    EXPECT_EQ(dense.undetermined, s.analysis.undetermined);
    EXPECT_EQ(dense.part, s.analysis.part);
  }
}

// A free network whose last d columns do not fix its datum (two orientations
// and a y coordinate: the network can still move along x): the solution
// takes other datum columns and is the pseudo-inverse's all the same.
TEST(SparseNormal, ADatumTheLastColumnsDoNotFix) {
  const bench::MeshNetwork plane = bench::Mesh(4, 4, 51);
  const GeneratedEquations eq = bench::PlaneEquations(plane, Known(16, {}), 7);
  // The orientations of points 2 and 9 and the y of point 5 made the last
  // unknowns.
  const std::vector<int32_t> last = {3 * 5 + 1, 3 * 2 + 2, 3 * 9 + 2};
  std::vector<int32_t> to(static_cast<size_t>(eq.unknowns));
  int32_t next = 0;
  for (int32_t t = 0; t < eq.unknowns; ++t) {
    if (std::find(last.begin(), last.end(), t) == last.end()) to[static_cast<size_t>(t)] = next++;
  }
  for (int32_t t : last) to[static_cast<size_t>(t)] = next++;
  GeneratedEquations moved;
  moved.unknowns = moved.a.cols = eq.unknowns;
  for (int32_t r = 0; r < eq.a.rows; ++r) {
    std::vector<std::pair<int32_t, double>> row;
    for (size_t k = eq.a.Begin(r); k < eq.a.End(r); ++k) row.emplace_back(to[static_cast<size_t>(eq.a.index[k])], eq.a.value[k]);
    moved.Add(row, eq.p[static_cast<size_t>(r)], eq.l[static_cast<size_t>(r)]);
  }
  const Compared c = SolveBoth(moved, 3);
  ASSERT_TRUE(c.sparse.solved);
  EXPECT_EQ(c.sparse.analysis.datum.size(), 3u);
  EXPECT_NE(c.sparse.analysis.datum, std::vector<int32_t>({45, 46, 47}));
  const Deviation sr = AgainstReference(c);
  EXPECT_LE(sr.x, 1e-9);
  EXPECT_LE(sr.q, 1e-9);
  const NormalAnalysis dense = AnalyseSparseNormal(c.a, moved.p, 3);
  EXPECT_TRUE(dense.Solvable());
  EXPECT_EQ(dense.datum.size(), 3u);
  EXPECT_NE(dense.datum, std::vector<int32_t>({45, 46, 47}));
}

// A group's own block singular or not: a station that sights one known
// point with a direction and a distance (on a circle about it), or two
// (fixed); a point seen with a direction and a distance (fixed), or with two
// directions in line; a group without equations.
TEST(SparseNormal, LocallyUndeterminedGroups) {
  // Unknowns 0, 1, 2: x, y and orientation of station A; 3, 4: x, y of B.
  GeneratedEquations eq;
  eq.unknowns = eq.a.cols = 5;
  eq.Add({{0, 0.3}, {1, -0.2}, {2, -1.0}}, 4.0, 0.1);  // A -> K1, direction
  eq.Add({{0, 0.6}, {1, 0.8}}, 1.0, 0.0);               // A -> K1, distance
  eq.Add({{3, -0.5}, {4, 0.1}}, 4.0, 0.1);              // K1 -> B, direction
  eq.Add({{3, 0.2}, {4, 0.98}}, 1.0, 0.0);              // K1 -> B, distance
  const std::vector<int32_t> groups = {0, 0, 0, 1, 1};
  EXPECT_EQ(LocallyUndetermined(eq.a, eq.p, groups), std::vector<int32_t>({2}));
  eq.Add({{0, -0.1}, {1, 0.25}, {2, -1.0}}, 4.0, 0.1);  // A -> K2, direction
  EXPECT_EQ(LocallyUndetermined(eq.a, eq.p, groups), std::vector<int32_t>({}));
  // B seen with directions in line only (and unknown 0 in no group): the
  // second of its columns goes.
  GeneratedEquations inLine;
  inLine.unknowns = inLine.a.cols = 3;
  inLine.Add({{0, -1.0}, {1, 0.3}, {2, -0.4}}, 4.0, 0.1);
  inLine.Add({{1, 0.6}, {2, -0.8}}, 2.0, 0.0);
  EXPECT_EQ(LocallyUndetermined(inLine.a, inLine.p, {-1, 1, 1}), std::vector<int32_t>({2}));
  GeneratedEquations none;
  none.unknowns = none.a.cols = 2;
  EXPECT_EQ(LocallyUndetermined(none.a, none.p, {0, 0}), std::vector<int32_t>({0, 1}));
  EXPECT_EQ(CodeOf([&] { LocallyUndetermined(inLine.a, inLine.p, {1, 1}); }), kRangeCheck);
}

// No unknowns, no equations, no more unknowns than the datum defect, and
// sizes that do not fit.
TEST(SparseNormal, EmptyAndDegenerateSystems) {
  SparseRows none;  // 0 x 0
  SparseRows noUnknowns;
  noUnknowns.rows = 2;
  noUnknowns.start = {0, 0, 0};
  SparseRows noEquations;
  noEquations.cols = 2;
  SparseRows datumOnly;  // three unknowns, all of them datum columns
  datumOnly.rows = 2;
  datumOnly.cols = 3;
  datumOnly.start = {0, 2, 4};
  datumOnly.index = {0, 1, 1, 2};
  datumOnly.value = {1.0, -1.0, 1.0, -1.0};

  SparseNormalSolution s = SolveSparseNormal(none, {}, {}, 0, {});
  EXPECT_TRUE(s.solved);
  EXPECT_TRUE(s.x.empty() && s.cofactor.empty());

  s = SolveSparseNormal(noUnknowns, {4.0, 1.0}, {0.5, -2.0}, 0, {});
  EXPECT_TRUE(s.solved);
  EXPECT_TRUE(s.x.empty());

  s = SolveSparseNormal(noEquations, {}, {}, 0, {{1, 0}});
  EXPECT_FALSE(s.solved);
  EXPECT_EQ(s.analysis.undetermined, std::vector<int32_t>({0, 1}));
  EXPECT_EQ(s.analysis.part, std::vector<int32_t>({0, 1}));

  s = SolveSparseNormal(datumOnly, {1.0, 2.0}, {0.3, 0.1}, 3, {{0, 0}, {2, 1}});
  EXPECT_TRUE(s.solved);
  EXPECT_EQ(s.x, std::vector<double>({0.0, 0.0, 0.0}));
  EXPECT_EQ(s.cofactor, std::vector<double>({0.0, 0.0}));

  s = SolveSparseNormal(datumOnly, {1.0, 2.0}, {0.3, 0.1}, 4, {});
  EXPECT_FALSE(s.solved);
  EXPECT_TRUE(s.analysis.Solvable());

  EXPECT_EQ(CodeOf([&] { SolveSparseNormal(datumOnly, {1.0}, {0.3, 0.1}, 0, {}); }), kRangeCheck);
  EXPECT_EQ(CodeOf([&] { SolveSparseNormal(datumOnly, {1.0, 2.0}, {0.3, 0.1}, 0, {{0, 3}}); }), kRangeCheck);
  SparseRows unordered = datumOnly;
  std::swap(unordered.index[0], unordered.index[1]);
  EXPECT_EQ(CodeOf([&] { SolveSparseNormal(unordered, {1.0, 2.0}, {0.3, 0.1}, 0, {}); }), kRangeCheck);
}

}  // namespace
}  // namespace geo::test
