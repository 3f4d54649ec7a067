#include "provisional/passes.h"

#include "geodesy/stereo70.h"
#include "provisional/provisional_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "numeric/angles.h"
#include "support/test_support.h"
#include "textfile/format.h"

namespace geo {
namespace {

using test::FakeConsole;

TEST(Stereo70DistanceCoefficient, ScaleOfTheProjectionAtTheMeanPosition) {
  EXPECT_EQ(FormatFixed(Stereo70DistanceCoefficient(400000.0, 600000.0, 100.0), 3, 10), "0.9998571718");
  EXPECT_EQ(Stereo70DistanceCoefficient(500000.0, 500000.0, 0.0), 0.99975);
  // Far from the centre the scale grows past 1; a high site shrinks it.
  EXPECT_GT(Stereo70DistanceCoefficient(200000.0, 800000.0, 0.0), 1.0);
  EXPECT_LT(Stereo70DistanceCoefficient(500000.0, 500000.0, 1000.0), 0.99975);
}

// Stations and sightings put straight into the tables.
class PassFixture : public ::testing::Test {
 protected:
  int32_t Add(const std::string& name, double x = NO_VALUE, double y = NO_VALUE, double z = NO_VALUE,
              double orientation = NO_VALUE) {
    const int32_t i = network.Add(name);
    Statie& s = network[i];
    s.x = x;
    s.y = y;
    s.z = z;
    if (orientation != NO_VALUE) SetupOf(i).orientation = orientation;
    return i;
  }
  // The point's setup, made when it has none.
  int32_t SetupIndex(int32_t i) {
    if (network.SetupsOf(i).empty()) return network.AddSetup(i, 0, NO_VALUE);
    return network.SetupsOf(i).front();
  }
  geo::Setup& SetupOf(int32_t i) { return network.SetupAt(SetupIndex(i)); }
  // The measurement of from's setup to `to`, made when there is none.
  Measurement& Cell(int32_t from, int32_t to) {
    const int32_t setup = SetupIndex(from);
    for (int32_t k : network.MeasurementsOf(setup)) {
      if (network.MeasurementAt(k).point == to) return network.MeasurementAt(k);
    }
    Measurement m;
    m.setup = setup;
    m.point = to;
    return network.MeasurementAt(network.AddMeasurement(m));
  }
  PassContext& Ctx() {
    if (!ctx) ctx = std::make_unique<PassContext>(network, console);
    return *ctx;
  }
  // The console lines of the points fixed so far.
  std::vector<std::string> FixLines() {
    ProvisionalResult r;
    r.network = network;
    r.fixes = Ctx().fixes;
    FakeConsole lines;
    WriteFixConsoleLines(lines, r);
    return lines.lines;
  }
  void Restart() {
    network = Network();
    ctx.reset();
  }

  Network network;
  FakeConsole console;
  std::unique_ptr<PassContext> ctx;
};

TEST_F(PassFixture, IntersectionOfTwoRays) {
  const int32_t a = Add("A", 0, 0, NO_VALUE, 0);
  const int32_t b = Add("B", 100, 0, NO_VALUE, 0);
  const int32_t p = Add("P");
  Cell(a, p).direction = 59.03345;
  Cell(b, p).direction = 129.51672;
  Statie S = network[p];
  ASSERT_TRUE(IntersectPoint(Ctx(), p, S));
  EXPECT_NEAR(S.x, 60.0, 1e-4);
  EXPECT_NEAR(S.y, 80.0, 1e-4);
  EXPECT_EQ(network[p].x, S.x);
  EXPECT_EQ(Ctx().progressFlag, 1);
  ASSERT_EQ(Ctx().fixes.size(), 1u);
  EXPECT_EQ(Ctx().fixes[0].sightings, 2);
  EXPECT_EQ(FixLines(), (std::vector<std::string>{
                            "Statia P calculata prin intersectii de vize din statiile (A(59.03345),B(129.51672)",
                            "60.0000  80.0000"}));
  EXPECT_TRUE(console.lines.empty());
}

// The intersection of the rays (P1, b1) and (P2, b2), bearings in grads, by
// the vector form of two lines.
void RayCross(double x1, double y1, double b1, double x2, double y2, double b2, double& x, double& y) {
  const double u1 = std::cos(b1 * M_PI / 200), v1 = std::sin(b1 * M_PI / 200);
  const double u2 = std::cos(b2 * M_PI / 200), v2 = std::sin(b2 * M_PI / 200);
  const double t = ((x2 - x1) * v2 - (y2 - y1) * u2) / (u1 * v2 - v1 * u2);
  x = x1 + t * u1;
  y = y1 + t * v1;
}

TEST_F(PassFixture, ThreeRaysGiveTheMeanOfTheirThreePairs) {
  const int32_t a = Add("A", 0, 0, NO_VALUE, 10);
  const int32_t b = Add("B", 100, 0, NO_VALUE, 20);
  const int32_t c = Add("C", 0, 100, NO_VALUE, 30);
  const int32_t p = Add("P");
  // Not quite concurrent, so the three pairs differ.
  const double ba = 59.03345, bb = 129.51672, bc = 379.4;
  Cell(a, p).direction = ba - 10;
  Cell(b, p).direction = bb - 20;
  Cell(c, p).direction = bc - 30;
  double x1, y1, x2, y2, x3, y3;
  RayCross(0, 0, ba, 100, 0, bb, x1, y1);
  RayCross(0, 0, ba, 0, 100, bc, x2, y2);
  RayCross(100, 0, bb, 0, 100, bc, x3, y3);
  Statie S = network[p];
  ASSERT_TRUE(IntersectPoint(Ctx(), p, S));
  EXPECT_NEAR(S.x, (x1 + x2 + x3) / 3, 1e-9);
  EXPECT_NEAR(S.y, (y1 + y2 + y3) / 3, 1e-9);
  EXPECT_GT(std::fabs(y2 - y1), 0.01);
  EXPECT_EQ(FixLines().at(0),
            "Statia P calculata prin intersectii de vize din statiile (A(59.03345),B(129.51672)"
            "(A(59.03345),C(379.40000)(B(129.51672),C(379.40000)");
  EXPECT_EQ(Ctx().fixes.at(0).sightings, 3);
}

TEST_F(PassFixture, ParallelRaysAreLeftOut) {
  const int32_t a = Add("A", 0, 0, NO_VALUE, 0);
  const int32_t b = Add("B", -50, -50, NO_VALUE, 0);
  const int32_t p = Add("P");
  Cell(a, p).direction = 50;
  Cell(b, p).direction = 50;
  Statie S = network[p];
  EXPECT_FALSE(IntersectPoint(Ctx(), p, S));
  EXPECT_EQ(S.x, NO_VALUE);
  EXPECT_EQ(Ctx().progressFlag, 0);
  EXPECT_TRUE(Ctx().fixes.empty());

  // A third station: the two pairs it forms fix the point.
  const int32_t c = Add("C", 100, 0, NO_VALUE, 0);
  ctx.reset();
  Cell(a, p).direction = 50;
  Cell(b, p).direction = 50;
  Cell(c, p).direction = 150;
  S = network[p];
  ASSERT_TRUE(IntersectPoint(Ctx(), p, S));
  EXPECT_NEAR(S.x, 50.0, 1e-9);
  EXPECT_NEAR(S.y, 50.0, 1e-9);
  EXPECT_EQ(FixLines(), (std::vector<std::string>{"Statia P calculata prin intersectii de vize din statiile "
                                                   "(A(50.00000),C(150.00000)(B(50.00000),C(150.00000)",
                                                   "50.0000  50.0000"}));
  EXPECT_EQ(Ctx().fixes.at(0).sightings, 3);
}

TEST_F(PassFixture, RaysNeedOrientedKnownStations) {
  const int32_t a = Add("A", 0, 0, NO_VALUE, 0);
  const int32_t b = Add("B", 100, 0);                           // no orientation
  const int32_t c = Add("C", NO_VALUE, NO_VALUE, NO_VALUE, 0);  // no position
  const int32_t p = Add("P");
  Cell(a, p).direction = 50;
  Cell(b, p).direction = 150;
  Cell(c, p).direction = 150;
  Statie S = network[p];
  EXPECT_FALSE(IntersectPoint(Ctx(), p, S));
}

TEST_F(PassFixture, ResectionFromThreeKnownPoints) {
  for (double offset : {0.0, 37.0}) {
    Restart();
    const int32_t k1 = Add("K1", 100, 0);
    const int32_t k2 = Add("K2", 0, 100);
    const int32_t k3 = Add("K3", -100, 0);
    const int32_t p = Add("P");
    Cell(p, k1).direction = 0 + offset;
    Cell(p, k2).direction = 100 + offset;
    Cell(p, k3).direction = 200 + offset;
    Statie S = network[p];
    ASSERT_TRUE(ResectPoint(Ctx(), p, S)) << offset;
    EXPECT_NEAR(S.x, 0.0, 1e-9);
    EXPECT_NEAR(S.y, 0.0, 1e-9);
    EXPECT_EQ(network[p].y, S.y);
    EXPECT_EQ(FixLines().at(0), "Statia P calculata prin retrointersectie din 3 vize.");
  }
}

TEST_F(PassFixture, ResectionNeedsThreeKnownPointsReadAtThePoint) {
  const int32_t k1 = Add("K1", 100, 0, NO_VALUE, 0);
  const int32_t k2 = Add("K2", 0, 100, NO_VALUE, 0);
  const int32_t k3 = Add("K3");
  const int32_t p = Add("P");
  Cell(p, k1).direction = 0;
  Cell(p, k2).direction = 100;
  Cell(p, k3).direction = 200;  // K3 has no position
  Cell(k1, p).direction = 200;  // a reading towards P taken at K1
  Statie S = network[p];
  EXPECT_FALSE(ResectPoint(Ctx(), p, S));
  EXPECT_FALSE(IntersectPoint(Ctx(), p, S));
  network[k3].x = -100;
  network[k3].y = 0;
  EXPECT_TRUE(ResectPoint(Ctx(), p, S));
  EXPECT_NEAR(S.x, 0.0, 1e-9);
}

TEST_F(PassFixture, ATripleWithAFailedCotangentIsLeftOut) {
  const int32_t k1 = Add("K1", 100, 0);
  const int32_t k1b = Add("K1B", 200, 0);  // behind K1: read at the same direction
  const int32_t k2 = Add("K2", 0, 100);
  const int32_t k3 = Add("K3", -100, 0);
  const int32_t p = Add("P");
  Cell(p, k1).direction = 30;
  Cell(p, k1b).direction = 30;
  Cell(p, k2).direction = 130;
  Cell(p, k3).direction = 230;
  Statie S = network[p];
  ASSERT_TRUE(ResectPoint(Ctx(), p, S));
  EXPECT_NEAR(S.x, 0.0, 1e-9);
  EXPECT_NEAR(S.y, 0.0, 1e-9);
  // The triples (K1, K1B, K2) and (K1, K1B, K3) fail on the zero angle:
  // each is said once, with the station and the sightings left out, on the
  // console and for the report; nothing waits for the user.
  const std::vector<std::string> notes = {
      "EROARE COTANGENTA ! Statia P: vizele catre K1, K1B si K2 au fost lasate deoparte.",
      "EROARE COTANGENTA ! Statia P: vizele catre K1, K1B si K3 au fost lasate deoparte."};
  EXPECT_EQ(console.lines, notes);
  EXPECT_EQ(Ctx().notes, notes);
  EXPECT_EQ(FixLines().at(0), "Statia P calculata prin retrointersectie din 4 vize.");
  // Tried again (a later pass), the same triples are not said again.
  S = network[p];
  S.x = S.y = NO_VALUE;
  network[p].x = network[p].y = NO_VALUE;
  ASSERT_TRUE(ResectPoint(Ctx(), p, S));
  EXPECT_EQ(Ctx().notes, notes);
}

TEST_F(PassFixture, OrientationAndPolarPointWithHeight) {
  const int32_t a = Add("A", 1000, 2000, 100);
  const int32_t b = Add("B", 1100, 2100);
  const int32_t p = Add("P");
  SetupOf(a).instrumentHeight = 1.5;
  Cell(a, b).direction = 0;
  Measurement& toP = Cell(a, p);
  toP.direction = 50;
  toP.zenith = 99;
  toP.distance = 100;
  toP.targetHeight = 1.5;
  OrientSetup(Ctx(), SetupIndex(a));
  EXPECT_DOUBLE_EQ(SetupOf(a).orientation, 50.0);  // the bearing A->B
  FixPolarPoints(Ctx(), SetupIndex(a));
  const Statie& P = network[p];
  const double hd = 100 * std::sin(99 * M_PI / 200);
  EXPECT_NEAR(P.x, 1000 + hd * std::cos(M_PI / 2), 1e-9);
  EXPECT_NEAR(P.y, 2000 + hd, 1e-9);
  EXPECT_NEAR(P.z, 100 + 100 * std::cos(99 * M_PI / 200), 1e-12);
  EXPECT_EQ(Ctx().progressFlag, 1);
}

TEST_F(PassFixture, PolarPointsNeedAZenithAndADistance) {
  const int32_t a = Add("A", 0, 0, 100, 0);
  const int32_t p = Add("P");
  const int32_t q = Add("Q");
  SetupOf(a).instrumentHeight = 1.5;
  Measurement& toP = Cell(a, p);
  toP.direction = 10;
  toP.distance = 50;  // no zenith
  toP.targetHeight = 1.5;
  Measurement& toQ = Cell(a, q);
  toQ.direction = 10;
  toQ.zenith = 100;  // no distance
  toQ.targetHeight = 1.5;
  FixPolarPoints(Ctx(), SetupIndex(a));
  EXPECT_EQ(network[p].x, NO_VALUE);
  EXPECT_EQ(network[p].z, NO_VALUE);
  EXPECT_EQ(network[q].x, NO_VALUE);
  EXPECT_EQ(Ctx().progressFlag, 0);
}

TEST_F(PassFixture, AHeightForAPlacedTargetIsStoredInTheLastPass) {
  const int32_t a = Add("A", 0, 0, 100, 0);
  const int32_t p = Add("P", 30, 40);
  SetupOf(a).instrumentHeight = 1.6;
  Measurement& toP = Cell(a, p);
  toP.direction = 10;
  toP.zenith = 100;
  toP.distance = 50;
  toP.targetHeight = 1.2;
  ControlPointData none;
  RunPasses(Ctx(), none);
  EXPECT_EQ(network[p].x, 30.0);
  EXPECT_NEAR(network[p].z, 100.4, 1e-12);
  EXPECT_EQ(Ctx().progressFlag, 0);
}

TEST_F(PassFixture, FreeNetworkBringsControlPointsInOneAtATime) {
  // Control points A and B sight each other; A sights P with a distance.
  const int32_t p = Add("P");
  const int32_t b = Add("B");
  const int32_t a = Add("A");
  Cell(a, b).direction = 0;
  Cell(b, a).direction = 300;
  Measurement& toP = Cell(a, p);
  toP.direction = 100;
  toP.zenith = 100;
  toP.distance = 10;
  const Measurement measured = toP;
  ControlPointData data;
  data.controlPoints = {{"A", 0, 0, 5}, {"B", 0, 100, 6}, {"B", 0, 200, 7}};
  data.controlPointCount = 3;

  // No pass fixes anything before two control points are in.
  EXPECT_TRUE(FreeNetworkStart(Ctx(), data));
  EXPECT_EQ(network[b].x, 0.0);
  EXPECT_EQ(network[b].y, 200.0);  // the last entry of the name
  EXPECT_EQ(network[b].z, 7.0);
  EXPECT_EQ(network[b].isControl, 1);
  EXPECT_EQ(network[a].x, NO_VALUE);
  EXPECT_TRUE(FreeNetworkStart(Ctx(), data));
  EXPECT_EQ(network[a].y, 0.0);
  EXPECT_FALSE(FreeNetworkStart(Ctx(), data));  // none left without a position
  EXPECT_EQ(Ctx().activatedCount, 2);

  Restart();
  Add("P");
  Add("B");
  Add("A");
  Cell(2, 1).direction = 0;
  Cell(1, 2).direction = 300;
  Measurement& again = Cell(2, 0);
  again.direction = measured.direction;
  again.zenith = measured.zenith;
  again.distance = measured.distance;
  RunPasses(Ctx(), data);
  EXPECT_EQ(Ctx().activatedCount, 2);
  const Statie& P = network[0];
  // A's orientation is the bearing A->B (100 grads): P lies 10 m south.
  EXPECT_NEAR(P.x, -10.0, 1e-9);
  EXPECT_NEAR(P.y, 0.0, 1e-9);
}

}  // namespace
}  // namespace geo
