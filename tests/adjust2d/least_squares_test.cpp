// The plane iterations against an independent Gauss-Newton adjustment of the
// same observations: the clicks converge to the least-squares solution of
// what was measured, and s0, the ellipses and the statistics are those of
// that solution.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "network/coordinate_list.h"
#include "oracle.h"
#include "plane_network.h"
#include "textfile/format.h"

namespace geo::test {
namespace {

PlaneNetwork NoisyNetwork() {
  PlaneNetwork network = SmallNetwork();
  network.directionNoise = 0.0004;  // 4 cc
  network.distanceNoise = 0.004;
  network.seed = 11;
  return network;
}

// The coordinate list with every new point moved by the given amounts.
void MoveNewPoints(PlaneRun& run, double metres) {
  std::string pro;
  for (int32_t s = 0; s < run.state.network.Count(); ++s) {
    const Statie& st = run.state.network[s];
    const double shift = st.isControl == 1 ? 0 : metres * (s % 2 == 0 ? 1 : -0.7);
    pro += CoordinateLine(st.name, st.x + shift, st.y + 0.6 * shift, st.z, 5) + "\r\n";
  }
  WriteFile(run.File(".PRO"), pro);
}

std::map<std::string, std::pair<double, double>> Coordinates(const PlaneRun& run) { return run.ReadPro(); }

TEST(PlaneLeastSquares, ThirdClickGivesTheConvergedS0AndEllipses) {
  const PlaneNetwork network = NoisyNetwork();
  PlaneRun run(network, true);
  MoveNewPoints(run, 0.05);
  const OracleResult oracle = AdjustByGaussNewton(run.state.network, true, 1.0, Coordinates(run));
  PlaneIteration third;
  for (int k = 0; k < 3; ++k) third = run.Plane();
  ASSERT_TRUE(third.result.solved);
  EXPECT_EQ(third.result.solution.redundancy, oracle.f);
  EXPECT_NEAR(third.result.solution.s0, oracle.s0, 1e-7 * oracle.s0);
  EXPECT_GT(oracle.s0, 0.3);  // the noise shows: the ellipses do not vanish
  ASSERT_EQ(third.model.ellipses().size(), oracle.ellipses.size());
  for (const RelativeEllipse& e : third.model.ellipses()) {
    const auto& [major, minor] = oracle.ellipses.at({e.station, e.point});
    EXPECT_NEAR(e.ellipse.major, major, 1e-9) << e.station << "->" << e.point;
    EXPECT_NEAR(e.ellipse.minor, minor, 1e-9) << e.station << "->" << e.point;
  }
  // A fourth click changes none of them: they stay put once converged.
  const PlaneIteration fourth = run.Plane();
  EXPECT_NEAR(fourth.result.solution.s0, third.result.solution.s0, 1e-9);
  EXPECT_EQ(third.result.tests.Verdict(), fourth.result.tests.Verdict());
}

TEST(PlaneLeastSquares, PointsMetresOffConvergeToTheLeastSquaresSolution) {
  const PlaneNetwork network = NoisyNetwork();
  PlaneRun run(network, true);
  MoveNewPoints(run, 7.0);
  const auto start = Coordinates(run);
  const OracleResult oracle = AdjustByGaussNewton(run.state.network, true, 1.0, start);
  for (int k = 0; k < 6; ++k) ASSERT_TRUE(run.Plane().result.solved);
  const auto adjusted = Coordinates(run);
  for (const TruePoint& p : network.points) {
    SCOPED_TRACE(p.name);
    EXPECT_NEAR(adjusted.at(p.name).first, oracle.xy.at(p.name).first, 5e-5);
    EXPECT_NEAR(adjusted.at(p.name).second, oracle.xy.at(p.name).second, 5e-5);
    if (!p.control) {
      EXPECT_GT(std::fabs(start.at(p.name).first - oracle.xy.at(p.name).first), 1.0);
    }
  }
}

// The statistics of the third click, observation by observation, against
// the oracle's at convergence: residuals and redundancy numbers (adding up
// to f). The click linearises at the second one's coordinates, a fraction of
// a millimetre from the solution.
TEST(PlaneLeastSquares, StatisticsOfTheSolution) {
  const PlaneNetwork network = NoisyNetwork();
  PlaneRun run(network, true);
  const OracleResult oracle = AdjustByGaussNewton(run.state.network, true, 1.0, Coordinates(run));
  PlaneIteration it;
  for (int k = 0; k < 3; ++k) it = run.Plane();
  const AdjustmentTests& t = it.result.tests;
  ASSERT_EQ(t.tests.size(), oracle.observations.size());
  double sum = 0;
  for (size_t r = 0; r < t.tests.size(); ++r) {
    const OracleObservation& o = oracle.observations[r];
    ASSERT_EQ(t.observations[r].from, o.from);
    ASSERT_EQ(t.observations[r].to, o.to);
    EXPECT_NEAR(t.tests[r].residual, o.residual, 1e-9) << r;
    EXPECT_NEAR(t.tests[r].redundancy, o.redundancy, 1e-7) << r;
    sum += t.tests[r].redundancy;
  }
  EXPECT_NEAR(sum, t.f, 1e-9);
  EXPECT_EQ(t.f, oracle.f);
}

// A planted blunder is flagged and has the largest |w|; without it nothing
// is flagged as a gross error.
TEST(PlaneLeastSquares, APlantedBlunderIsFound) {
  struct Case {
    const char* what;
    double direction;  // added to the reading, grads
    double distance;   // added to the slope distance, m
  };
  for (const Case& c : {Case{"none", 0, 0}, Case{"distance 5 cm", 0, 0.05}, Case{"direction 50 cc", 0.005, 0}}) {
    SCOPED_TRACE(c.what);
    PlaneNetwork network = SmallNetwork();
    network.directionNoise = 0.0002;
    network.distanceNoise = 0.002;
    network.seed = 5;
    PlaneRun run(network, true);
    // N1 -> N4 carries the blunder.
    const int32_t from = run.state.network.Find("N1"), to = run.state.network.Find("N4");
    Network& net = run.state.network;
    int32_t k = -1;
    for (int32_t q : net.SightingsOf(to)) {
      if (net.SetupAt(net.MeasurementAt(q).setup).station == from) k = q;
    }
    ASSERT_GE(k, 0);
    Measurement& m = net.MeasurementAt(k);
    m.direction += c.direction;
    m.distance += c.distance;
    PlaneIteration it;
    for (int k = 0; k < 3; ++k) it = run.Plane();
    const AdjustmentTests& t = it.result.tests;
    size_t blunders = 0;
    for (size_t k : t.flagged) blunders += t.tests[k].flag == ObservationFlag::kBlunder;
    if (c.direction == 0 && c.distance == 0) {
      EXPECT_EQ(blunders, 0u);
      continue;
    }
    ASSERT_FALSE(t.largest.empty());
    const Observation& top = t.observations[t.largest[0]];
    EXPECT_EQ(top.from, from);
    EXPECT_EQ(top.to, to);
    EXPECT_EQ(top.kind, c.distance != 0 ? ObservationKind::kDistance : ObservationKind::kDirection);
    EXPECT_EQ(t.tests[t.largest[0]].flag, ObservationFlag::kBlunder);
  }
}

// Exact observations: every |w| is 0 to rounding, and the global test has
// s0 = 0 below its interval.
TEST(PlaneLeastSquares, ExactObservationsFlagNoGrossError) {
  const PlaneNetwork network = SmallNetwork();
  PlaneRun run(network, true);
  PlaneIteration it;
  for (int k = 0; k < 3; ++k) it = run.Plane();
  const AdjustmentTests& t = it.result.tests;
  for (size_t k = 0; k < t.tests.size(); ++k) {
    EXPECT_NE(t.tests[k].flag, ObservationFlag::kBlunder) << k;
    if (t.tests[k].tested) {
      EXPECT_LT(std::fabs(t.tests[k].w), 1e-3) << k;
    }
  }
  EXPECT_EQ(t.Verdict(), "RESPINS");
  EXPECT_LT(t.s0, t.lower);
}

}  // namespace
}  // namespace geo::test
