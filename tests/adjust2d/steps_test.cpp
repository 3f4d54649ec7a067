// The steps of a plane iteration on tables built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "adjust2d/plane_model.h"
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

Network MakeNetwork(const std::vector<Point>& points) {
  Network net;
  for (const Point& p : points) {
    const int32_t s = net.Add(p.name);
    net[s].x = p.x;
    net[s].y = p.y;
    net[s].isControl = p.control;
  }
  return net;
}

// The point's one setup, made when it has none.
Setup& SetupOf(Network& net, int32_t i) {
  if (net.SetupsOf(i).empty()) net.AddSetup(i, 0, NO_VALUE);
  return net.SetupAt(net.SetupsOf(i).front());
}

void Sight(Network& net, int32_t i, int32_t j, double direction, double distance = NO_VALUE) {
  SetupOf(net, i);
  Measurement m;
  m.setup = net.SetupsOf(i).front();
  m.point = j;
  m.direction = direction;
  m.zenith = 100;
  m.distance = distance;
  net.AddMeasurement(m);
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
    Network net = MakeNetwork({{"A", 1000, 1000, 0}, {"B", 1000, 1100, 0}, {"C", 900, 900, 0}});
    Sight(net, 0, 1, c.reading);
    PlaneModel model(true);
    model.OrientStations(net);
    EXPECT_EQ(model.offset(), c.offset);
    EXPECT_NEAR(SetupOf(net, 0).orientation, NormalizeGrad(100 - (c.offset + c.reading)), 1e-12);
    Report report;
    model.WriteOrientations(net, report.file);
    const std::string text = report.Text();
    // Points without usable directions show 0.
    EXPECT_NE(text.find("\r\nZ mediu statie B:0.0000000\r\n"), std::string::npos);
    const std::string note =
        "\r\n\r\nPentru a evita directiile orientate, am adaugat la dir. masurate 10.00000 grade.\r\n";
    EXPECT_EQ(text.find(note) != std::string::npos, c.offset == 10);
  }
}

// A point on the station's own spot has no bearing: it takes no part in the
// orientation.
TEST(OrientStations, SectionLines) {
  Network net = MakeNetwork({{"A", 1000, 1000, 0},
                             {"B", 1000, 1100, 0},
                             {"C", 900, 1000, 0},
                             {"D", NO_VALUE, NO_VALUE, 0},
                             {"E", 1000, 1000, 0}});
  Sight(net, 0, 1, 50);   // Z = 100 - 50 = 50
  Sight(net, 0, 2, 150);  // bearing 200, Z = 50
  Sight(net, 0, 3, 10);   // no coordinates: not used
  Sight(net, 0, 4, 77);   // on A's spot: not used
  Sight(net, 1, 3, 10);
  PlaneModel model(true);
  model.OrientStations(net);
  EXPECT_EQ(model.offset(), 0);
  Report report;
  model.WriteOrientations(net, report.file);
  EXPECT_EQ(report.Text(),
            CrLf({"", "COMPENSARILE ORIENTARILOR IN STATII", std::string(35, '-'),
                  "A->B:Dir.mas:50.0000000 ung.co:100.0000000 Zi=50.0000000",
                  "A->C:Dir.mas:150.0000000 ung.co:200.0000000 Zi=50.0000000", "Z mediu statie A:50.0000000",
                  "Z mediu statie B:0.0000000", "Z mediu statie C:0.0000000", "Z mediu statie D:0.0000000",
                  "Z mediu statie E:0.0000000"}));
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
Network ControlNetwork() {
  Network net = MakeNetwork({{"A", 1000, 1000, 1}, {"B", 1000, 1100, 1}, {"P", 1100, 1050, 0}, {"Q", 1100, 1050, 0}});
  Sight(net, 0, 1, 100, 100);  // control to control
  Sight(net, 0, 2, 29.5167, 111.803);
  Sight(net, 2, 3, 7, 0.5);  // coincident points
  for (int32_t k = 0; k < net.SetupCount(); ++k) net.SetupAt(k).orientation = 0;
  return net;
}

TEST(BuildEquations, ControlToControlAndCoincidentPoints) {
  struct Case {
    bool constrained;
    size_t distanceEquations;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
    SCOPED_TRACE(c.constrained);
    const Network net = ControlNetwork();
    PlaneModel model(c.constrained);
    model.BuildDirectionEquations(net);
    ASSERT_EQ(model.directions().size(), 2u);
    // A->B: in the constrained mode no coordinate coefficient, only the -1 of
    // A's orientation unknown in its equation.
    const PlaneEquation& ab = model.directions()[0];
    const double rho = 200 / M_PI;
    const double a = c.constrained ? 0 : rho * 100 / (100.0 * 100.0);
    EXPECT_EQ(ab.c.ai, a);
    EXPECT_EQ(ab.c.bi, 0);
    EXPECT_EQ(ab.c.aj, -a);
    EXPECT_EQ(ab.c.bj, 0);
    EXPECT_EQ(ab.l, 0);
    model.BuildDistanceEquations(net);
    // The distance line is written even when it gives no equation.
    ASSERT_EQ(model.distances().size(), 2u);
    size_t formed = 0;
    for (const PlaneEquation& e : model.distances()) formed += e.c.AnyNonZero();
    EXPECT_EQ(formed, c.distanceEquations);
    Report report;
    model.WriteEquationSections(net, report.file);
    const std::string text = report.Text();
    EXPECT_NE(text.find("\r\nStatia A\r\n-cu B: pij=561438.5147108 lij=0.0000000" +
                        std::string(c.constrained ? "\r\n" : " a(3)=-0.6366198 a(0)=0.6366198\r\n")),
              std::string::npos);
    EXPECT_NE(text.find("\r\nStatia A\r\n-cu B: pij=39995.2004320 lij=0.0000000" +
                        std::string(c.constrained ? "\r\n" : " b(4)=1.0000000 b(1)=-1.0000000\r\n")),
              std::string::npos);
    // P->Q coincide: neither line nor equation.
    EXPECT_EQ(text.find("-cu Q"), std::string::npos);
  }
}

TEST(WriteErrorEllipses, RelativeBlocksOfTheCofactorMatrix) {
  Network net = MakeNetwork({{"A", 0, 0, 0}, {"B", 100, 50, 0}, {"C", NO_VALUE, NO_VALUE, 0}});
  Sight(net, 0, 1, 10);
  Sight(net, 1, 0, 20);
  Sight(net, 0, 2, 30);  // no coordinates: no ellipse
  PlaneModel model(true);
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
    model.FindErrorEllipses(net, solution);
    model.WriteErrorEllipses(net, report.file);
    EXPECT_EQ(report.Text(),
              CrLf({"", "ELIPSELE ERORILOR PENTRU DIRECTII", std::string(33, '-'),
                    "De_la  La  Semiaxa_mare  Semiaxa_mica  Orientarea_semiaxei_mari", "A B 4.20201  2.51856  25.00000",
                    "B A 4.20201  2.51856  25.00000"}));
  }
  // Without s0 the unit weight 1; a circle (qxx = qyy, qxy = 0) has no
  // direction: -9999.
  solution.s0Formed = false;
  solution.s0 = NO_VALUE;
  q(0, 0) = 2;
  q(0, 1) = q(1, 0) = 0;
  {
    Report report;
    model.FindErrorEllipses(net, solution);
    model.WriteErrorEllipses(net, report.file);
    const std::string text = report.Text();
    EXPECT_NE(text.find("\r\nA B 1.41421  1.41421  -9999.00000\r\n"), std::string::npos) << text;
  }
}

// The network as an iteration leaves it: coordinates and orientations with
// their corrections, the coordinates as the list holds them (5 decimals);
// the measurements stay as measured.
TEST(ApplyCorrections, AddsTheSolutionsCorrections) {
  Network net = MakeNetwork({{"A", 10, 20, 0}, {"B", NO_VALUE, NO_VALUE, 0}});
  Sight(net, 0, 1, 100, 50);
  SetupOf(net, 0).orientation = 12.5;
  LsqResult solution;
  solution.unknowns.column = {0, 1, 2, -1, -1, -1};
  solution.corrections = {0.5, -0.25000001, 0.001, 0, 0, 0};
  PlaneModel model(true);
  model.TakeSolution(net, solution);
  model.ApplyCorrections(net);
  EXPECT_EQ(net[0].x, 10.5);
  EXPECT_EQ(net[0].y, 19.75);
  EXPECT_NEAR(SetupOf(net, 0).orientation, 12.501, 1e-12);
  EXPECT_EQ(net[1].x, NO_VALUE);
  EXPECT_EQ(net.MeasurementAt(0).direction, 100);
  EXPECT_EQ(net.MeasurementAt(0).distance, 50);
}

}  // namespace
}  // namespace geo::test
