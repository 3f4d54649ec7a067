// The shared least-squares solver on problems small enough to solve by hand.
#include "numeric/lsq.h"

#include <gtest/gtest.h>

#include <cmath>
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
  int32_t errorFlag = 7;  // the solver sets it
  std::string base = dir.File("net");

  LsqResult Solve(const EquationStore& eq, bool constrained, int32_t d, bool cofactor = true) {
    LsqOptions options;
    options.baseName = base;
    options.dumpPrefix = ".";
    options.idxSuffix = ".IDX";
    options.s0Label = "s0=";
    options.constrained = constrained;
    options.datumDefect = d;
    options.wantCofactor = cofactor;
    TextFile report;
    report.OpenRewrite(base + ".RAP");
    LsqResult result = SolveLeastSquares(eq, options, report, console, errorFlag);
    report.Close();
    return result;
  }
  std::string Report() const { return ReadFile(base + ".RAP"); }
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
  EXPECT_EQ(pb.errorFlag, 0);
  EXPECT_EQ(ReadFile(pb.base + ".IDX"), CrLf({"1"}));
  EXPECT_EQ(r.removed, std::vector<int32_t>({1}));
  EXPECT_EQ(r.column, std::vector<int32_t>({0, -1, 1}));
  EXPECT_EQ(pb.Report(), CrLf({"Sunt 3 ecuatii cu 2 necunoscute.", "", "s0=   0.06667"}));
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
  EXPECT_EQ(pb.errorFlag, 0);
  EXPECT_EQ(ReadFile(pb.base + ".IDX"), "");
  EXPECT_EQ(pb.Report(), CrLf({"Sunt 3 ecuatii cu 3 necunoscute.", "", "s0=   0.17321"}));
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
    EXPECT_EQ(pb.errorFlag, 1);
    EXPECT_TRUE(pb.Has(c.lastDump));
    EXPECT_FALSE(pb.Has(c.notWritten));
    EXPECT_FALSE(pb.Has(".X"));
    EXPECT_EQ(pb.Report(), CrLf({"Sunt 2 ecuatii cu 2 necunoscute."}));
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
  EXPECT_EQ(pb.Report(), CrLf({"Sunt 1 ecuatii cu 1 necunoscute."}));
  EXPECT_EQ(ReadFile(pb.base + ".IDX"), CrLf({"1"}));
  EXPECT_NEAR(r.corrections[0], 2, 1e-15);
}

}  // namespace
}  // namespace geo::test
