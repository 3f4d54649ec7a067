// The shared least-squares solver on problems small enough to solve by hand.
#include "numeric/lsq.h"
#include "numeric/lsq_reference.h"
#include "numeric/dump_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "textfile/textfile.h"

namespace geo::test {
namespace {

struct Problem {
  TempDir dir;
  FakeConsole console;
  std::string base = dir.File("net");

  LsqResult Solve(const EquationStore& eq, bool constrained, int32_t d, bool cofactor = true, bool dense = false,
                  std::vector<std::pair<int32_t, int32_t>> entries = {}) {
    LsqOptions options;
    options.constrained = constrained;
    options.datumDefect = d;
    options.wantCofactor = cofactor;
    options.cofactorEntries = std::move(entries);
    const UnknownSelection unknowns = SelectDeterminedUnknowns(eq);
    if (dense) return reference::SolveLeastSquares(eq, unknowns, options, base, ".", console);
    DumpFiles dumps(base, ".");
    return SolveLeastSquares(eq, unknowns, options, dumps, console);
  }
  bool Has(const std::string& suffix) const { return FileExists(base + suffix); }
  std::vector<double> Read(const std::string& suffix, int32_t& rows, int32_t& cols) const {
    std::istringstream in(ReadFile(base + suffix));
    in >> rows >> cols;
    std::vector<double> v(static_cast<size_t>(rows) * cols);
    for (double& x : v) in >> x;
    return v;
  }
};

// Unknown 1 has only a coefficient below the zero threshold: it is removed.
// The kept problem: x0 = 1.1, x0 + x2 = 3, x2 = 2 (weight 4). By hand:
// N = [[2, 1], [1, 5]], ATPL = [-4.1, -11], X = N^-1 [4.1, 11] = [9.5/9, 17.9/9],
// V = [-0.4/9, 0.4/9, -0.1/9], vPv = 0.36/81, f = 3 - 2, s0 = 0.6/9.
TEST(SolveLeastSquares, RegularSolutionByHand) {
  EquationStore eq(3);
  eq.Add({{0, 1.0}}, -1.1, 1);
  eq.Add({{0, 1.0}, {1, 1e-11}, {2, 1.0}}, -3, 1);
  eq.Add({{2, 1.0}}, -2, 4);
  Problem pb;
  const LsqResult r = pb.Solve(eq, true, 3);
  ASSERT_TRUE(r.solved);
  EXPECT_EQ(r.unknowns.removed, std::vector<int32_t>({1}));
  EXPECT_EQ(r.unknowns.column, std::vector<int32_t>({0, -1, 1}));
  EXPECT_EQ(r.unknowns.kept, 2);
  EXPECT_TRUE(r.s0Formed);
  EXPECT_NEAR(r.s0, 0.6 / 9, 1e-15);
  ASSERT_EQ(r.corrections.size(), 3u);
  EXPECT_NEAR(r.corrections[0], 9.5 / 9, 1e-14);
  EXPECT_EQ(r.corrections[1], 0.0);
  EXPECT_NEAR(r.corrections[2], 17.9 / 9, 1e-14);
  // The cofactor is N^-1 with its own sign.
  ASSERT_EQ(r.cofactor.rows, 2);
  EXPECT_NEAR(r.cofactor(0, 0), 5.0 / 9, 1e-15);
  EXPECT_NEAR(r.cofactor(0, 1), -1.0 / 9, 1e-15);
  EXPECT_NEAR(r.cofactor(1, 1), 2.0 / 9, 1e-15);

  struct Shape {
    const char* suffix;
    int32_t rows, cols;
  };
  for (const Shape& s : {Shape{".A", 3, 2}, Shape{".P", 3, 3}, Shape{".L", 3, 1}, Shape{".AT", 2, 3},
                         Shape{".ATP", 2, 3}, Shape{".ATPL", 2, 1}, Shape{".N", 2, 2}, Shape{".N1", 2, 2},
                         Shape{".N1S", 2, 2}, Shape{".X", 2, 1}, Shape{".V", 3, 1}}) {
    SCOPED_TRACE(s.suffix);
    int32_t rows = 0, cols = 0;
    pb.Read(s.suffix, rows, cols);
    EXPECT_EQ(rows, s.rows);
    EXPECT_EQ(cols, s.cols);
  }
  EXPECT_FALSE(pb.Has(".NN"));
  int32_t rows = 0, cols = 0;
  EXPECT_EQ(pb.Read(".P", rows, cols), std::vector<double>({1, 0, 0, 0, 1, 0, 0, 0, 4}));
  EXPECT_EQ(pb.Read(".N", rows, cols), std::vector<double>({2, 1, 1, 5}));
  EXPECT_EQ(pb.Read(".ATPL", rows, cols), std::vector<double>({-4.1, -11}));
  const std::vector<double> n1s = pb.Read(".N1S", rows, cols);
  EXPECT_NEAR(n1s[0], -5.0 / 9, 1e-7);
  const std::vector<double> v = pb.Read(".V", rows, cols);
  EXPECT_NEAR(v[0], -0.4 / 9, 1e-7);
  EXPECT_NEAR(v[2], -0.1 / 9, 1e-7);
}

// A levelling triangle without a fixed point: h1 - h0 = 1, h2 - h1 = 2,
// h2 - h0 = 3.3. The misclosure -0.3 splits into three residuals of 0.1;
// f = 3 - 3 + 1, s0 = sqrt(0.03). The free-network X lies in the range of N
// (sum 0): adjusted differences 1.1, 2.1, 3.2.
TEST(SolveLeastSquares, FreeNetworkSolutionByHand) {
  EquationStore eq(3);
  eq.Add({{0, -1.0}, {1, 1.0}}, -1, 1);
  eq.Add({{1, -1.0}, {2, 1.0}}, -2, 1);
  eq.Add({{0, -1.0}, {2, 1.0}}, -3.3, 1);
  Problem pb;
  const LsqResult r = pb.Solve(eq, false, 1);
  ASSERT_TRUE(r.solved);
  EXPECT_TRUE(r.unknowns.removed.empty());
  EXPECT_NEAR(r.s0, std::sqrt(0.03), 1e-12);
  EXPECT_NEAR(r.corrections[0], -4.3 / 3, 1e-12);
  EXPECT_NEAR(r.corrections[1], -1.0 / 3, 1e-12);
  EXPECT_NEAR(r.corrections[2], 5.3 / 3, 1e-12);
  EXPECT_EQ(r.cofactor.rows, 3);
  int32_t rows = 0, cols = 0;
  pb.Read(".NNE", rows, cols);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 2);
  for (const char* s : {".NN", ".NNE1", ".NNN", ".X", ".V"}) EXPECT_TRUE(pb.Has(s)) << s;
  EXPECT_FALSE(pb.Has(".N1S"));
  // The residuals are A X + L in the free solution too.
  const std::vector<double> v = pb.Read(".V", rows, cols);
  EXPECT_NEAR(v[0], 0.1, 1e-7);
  EXPECT_NEAR(v[1], 0.1, 1e-7);
  EXPECT_NEAR(v[2], -0.1, 1e-7);
}

TEST(SolveLeastSquares, EndsWithoutSolution) {
  EquationStore eq(2);
  eq.Add({{0, 1.0}, {1, 1.0}}, -1, 1);
  eq.Add({{0, 1.0}, {1, 1.0}}, -2, 1);
  struct Case {
    bool constrained;
    int32_t d;
    const char* lastDump;
    const char* notWritten;
  };
  // Constrained: ends after .N1. Free with fewer kept unknowns than the datum
  // defect: NNE cannot be formed, the same end.
  for (const Case& c : {Case{true, 3, ".N1", ".N1S"}, Case{false, 3, ".N1", ".NN"}}) {
    Problem pb;
    const LsqResult r = pb.Solve(eq, c.constrained, c.d);
    EXPECT_FALSE(r.solved);
    EXPECT_TRUE(pb.Has(c.lastDump));
    EXPECT_FALSE(pb.Has(c.notWritten));
    EXPECT_FALSE(pb.Has(".X"));
    EXPECT_EQ(pb.console.lines, std::vector<std::string>({"INVERSA MATRICE - Pivot zero ! Matrice singulara !"}));
  }
}

TEST(SolveLeastSquares, NoRedundancyNoS0Line) {
  EquationStore eq(2);
  eq.Add({{0, 2.0}}, -4, 1);
  Problem pb;
  const LsqResult r = pb.Solve(eq, true, 3, false);
  ASSERT_TRUE(r.solved);
  EXPECT_FALSE(r.s0Formed);
  EXPECT_EQ(r.cofactor.rows, 0);
  EXPECT_EQ(r.unknowns.removed, std::vector<int32_t>({1}));
  EXPECT_NEAR(r.corrections[0], 2, 1e-15);
}

// A plane network of stations on a jittered grid: per sighting a direction
// equation (x, y of both ends, the station's orientation) and a distance
// equation; fixed stations give coefficients that are 0, -0.0 or below the
// zero threshold (their unknowns are removed); one equation sets a column
// twice (the later value counts).
EquationStore PlaneNetwork(uint64_t seed, int32_t stations, int32_t fixed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  EquationStore eq(3 * stations);
  auto coefficient = [&](int32_t s, double v) { return s < fixed ? (s % 2 == 0 ? -0.0 : 1e-12) : v; };
  for (int32_t i = 0; i < stations; ++i) {
    for (int32_t step : {1, 2, 5}) {
      const int32_t j = (i + step) % stations;
      const double ai = u(rng) * 60, bi = u(rng) * 60;
      eq.Add({{3 * i, coefficient(i, ai)},
              {3 * i + 1, coefficient(i, bi)},
              {3 * i + 2, -1.0},
              {3 * j, coefficient(j, -ai)},
              {3 * j + 1, coefficient(j, -bi)}},
             u(rng) * 1e-3, 3e5 * (1.5 + u(rng)));
      eq.Add({{3 * j + 1, coefficient(j, -bi / 60)}, {3 * i, coefficient(i, ai / 60)}, {3 * j, coefficient(j, 0.3)}},
             u(rng) * 1e-2, 4e4 * (1.5 + u(rng)));
    }
  }
  eq.Add({{0, 5.0}, {4, 0.5}, {0, 0.25}}, 0.001, 1e4);
  return eq;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The solver with its sparse matrices and its files written beside the
// computation gives what the dense, in-line form gives: every file byte for
// byte, the report, the console, and every result bit for bit.
TEST(SolveLeastSquares, SameFilesAndResultsAsTheDenseForm) {
  EquationStore singular(2);
  singular.Add({{0, 1.0}, {1, 1.0}}, -1, 1);
  singular.Add({{0, 1.0}, {1, 1.0}}, -2, 1);
  // Heights 3 and 4 always observed together: singular beyond the datum
  // defect, so that both inverses of the free solution fail, one after the
  // other.
  EquationStore together(5);
  together.Add({{0, -1.0}, {1, 1.0}}, -1, 1);
  together.Add({{1, -1.0}, {2, 1.0}}, -2, 1);
  together.Add({{0, -1.0}, {2, 1.0}}, -3.3, 1);
  together.Add({{2, -1.0}, {3, 1.0}, {4, 1.0}}, -0.5, 1);
  together.Add({{0, -1.0}, {3, 1.0}, {4, 1.0}}, -3.9, 1);
  struct Case {
    const char* name;
    EquationStore eq;
    bool constrained;
    int32_t d;
    bool solved;
  };
  const std::vector<Case> cases = {{"constrained", PlaneNetwork(1, 14, 2), true, 3, true},
                                   {"free", PlaneNetwork(2, 12, 0), false, 3, true},
                                   {"free with removed unknowns", PlaneNetwork(3, 9, 1), false, 3, true},
                                   {"singular", singular, true, 3, false},
                                   {"fewer unknowns than the datum defect", singular, false, 3, false},
                                   {"free, singular beyond the datum defect", together, false, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EquationStore& eq = c.eq;
    Problem fast, dense;
    const LsqResult r = fast.Solve(eq, c.constrained, c.d, true, false);
    const LsqResult q = dense.Solve(eq, c.constrained, c.d, true, true);
    EXPECT_EQ(r.solved, q.solved);
    EXPECT_EQ(fast.console.lines, dense.console.lines);
    int files = 0;
    for (const char* suffix : {".A", ".P", ".L", ".AT", ".ATP", ".ATPL", ".N", ".N1", ".N1S", ".NN", ".NNE",
                               ".NNE1", ".NNN", ".X", ".V"}) {
      EXPECT_EQ(fast.Has(suffix), dense.Has(suffix)) << suffix;
      if (!dense.Has(suffix)) continue;
      ++files;
      EXPECT_EQ(ReadFile(fast.base + suffix), ReadFile(dense.base + suffix)) << suffix;
    }
    EXPECT_GE(files, 8);
    EXPECT_EQ(r.solved, c.solved);
    EXPECT_EQ(r.unknowns.removed, q.unknowns.removed);
    EXPECT_EQ(r.unknowns.column, q.unknowns.column);
    EXPECT_TRUE(SameBits(r.corrections, q.corrections));
    EXPECT_EQ(r.cofactor.rows, q.cofactor.rows);
    EXPECT_TRUE(SameBits(r.cofactor.data, q.cofactor.data));
    EXPECT_EQ(r.s0Formed, q.s0Formed);
    EXPECT_EQ(std::memcmp(&r.s0, &q.s0, sizeof(double)), 0);
  }
}

// Only some cofactor entries wanted (pairs with a removed unknown, repeated
// pairs, both orders): in the free network these are formed alone, each the
// same bits as in the full products; the constrained solution gives them all.
// The larger network takes more than one block of the product's sums, and
// two threads.
TEST(SolveLeastSquares, WantedCofactorEntriesAreTheFullProducts) {
  for (const auto& [constrained, stations] : {std::pair{false, 16}, std::pair{true, 16}, std::pair{false, 110}}) {
    SCOPED_TRACE(constrained ? "constrained" : "free");
    const EquationStore eq = PlaneNetwork(4, stations, 1);
    std::vector<std::pair<int32_t, int32_t>> entries;
    for (int32_t i = 0; i < stations; ++i) {
      const int32_t j = (i + 5) % stations;
      for (int32_t a : {3 * i, 3 * i + 1, 3 * j, 3 * j + 1}) {
        for (int32_t b : {3 * i, 3 * i + 1, 3 * j + 1}) entries.emplace_back(a, b);
      }
    }
    entries.emplace_back(1, 1);  // removed
    entries.emplace_back(4, 3 * (stations - 1) + 2);
    Problem some, all;
    const LsqResult r = some.Solve(eq, constrained, 3, true, false, entries);
    const LsqResult q = all.Solve(eq, constrained, 3, true, true);
    ASSERT_TRUE(r.solved);
    ASSERT_EQ(r.cofactor.rows, q.cofactor.rows);
    EXPECT_EQ(r.unknowns.removed, std::vector<int32_t>({1}));
    int compared = 0;
    for (const auto& [a, b] : entries) {
      const int32_t ca = r.unknowns.column[static_cast<size_t>(a)];
      const int32_t cb = r.unknowns.column[static_cast<size_t>(b)];
      if (ca < 0 || cb < 0) continue;
      const double x = r.cofactor(ca, cb), y = q.cofactor(ca, cb);
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << a << " " << b << ": " << x << " " << y;
      ++compared;
    }
    EXPECT_GT(compared, 150);
    EXPECT_TRUE(SameBits(r.corrections, q.corrections));
    if (!constrained) {
      EXPECT_EQ(ReadFile(some.base + ".NNN"), ReadFile(all.base + ".NNN"));
    }
  }
}

}  // namespace
}  // namespace geo::test
