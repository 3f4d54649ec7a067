// Without the matrix files the iterations solve through a sparse factor: the
// same coordinates, s0, ellipses and statistics as the dense path, and no
// matrix file left beside the results.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../bench/network_generator.h"
#include "support/survey_files.h"

namespace geo::test {
namespace {

// These are the suffixes of the matrix files written while dumps are on. They are checked both
// after "." and after ".1".
const char* const kDumps[] = {"A", "P", "L", "AT", "ATP", "ATPL", "N", "N1", "N1S", "NN", "NNE", "NNE1", "NNN", "X", "V"};

struct Generated : SurveyFiles {
  // The empty field book and control list are replaced by the generated network files. With the
  // seed fixed at 4, two instances with the same point count read identical data.
  Generated(int points, int32_t constrained, bool dumps) : SurveyFiles("net", "", "") {
    bench::NetworkOptions opt;
    opt.points = points;
    opt.noise = true;
    opt.seed = 4;
    // Mode and dump switch are set before Provisional so that the provisional step runs with them.
    bench::WriteNetworkFiles(bench::GenerateNetwork(opt), state.baseName);
    state.constrainedAdjustment = constrained;
    state.writeDumps = dumps;
    Provisional();
  }
};

TEST(SparsePath, AgreesWithTheDensePath) {
  for (int32_t constrained : {1, 0}) {
    SCOPED_TRACE(constrained);
    // The two runs differ only in writeDumps: the first takes the dense path, the second the
    // sparse one.
    Generated dense(120, constrained, true), sparse(120, constrained, false);
    for (int k = 0; k < 2; ++k) {
      const PlaneIteration a = dense.Plane();
      const PlaneIteration b = sparse.Plane();
      ASSERT_TRUE(a.result.solved);
      ASSERT_TRUE(b.result.solved);
      // s0 is compared relative to its size, while corrections, axes, residuals and redundancies
      // use an absolute 1e-9. The w statistic gets 1e-6.
      EXPECT_NEAR(a.result.solution.s0, b.result.solution.s0, 1e-9 * a.result.solution.s0);
      ASSERT_EQ(a.result.solution.corrections.size(), b.result.solution.corrections.size());
      for (size_t t = 0; t < a.result.solution.corrections.size(); ++t) {
        EXPECT_NEAR(a.result.solution.corrections[t], b.result.solution.corrections[t], 1e-9) << t;
      }
      ASSERT_EQ(a.model.ellipses().size(), b.model.ellipses().size());
      for (size_t e = 0; e < a.model.ellipses().size(); ++e) {
        EXPECT_NEAR(a.model.ellipses()[e].ellipse.major, b.model.ellipses()[e].ellipse.major, 1e-9);
        EXPECT_NEAR(a.model.ellipses()[e].ellipse.minor, b.model.ellipses()[e].ellipse.minor, 1e-9);
      }
      const AdjustmentTests& ta = a.result.tests;
      const AdjustmentTests& tb = b.result.tests;
      ASSERT_EQ(ta.tests.size(), tb.tests.size());
      for (size_t r = 0; r < ta.tests.size(); ++r) {
        EXPECT_NEAR(ta.tests[r].residual, tb.tests[r].residual, 1e-9) << r;
        EXPECT_NEAR(ta.tests[r].redundancy, tb.tests[r].redundancy, 1e-9) << r;
        EXPECT_NEAR(ta.tests[r].w, tb.tests[r].w, 1e-6) << r;
      }
      EXPECT_EQ(ta.flagged, tb.flagged);
    }
    // Height iterations follow the two plane iterations on the same runs.
    for (int k = 0; k < 2; ++k) {
      const HeightIteration a = dense.Height();
      const HeightIteration b = sparse.Height();
      ASSERT_TRUE(a.result.solved && b.result.solved);
      for (size_t t = 0; t < a.result.solution.corrections.size(); ++t) {
        EXPECT_NEAR(a.result.solution.corrections[t], b.result.solution.corrections[t], 1e-9) << t;
      }
      for (size_t r = 0; r < a.result.tests.tests.size(); ++r) {
        EXPECT_NEAR(a.result.tests.tests[r].redundancy, b.result.tests.tests[r].redundancy, 1e-9) << r;
      }
    }
  }
}

TEST(SparsePath, NoMatrixFileIsLeft) {
  Generated run(40, 1, true);
  run.Plane();
  run.Height();
  for (const char* d : kDumps) {
    // With dumps on, every listed file must exist, except that the names starting with "NN" may be
    // absent.
    ASSERT_TRUE(FileExists(run.Path(std::string(".") + d)) || std::string(d).rfind("NN", 0) == 0) << d;
  }
  // Dumps are turned off in the middle of the run. The files from the earlier iterations must then
  // be gone, in both their "." and ".1" forms.
  run.state.writeDumps = false;
  run.Plane();
  run.Height();
  for (const char* d : kDumps) {
    EXPECT_FALSE(FileExists(run.Path(std::string(".") + d))) << d;
    EXPECT_FALSE(FileExists(run.Path(std::string(".1") + d))) << d;
  }
  const std::string report = ReadFile(run.Path(".RAP"));
  const std::string line = "\r\nMatricele intermediare nu au fost scrise (scrierea lor este oprita).\r\n";
  const size_t first = report.find(line);
  ASSERT_NE(first, std::string::npos);
  // The notice must appear twice, once for the plane and once for the height iteration.
  EXPECT_NE(report.find(line, first + 1), std::string::npos);  // the plane and the height iteration
  // The CSV results are still written when the matrices are not.
  EXPECT_TRUE(FileExists(run.Path(".OBS.csv")));
  EXPECT_TRUE(FileExists(run.Path(".1PTS.csv")));
}

}  // namespace
}  // namespace geo::test
