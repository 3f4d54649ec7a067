// The steps of a plane iteration on tables built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "adjust2d/plane_steps.h"
#include "numeric/angles.h"
#include "support/test_support.h"
#include "textfile/textfile.h"

namespace geo::test {
namespace {

struct Point {
  const char* name;
  double x;
  double y;
  int32_t control;
};

ModuleState MakeState(const std::vector<Point>& points, bool constrained = true) {
  ModuleState state;
  ResetStations(state);
  for (const Point& p : points) {
    const int32_t s = AddStation(state, p.name);
    state.stations[s].x = p.x;
    state.stations[s].y = p.y;
    state.stations[s].isControl = p.control;
  }
  ResetLinks(state);
  state.constrainedAdjustment = constrained ? 1 : 0;
  return state;
}

void Sight(ModuleState& state, int32_t i, int32_t j, double direction, double distance = NO_VALUE) {
  state.links[i][j].direction = direction;
  state.links[i][j].zenith = 100;
  state.links[i][j].distance = distance;
}

// A report written to a scratch file and read back.
struct Report {
  TempDir dir;
  TextFile file;
  Report() { file.OpenRewrite(dir.File("r.RAP")); }
  std::string Text() {
    file.Close();
    return ReadFile(dir.File("r.RAP"));
  }
};

TEST(OrientStations, OffsetDecidedByTheFirstUsableSighting) {
  // B lies due east of A: the bearing is exactly 100 grads.
  ASSERT_EQ(RadToGrad(Bearing(0, 100)), 100.0);
  struct Case {
    double reading;
    double offset;
  };
  for (const Case& c : {Case{95, 0}, Case{95.0001, 10}, Case{105, 0}, Case{104.9999, 10}, Case{300, 0}}) {
    SCOPED_TRACE(c.reading);
    ModuleState state = MakeState({{"A", 1000, 1000, 0}, {"B", 1000, 1100, 0}, {"C", 900, 900, 0}});
    Sight(state, 0, 1, c.reading);
    Report report;
    const double offset = OrientStations(state, report.file);
    EXPECT_EQ(offset, c.offset);
    EXPECT_NEAR(state.stations[0].orientation, NormalizeGrad(100 - (c.offset + c.reading)), 1e-12);
    // Stations without usable directions get 0.
    EXPECT_EQ(state.stations[1].orientation, 0);
    const std::string text = report.Text();
    EXPECT_NE(text.find("\r\nZ mediu statie B:0.0000000\r\n"), std::string::npos);
    const std::string note =
        "\r\n\r\nPentru a evita directiile orientate, am adaugat la dir. masurate 10.00000 grade.\r\n";
    EXPECT_EQ(text.find(note) != std::string::npos, c.offset == 10);
  }
}

TEST(OrientStations, SectionLines) {
  ModuleState state =
      MakeState({{"A", 1000, 1000, 0}, {"B", 1000, 1100, 0}, {"C", 900, 1000, 0}, {"D", NO_VALUE, NO_VALUE, 0}});
  Sight(state, 0, 1, 50);   // Z = 100 - 50 = 50
  Sight(state, 0, 2, 150);  // bearing 200, Z = 50
  Sight(state, 0, 3, 10);   // no coordinates: not used
  Sight(state, 1, 3, 10);
  Report report;
  EXPECT_EQ(OrientStations(state, report.file), 0);
  EXPECT_EQ(report.Text(),
            CrLf({"", "COMPENSARILE ORIENTARILOR IN STATII", std::string(35, '-'),
                  "A->B:Dir.mas:50.0000000 ung.co:100.0000000 Zi=50.0000000",
                  "A->C:Dir.mas:150.0000000 ung.co:200.0000000 Zi=50.0000000", "Z mediu statie A:50.0000000",
                  "Z mediu statie B:0.0000000", "Z mediu statie C:0.0000000", "Z mediu statie D:0.0000000"}));
}

TEST(DirectionFreeTerm, BroughtIntoPlusMinus200) {
  struct Case {
    double z, orientation, l;
  };
  for (const Case& c : {Case{0.0002, 399.9999, 0.0003}, Case{399.9999, 0.0002, -0.0003}, Case{250, 10, -160},
                        Case{10, 250, 160}, Case{300, 100, 200}, Case{100, 300, -200}, Case{12.5, 12.25, 0.25}}) {
    EXPECT_NEAR(DirectionFreeTerm(c.z, c.orientation), c.l, 1e-9) << c.z << " " << c.orientation;
  }
}

TEST(Weights, InTheUnitsOfTheEquations) {
  const double rho = 200 / M_PI;
  for (double d : {10.0, 100.0, 1234.5}) {
    const double centring = rho * 0.002 / d;
    EXPECT_NEAR(DirectionWeight(d), 1 / (centring * centring + 1.6e-7), 1e-9 * DirectionWeight(d));
  }
  EXPECT_NEAR(DirectionWeight(100), 561438.5147, 1e-3);
  EXPECT_NEAR(DistanceWeight(1000), 39952.0431655, 1e-6);
  EXPECT_NEAR(DistanceWeight(0), 40000, 1e-9);
}

// A and B control points, P new, Q at P's position.
ModuleState ControlNetwork(bool constrained) {
  ModuleState state =
      MakeState({{"A", 1000, 1000, 1}, {"B", 1000, 1100, 1}, {"P", 1100, 1050, 0}, {"Q", 1100, 1050, 0}}, constrained);
  Sight(state, 0, 1, 100, 100);  // control to control
  Sight(state, 0, 2, 29.5167, 111.803);
  Sight(state, 2, 3, 7, 0.5);  // coincident points
  for (Statie& s : state.stations) s.orientation = 0;
  return state;
}

TEST(BuildEquations, ControlToControlAndCoincidentPoints) {
  struct Case {
    bool constrained;
    int32_t directions;
    int32_t distances;
  };
  for (const Case& c : {Case{true, 2, 1}, Case{false, 2, 2}}) {
    SCOPED_TRACE(c.constrained);
    const ModuleState state = ControlNetwork(c.constrained);
    Report report;
    EquationStore eq(12);
    BuildDirectionEquations(state, 0, report.file, eq);
    EXPECT_EQ(eq.Count(), c.directions);
    // A->B: in the constrained mode only the -1 of A's orientation unknown.
    std::vector<double> row0(12, 0.0);
    for (size_t e = eq.RowBegin(0); e < eq.RowEnd(0); ++e) row0[eq.Columns()[e]] = eq.Values()[e];
    const double rho = 200 / M_PI;
    const double a = c.constrained ? 0 : rho * 100 / (100.0 * 100.0);
    EXPECT_EQ(row0, std::vector<double>({a, 0, -1, -a, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eq.FreeTerms()[0], 0);
    BuildDistanceEquations(state, report.file, eq);
    EXPECT_EQ(eq.Count(), c.directions + c.distances);
    const std::string text = report.Text();
    EXPECT_NE(text.find("\r\nStatia A\r\n-cu B: pij=561438.5147108 lij=0.0000000" +
                        std::string(c.constrained ? "\r\n" : " a(3)=-0.6366198 a(0)=0.6366198\r\n")),
              std::string::npos);
    // The distance line is written even when it gives no equation.
    EXPECT_NE(text.find("\r\nStatia A\r\n-cu B: pij=39995.2004320 lij=0.0000000" +
                        std::string(c.constrained ? "\r\n" : " b(4)=1.0000000 b(1)=-1.0000000\r\n")),
              std::string::npos);
    // P->Q coincide: neither line nor equation.
    EXPECT_EQ(text.find("-cu Q"), std::string::npos);
  }
}

TEST(LargestCorrections, LargestMagnitudeWithItsSign) {
  struct Case {
    std::vector<double> corrections;
    double expected;
  };
  for (const Case& c : {Case{{-0.5, 0.01}, -0.5}, Case{{0.01, -0.5, 0.3}, -0.5}, Case{{-0.2, -0.3}, -0.3},
                        Case{{0.2, -0.2}, 0.2}, Case{{}, -100000}}) {
    ModuleState state = MakeState({{"A", 0, 0, 0}, {"B", 1, 1, 0}, {"C", 2, 1, 0}, {"D", 3, 1, 0}});
    for (size_t k = 0; k < c.corrections.size(); ++k) {
      Legaturi& link = state.links[0][k + 1];
      link.direction = 1;
      link.distance = 10;
      link.directionCorrection = c.corrections[k];
      link.distanceCorrection = -c.corrections[k];
    }
    const LargestCorrections largest = FindLargestCorrections(state);
    EXPECT_EQ(largest.direction, c.expected);
    EXPECT_EQ(largest.distance, c.expected == -100000 ? -100000 : -c.expected);
  }
}

TEST(WriteErrorEllipses, RelativeBlocksOfTheCofactorMatrix) {
  ModuleState state = MakeState({{"A", 0, 0, 0}, {"B", 100, 50, 0}, {"C", NO_VALUE, NO_VALUE, 0}});
  Sight(state, 0, 1, 10);
  Sight(state, 1, 0, 20);
  Sight(state, 0, 2, 30);  // no coordinates: still a line
  LsqResult solution;
  solution.unknowns.column = {0, 1, 2, 3, 4, 5, -1, -1, -1};
  MatrixSetSize(solution.cofactor, 6, 6);
  Matrice& q = solution.cofactor;
  // Q_AA = [[4, 1], [1, 2]], Q_BB = I, Q_AB = Q_BA = 0.5 I: the block of the
  // difference is [[4, 1], [1, 2]], W = sqrt(8), lambda = 3 +- sqrt(2),
  // axes s0 * 2.1010030 and s0 * 1.2592801, direction 25 grads.
  q(0, 0) = 4, q(0, 1) = 1, q(1, 0) = 1, q(1, 1) = 2;
  q(3, 3) = 1, q(4, 4) = 1;
  q(0, 3) = q(3, 0) = q(1, 4) = q(4, 1) = 0.5;
  q(2, 2) = 99;  // the orientation unknowns take no part
  solution.s0Formed = true;
  solution.s0 = 2;
  {
    Report report;
    WriteErrorEllipses(state, solution, report.file);
    EXPECT_EQ(report.Text(),
              CrLf({"", "ELIPSELE ERORILOR PENTRU DIRECTII", std::string(33, '-'),
                    "De_la  La  Semiaxa_mare  Semiaxa_mica  Orientarea_semiaxei_mari", "A B 4.20201  2.51856  25.00000",
                    "A C 4.20201  2.51856  25.00000", "B A 4.20201  2.51856  25.00000"}));
  }
  // Without s0 the unit weight 1; a removed point contributes zeros, so the
  // block of A and C is Q_AA alone, and qxx = qyy gives -9999.
  solution.s0Formed = false;
  solution.s0 = NO_VALUE;
  q(0, 0) = 2;
  q(0, 1) = q(1, 0) = 0;
  {
    Report report;
    WriteErrorEllipses(state, solution, report.file);
    const std::string text = report.Text();
    EXPECT_NE(text.find("\r\nA C 1.41421  1.41421  -9999.00000\r\n"), std::string::npos);
  }
}

TEST(ApplyPreviousCorrections, AddsAndClears) {
  ModuleState state = MakeState({{"A", 10, 20, 0}, {"B", NO_VALUE, NO_VALUE, 0}});
  state.stations[0].dx = 0.5;
  state.stations[0].dy = -0.25;
  state.stations[1].dx = 3;  // no coordinates: nothing to add to
  Sight(state, 0, 1, 100, 50);
  state.links[0][1].zenith = 50;  // sin 50 grads = sqrt(2)/2
  state.links[0][1].directionCorrection = 0.001;
  state.links[0][1].distanceCorrection = 0.01;
  state.links[1][0].zenith = 0;  // a zero correction never divides by sin 0
  state.links[1][0].distance = 7;
  ApplyPreviousCorrections(state);
  EXPECT_EQ(state.stations[0].x, 10.5);
  EXPECT_EQ(state.stations[0].y, 19.75);
  EXPECT_EQ(state.stations[1].x, NO_VALUE);
  EXPECT_EQ(state.stations[1].dx, 0);
  EXPECT_NEAR(state.links[0][1].direction, 100.001, 1e-12);
  EXPECT_NEAR(state.links[0][1].distance, 50 + 0.01 * std::sqrt(2.0), 1e-12);
  EXPECT_EQ(state.links[0][1].directionCorrection, 0);
  EXPECT_EQ(state.links[0][1].distanceCorrection, 0);
  EXPECT_EQ(state.links[1][0].distance, 7);
}

TEST(LoadCurrentCoordinates, ProThenControlPointsWhenConstrained) {
  for (bool constrained : {true, false}) {
    TempDir dir;
    ModuleState state = MakeState({{"A", 1, 2, 1}, {"B", 3, 4, 0}, {"C", 5, 6, 0}}, constrained);
    state.baseName = dir.File("net");
    WriteFile(state.baseName + ".PRO",
              CrLf({"A  10.00000  20.00000  30.00000", "X  1.0  2.0  3.0", "B  11.00000  21.00000  31.00000"}));
    WriteFile(state.baseName + ".REP", CrLf({"A 100 200 300"}));
    LoadCurrentCoordinates(state);
    EXPECT_EQ(state.stations[0].x, constrained ? 100 : 10);
    EXPECT_EQ(state.stations[0].z, constrained ? 300 : 30);
    EXPECT_EQ(state.stations[1].y, 21);
    EXPECT_EQ(state.stations[2].x, 5);  // not in the list: kept
  }
}

}  // namespace
}  // namespace geo::test
