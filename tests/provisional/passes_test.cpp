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
    // An orientation set here stands: the station sights no known point.
    if (orientation != NO_VALUE) {
      SetupOf(i).orientation = orientation;
      SetupOf(i).orientationGiven = true;
    }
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
  void Run() {
    ControlPointData none;
    RunPasses(Ctx(), none);
  }
  // The console lines of the points fixed.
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
  Run();
  EXPECT_NEAR(network[p].x, 60.0, 1e-4);
  EXPECT_NEAR(network[p].y, 80.0, 1e-4);
  ASSERT_EQ(Ctx().fixes.size(), 1u);
  EXPECT_EQ(Ctx().fixes[0].sightings, 2);
  EXPECT_EQ(FixLines(), (std::vector<std::string>{
                            "Statia P calculata prin intersectii de vize din statiile (A(59.03345),B(129.51672)",
                            "60.0000  80.0000"}));
  const PointCheck& check = Ctx().checks.at(static_cast<size_t>(p));
  EXPECT_EQ(check.method, FixMethod::kIntersection);
  EXPECT_EQ(check.intersection, 1);
  EXPECT_EQ(check.Candidates(), 1);
  EXPECT_TRUE(console.lines.empty());
}

// Rays from A (0, 0) and B (0, 100) meeting at P on the perpendicular
// bisector of AB, the angle at P given: the pair is a candidate only when
// the rays cut between 15 and 185 grads. The lines from A and B to P make
// the same angle with AB, so they cut at (angle at P) and at 200 - it.
TEST_F(PassFixture, IntersectionsCuttingTooFlatOrTooSteepAreLeftOut) {
  const struct {
    double angleAtP;
    bool placed;
  } cases[] = {{14.9, false}, {15.1, true}, {100.0, true}, {184.9, true}, {185.1, false}};
  for (const auto& c : cases) {
    Restart();
    const int32_t a = Add("A", 0, 0, NO_VALUE, 0);
    const int32_t b = Add("B", 0, 100, NO_VALUE, 0);
    const int32_t p = Add("P");
    const double half = c.angleAtP / 2 * M_PI / 200;
    const double h = 50 / std::tan(half);
    Cell(a, p).direction = std::atan2(50, h) * 200 / M_PI;
    Cell(b, p).direction = 400 - std::atan2(50, h) * 200 / M_PI;
    Run();
    if (!c.placed) {
      EXPECT_EQ(network[p].x, NO_VALUE) << c.angleAtP;
      EXPECT_TRUE(Ctx().fixes.empty()) << c.angleAtP;
      continue;
    }
    EXPECT_NEAR(network[p].x, h, 1e-6) << c.angleAtP;
    EXPECT_NEAR(network[p].y, 50, 1e-6) << c.angleAtP;
  }
}

// Near-parallel rays (0.00002 g apart) once put a point at 1e11 m; with a
// third ray that cuts well, only its two pairs place the point.
TEST_F(PassFixture, NearlyParallelRaysGiveNoCandidate) {
  const int32_t a = Add("A", 0, 0, NO_VALUE, 0);
  const int32_t b = Add("B", -50, -50, NO_VALUE, 0);
  const int32_t p = Add("P");
  Cell(a, p).direction = 50;
  Cell(b, p).direction = 50.00002;
  Run();
  EXPECT_EQ(network[p].x, NO_VALUE);
  EXPECT_TRUE(Ctx().fixes.empty());

  Restart();
  Add("A", 0, 0, NO_VALUE, 0);
  Add("B", -50, -50, NO_VALUE, 0);
  Add("P");
  const int32_t c = Add("C", 100, 0, NO_VALUE, 0);
  Cell(0, 2).direction = 50;
  Cell(1, 2).direction = 50.00002;
  Cell(c, 2).direction = 150;
  Run();
  EXPECT_NEAR(network[2].x, 50.0, 1e-3);
  EXPECT_NEAR(network[2].y, 50.0, 1e-3);
  EXPECT_EQ(Ctx().checks.at(2).intersection, 2);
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
  Run();
  EXPECT_EQ(network[p].x, NO_VALUE);
}

// K1, K2, K3 on the circle of radius 100 about the origin, read from P on
// the line through the origin and (0, -1): the nearer P comes to the
// circle, the flatter the circles of the two angles cut; near it the
// triple is left out.
TEST_F(PassFixture, ResectionNearTheDangerCircleIsLeftOut) {
  const struct {
    double offset;  // of P from the origin
    bool placed;
  } cases[] = {{0, true}, {50, true}, {95, false}, {99.9, false}};
  for (const auto& c : cases) {
    for (double turned : {0.0, 37.0}) {
      Restart();
      const double px = 0, py = -c.offset;
      const PlanePoint known[] = {{100, 0}, {0, 100}, {-100, 0}};
      const int32_t p = Add("P");
      for (int k = 0; k < 3; ++k) {
        const int32_t i = Add("K" + std::to_string(k + 1), known[k].x, known[k].y);
        const double bearing = std::atan2(known[k].y - py, known[k].x - px) * 200 / M_PI;
        Cell(p, i).direction = NormalizeGrad(bearing + turned);
      }
      Run();
      if (!c.placed) {
        EXPECT_EQ(network[p].x, NO_VALUE) << c.offset;
        continue;
      }
      EXPECT_NEAR(network[p].x, px, 1e-6) << c.offset;
      EXPECT_NEAR(network[p].y, py, 1e-6) << c.offset;
      EXPECT_EQ(Ctx().checks.at(static_cast<size_t>(p)).method, FixMethod::kResection);
      EXPECT_EQ(FixLines().at(0), "Statia P calculata prin retrointersectie din 3 vize.");
    }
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
  Run();
  EXPECT_EQ(network[p].x, NO_VALUE);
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
  Run();
  EXPECT_NEAR(network[p].x, 0.0, 1e-9);
  EXPECT_NEAR(network[p].y, 0.0, 1e-9);
  // The triples (K1, K1B, K2) and (K1, K1B, K3) fail on the zero angle:
  // each is said once, however often the point is determined again, on the
  // console and for the report; nothing waits for the user.
  const std::vector<std::string> notes = {
      "EROARE COTANGENTA ! Statia P: vizele catre K1, K1B si K2 au fost lasate deoparte.",
      "EROARE COTANGENTA ! Statia P: vizele catre K1, K1B si K3 au fost lasate deoparte."};
  EXPECT_EQ(console.lines, notes);
  EXPECT_EQ(Ctx().notes, notes);
  EXPECT_EQ(FixLines().at(0), "Statia P calculata prin retrointersectie din 4 vize.");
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
  Run();
  EXPECT_DOUBLE_EQ(SetupOf(a).orientation, 50.0);  // the bearing A->B
  const Statie& P = network[p];
  const double hd = 100 * std::sin(99 * M_PI / 200);
  EXPECT_NEAR(P.x, 1000 + hd * std::cos(M_PI / 2), 1e-9);
  EXPECT_NEAR(P.y, 2000 + hd, 1e-9);
  EXPECT_NEAR(P.z, 100 + 100 * std::cos(99 * M_PI / 200), 1e-12);
  EXPECT_EQ(Ctx().checks.at(static_cast<size_t>(p)).method, FixMethod::kOther);
  EXPECT_EQ(Ctx().checks.at(static_cast<size_t>(p)).polar, 1);
}

// A setup whose orientation was given (a local frame's first) keeps it,
// though its sightings of known points say otherwise.
TEST_F(PassFixture, AGivenOrientationIsKept) {
  const int32_t a = Add("A", 0, 0, NO_VALUE, 10);
  const int32_t b = Add("B", 100, 0);
  const int32_t p = Add("P");
  SetupOf(a).orientationGiven = true;
  Cell(a, b).direction = 0;
  Measurement& toP = Cell(a, p);
  toP.direction = 90;
  toP.zenith = 100;
  toP.distance = 10;
  Run();
  EXPECT_EQ(SetupOf(a).orientation, 10.0);
  EXPECT_NEAR(network[p].x, 0.0, 1e-9);
  EXPECT_NEAR(network[p].y, 10.0, 1e-9);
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
  Run();
  EXPECT_EQ(network[p].x, NO_VALUE);
  EXPECT_EQ(network[p].z, NO_VALUE);
  EXPECT_EQ(network[q].x, NO_VALUE);
}

TEST_F(PassFixture, AHeightForAPlacedTarget) {
  const int32_t a = Add("A", 0, 0, 100, 0);
  const int32_t p = Add("P", 30, 40);
  SetupOf(a).instrumentHeight = 1.6;
  Measurement& toP = Cell(a, p);
  toP.direction = 10;
  toP.zenith = 100;
  toP.distance = 50;
  toP.targetHeight = 1.2;
  Run();
  EXPECT_EQ(network[p].x, 30.0);
  EXPECT_NEAR(network[p].z, 100.4, 1e-12);
}

// P seen from three oriented stations with distances; C's distance is 5 m
// long: P takes the median of its candidates, near the two that agree,
// and the one that disagrees is named with its station and line.
TEST_F(PassFixture, CandidatesThatDisagreeAreNamed) {
  const int32_t a = Add("A", 0, 0, NO_VALUE, 0);
  const int32_t b = Add("B", 100, 0, NO_VALUE, 0);
  const int32_t c = Add("C", 0, 100, NO_VALUE, 0);
  const int32_t p = Add("P");
  const PlanePoint truth{50, 50};
  int32_t line = 10;
  for (int32_t s : {a, b, c}) {
    const PlanePoint at{network[s].x, network[s].y};
    Measurement& m = Cell(s, p);
    m.direction = NormalizeGrad(std::atan2(truth.y - at.y, truth.x - at.x) * 200 / M_PI);
    m.zenith = 100;
    m.distance = std::hypot(truth.x - at.x, truth.y - at.y) + (s == c ? 5.0 : 0.001);
    m.line = line;
    line += 2;
  }
  Run();
  EXPECT_NEAR(network[p].x, 50.0, 0.01);
  EXPECT_NEAR(network[p].y, 50.0, 0.01);
  const PointCheck& check = Ctx().checks.at(static_cast<size_t>(p));
  EXPECT_EQ(check.polar, 3);
  EXPECT_NEAR(check.spread, 5.0, 0.01);
  ASSERT_EQ(Ctx().warnings.size(), 1u);
  const std::vector<std::string> texts = CandidateWarningTexts(network, Ctx().warnings, "T.RAW");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].substr(0, texts[0].find(" la ")),
            "T.RAW, punctul P: candidatii nu se potrivesc (toleranta 0.5 m + 0.0001 x lungimea vizei), posibila "
            "eroare grosolana: polar din C (linia 14)");
  EXPECT_NE(texts[0].find("; in toleranta: 2."), std::string::npos) << texts[0];
}

// A distance of 2e8 m puts its point beyond the coordinate range, a
// zenith angle near 0 with a long distance a height beyond 100 km: neither
// is written; the warnings name the point and the line.
TEST_F(PassFixture, AbsurdCandidatesLeaveThePointWithoutCoordinates) {
  const int32_t a = Add("A", 0, 0, 100, 0);
  const int32_t p = Add("P");
  const int32_t q = Add("Q");
  SetupOf(a).instrumentHeight = 1.5;
  Measurement& toP = Cell(a, p);
  toP.direction = 10;
  toP.zenith = 100;
  toP.distance = 2e8;
  toP.line = 7;
  Measurement& toQ = Cell(a, q);
  toQ.direction = 20;
  toQ.zenith = 0.001;
  toQ.distance = 2e5;
  toQ.targetHeight = 1.5;
  toQ.line = 9;
  Run();
  EXPECT_EQ(network[p].x, NO_VALUE);
  EXPECT_EQ(network[p].y, NO_VALUE);
  EXPECT_NE(network[q].x, NO_VALUE);
  EXPECT_EQ(network[q].z, NO_VALUE);
  EXPECT_EQ(CandidateWarningTexts(network, Ctx().warnings, "T.RAW"),
            (std::vector<std::string>{
                "T.RAW, punctul P: fara coordonate: toti candidatii sunt in afara domeniului coordonatelor (peste "
                "100000000 m): polar din A (linia 7).",
                "T.RAW, punctul Q: fara cota: toate cotele calculate trec de 100000 m in valoare absoluta, din A "
                "(linia 9)."}));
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
