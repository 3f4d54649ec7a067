#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../../bench/network_generator.h"
#include "network/module_state.h"
#include "provisional/provisional.h"
#include "support/test_support.h"

namespace geo {
namespace {

using bench::PointKind;

// A network made from true coordinates with exact observations: every point
// that a polar measurement, an intersection or a resection reaches lands on
// its true position, with its true height.
void CheckAgainstTruth(int points, int32_t constrained) {
  bench::NetworkOptions opt;
  opt.points = points;
  opt.seed = 11;
  const bench::GeneratedNetwork net = bench::GenerateNetwork(opt);
  test::TempDir dir;
  ModuleState state;
  state.baseName = dir.File("adevar");
  state.constrainedAdjustment = constrained;
  bench::WriteNetworkFiles(net, state.baseName);
  test::FakeConsole console;
  ComputeProvisionalCoordinates(state, console);

  int intersections = 0, resections = 0;
  for (const auto& line : console.lines) {
    intersections += line.find("prin intersectii de vize") != std::string::npos;
    resections += line.find("prin retrointersectie") != std::string::npos;
  }
  int expectedIntersections = 0, expectedResections = 0;
  for (const bench::TruePoint& p : net.points) {
    const int32_t i = state.network.Find(p.name);
    ASSERT_NE(i, NOT_FOUND) << p.name;
    const Statie& s = state.network[i];
    EXPECT_NEAR(s.x, p.x, 1e-6) << p.name;
    EXPECT_NEAR(s.y, p.y, 1e-6) << p.name;
    if (p.kind == PointKind::kControl || p.kind == PointKind::kStation) {
      EXPECT_NEAR(s.z, p.z, 1e-6) << p.name;
    } else {
      EXPECT_EQ(s.z, NO_VALUE) << p.name;  // directions only: no height
    }
    expectedIntersections += p.kind == PointKind::kIntersection;
    expectedResections += p.kind == PointKind::kResection;
  }
  EXPECT_GT(expectedIntersections, 0);
  EXPECT_GT(expectedResections, 0);
  EXPECT_EQ(intersections, expectedIntersections);
  EXPECT_EQ(resections, expectedResections);
  EXPECT_EQ(state.network.Count(), points);
}

TEST(TrueNetwork, ConstrainedReachesEveryPointExactly) { CheckAgainstTruth(80, 1); }
TEST(TrueNetwork, FreeReachesEveryPointExactly) { CheckAgainstTruth(80, 0); }

// With realistic noise (5 cc, 2 mm + 2 ppm) and one point in 20 a control
// point, errors must not pile up along the order the points are found:
// every point of a 2000-point network lands within a metre of the truth.
TEST(TrueNetwork, NoisyNetworkStaysWithinAMetre) {
  bench::NetworkOptions opt;
  opt.points = 2000;
  opt.noise = true;
  opt.distancePpm = 2;
  opt.controlEvery = 20;
  opt.seed = 5;
  const bench::GeneratedNetwork net = bench::GenerateNetwork(opt);
  test::TempDir dir;
  ModuleState state;
  state.baseName = dir.File("zgomot");
  state.constrainedAdjustment = 1;
  bench::WriteNetworkFiles(net, state.baseName);
  test::FakeConsole console;
  ComputeProvisionalCoordinates(state, console);
  double largest = 0;
  for (const bench::TruePoint& p : net.points) {
    const Statie& s = state.network[state.network.Find(p.name)];
    ASSERT_TRUE(HasPosition(s)) << p.name;
    largest = std::max(largest, std::hypot(s.x - p.x, s.y - p.y));
    // Every computed point says from how many candidates it was found.
    const ProvisionalQuality& q = state.provisionalQuality.at(static_cast<size_t>(state.network.Find(p.name)));
    if (p.kind != PointKind::kControl) {
      EXPECT_GT(q.candidates, 0) << p.name;
    }
  }
  EXPECT_LT(largest, 1.0);
}

}  // namespace
}  // namespace geo
