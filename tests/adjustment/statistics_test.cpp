#include "adjustment/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "numeric/dump_writer.h"
#include "support/test_support.h"

namespace geo {
namespace {

using test::CrLf;
using test::FakeConsole;
using test::ReadFile;
using test::TempDir;

// A levelling line A (fixed, not an unknown) -> B -> C and back to A, each
// difference over 1 km (weight 1): h_B - 0 = 1.0, h_C - h_B = 2.0,
// 0 - h_C = -3.3. The misclosure -0.3 spreads evenly: every residual
// (adjusted - observed) is +0.1, f = 1, and by symmetry every redundancy
// number is 1/3.
struct Line {
  Line() {
    eq.Add({{0, 1.0}}, -1.0, 1);
    eq.Add({{0, -1.0}, {1, 1.0}}, -2.0, 1);
    eq.Add({{1, -1.0}}, 3.3, 1);
    LsqOptions options;
    options.wantCofactor = true;
    DumpFiles dumps(dir.File("line"), ".");
    solution = SolveLeastSquares(eq, SelectDeterminedUnknowns(eq), options, dumps, console);
  }
  std::vector<Observation> Observations() const {
    return {{0, 1, ObservationKind::kHeightDifference, 1.0},
            {1, 2, ObservationKind::kHeightDifference, 2.0},
            {2, 0, ObservationKind::kHeightDifference, -3.3}};
  }
  TempDir dir;
  FakeConsole console;
  EquationStore eq{2};
  LsqResult solution;
};

TEST(AdjustmentTests, RedundancyNumbersAndStandardizedResidualsByHand) {
  Line line;
  ASSERT_TRUE(line.solution.solved);
  for (bool apriori : {true, false}) {
    SCOPED_TRACE(apriori);
    const AdjustmentTests t = TestAdjustment(line.eq, line.Observations(), line.solution, apriori);
    EXPECT_EQ(t.f, 1);
    double sum = 0;
    for (const ObservationTest& s : t.tests) {
      EXPECT_NEAR(s.residual, 0.1, 1e-12);
      EXPECT_NEAR(s.redundancy, 1.0 / 3, 1e-12);
      sum += s.redundancy;
      // q_vv = r / p = 1/3: w = v / sqrt(1/3); tau divides by s0 = sqrt(0.03) too.
      const double w = 0.1 / std::sqrt(1.0 / 3);
      EXPECT_NEAR(s.w, apriori ? w : w / std::sqrt(0.03), 1e-9);
      // MDB = sigma delta0 / sqrt(r), sigma = 1 (a priori) or s0.
      EXPECT_NEAR(s.mdb, (apriori ? 1.0 : std::sqrt(0.03)) * t.delta0 * std::sqrt(3.0), 1e-9);
      EXPECT_NE(s.flag, ObservationFlag::kBlunder);
    }
    EXPECT_NEAR(sum, 1, 1e-12);
    EXPECT_NEAR(t.delta0, 3.2905267 + 0.8416212, 1e-6);
    EXPECT_EQ(t.largest.size(), 3u);
  }
  // Plane-like: s0 = sqrt(0.03) against the chi-squared interval of f = 1,
  // [sqrt(0.000982), sqrt(5.0239)]: accepted.
  const AdjustmentTests plane = TestAdjustment(line.eq, line.Observations(), line.solution, true);
  EXPECT_NEAR(plane.lower, std::sqrt(0.00098207), 1e-6);
  EXPECT_NEAR(plane.upper, std::sqrt(5.02389), 1e-5);
  EXPECT_EQ(plane.Verdict(), "ACCEPTAT");
  // Heights: no verdict; with f = 1 there is no tau test.
  const AdjustmentTests heights = TestAdjustment(line.eq, line.Observations(), line.solution, false);
  EXPECT_EQ(heights.Verdict(), "");
  EXPECT_FALSE(heights.outlierTest);
  EXPECT_NEAR(heights.lower, std::sqrt(0.03) * std::sqrt(1 / 5.02389), 1e-6);
}

TEST(AdjustmentTests, ReportAndFileWithoutRedundancy) {
  // Two equations, two unknowns: f = 0, nothing is checked.
  EquationStore eq(2);
  eq.Add({{0, 1.0}}, -1.0, 4);
  eq.Add({{0, -1.0}, {1, 1.0}}, -2.0, 4);
  TempDir dir;
  FakeConsole console;
  LsqOptions options;
  options.wantCofactor = true;
  DumpFiles dumps(dir.File("net"), ".");
  const LsqResult solution = SolveLeastSquares(eq, SelectDeterminedUnknowns(eq), options, dumps, console);
  const AdjustmentTests t = TestAdjustment(
      eq, {{0, 1, ObservationKind::kDistance, 1.0, 12}, {1, 2, ObservationKind::kDirection, 2.0, 7}}, solution, true);
  Network net;
  for (const char* name : {"A", "B,1", "C"}) net.Add(name);
  TextFile report;
  report.OpenRewrite(dir.File("net.RAP"));
  WriteTests(t, net, report);
  report.Close();
  EXPECT_EQ(ReadFile(dir.File("net.RAP")),
            CrLf({"", "TESTE STATISTICE", "----------------", "Test global imposibil (f = 0)",
                  "Test pe observatii (Baarda, alfa 0.1%): |w| critic=3.291; MDB pentru puterea 80%: delta0=4.132",
                  "(v si MDB in cc pentru directii, in mm pentru distante si diferente de nivel)",
                  "Observatii semnalate: 2", "A  B,1  dist  v=     0.00  r=0.000  necontrolata",
                  "B,1  C  dir  v=     0.00  r=0.000  necontrolata"}));
  TextFile observations;
  observations.OpenRewrite(dir.File("net.OBS.csv"));
  WriteObservationFile(t, net, observations);
  observations.Close();
  EXPECT_EQ(ReadFile(dir.File("net.OBS.csv")),
            CrLf({"from,to,kind,observed,computed,residual,redundancy,w,mdb,flag,line",
                  "A,\"B,1\",dist,1.00000,1.00000,0.00,0.000,,,uncontrolled,12",
                  "\"B,1\",C,dir,2.000000,2.000000,0.00,0.000,,,uncontrolled,7"}));
  EXPECT_EQ(TestsSummaryLine(t), "Test global imposibil; observatii semnalate: 2");
}

}  // namespace
}  // namespace geo
