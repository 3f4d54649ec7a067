#include "provisional/radiate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "network/line_fields.h"
#include "numeric/angles.h"
#include "provisional/provisional.h"
#include "support/survey_files.h"
#include "support/test_support.h"
#include "textfile/errors.h"
#include "textfile/format.h"

namespace geo {
namespace {

using test::CrLf;
using test::FileExists;
using test::ReadFile;
using test::SurveyFiles;
using test::WriteFile;

struct Point3 {
  double x, y, z;
};

const Point3 K1{1000, 1000, 150}, K2{1500, 1200, 162.34}, K3{1100, 1800, 141.25};
const Point3 D1{1200.123, 900.456, 151.234}, D2{950.321, 1300.654, 149.012}, D4{1600.789, 1500.987, 160.5};

std::string Num(double v) { return FormatFixed(v, 0, 10); }

// Measures from station s (instrument height ih, orientation o) to the
// target t with signal height th, on the ground of a projection whose
// distance coefficient is k.
struct Shot {
  double direction, zenith, slope, horizontal;
};
Shot Measure(const Point3& s, double ih, double o, const Point3& t, double th, double k = 1) {
  double dx = t.x - s.x, dy = t.y - s.y;
  // On the ground the horizontal distance is the plane one divided by k; the
  // height difference is the same.
  double hd = std::sqrt(dx * dx + dy * dy) / k;
  double dh = t.z + th - s.z - ih;
  double dir = RadToGrad(Bearing(dx, dy)) - o;
  if (dir < 0) dir += 400;
  return {dir, RadToGrad(std::atan2(hd, dh)), std::sqrt(hd * hd + dh * dh), hd};
}
std::string Sd(const Shot& m, double dirError = 0) {
  return "SD      " + Num(m.direction + dirError) + "," + Num(m.zenith) + "," + Num(m.slope);
}

// K1 is oriented at 0 grads, its two network sightings 1 cc either side, so
// a plain mean of its orientation values would give 200 grads. A side shot
// before the first setup, a side shot of a network point, an "HV      " side
// shot and a station without a position radiate nothing (an SD line without
// its distance is an error of the field book). D1 is shot from both stations; D4 has a target height of 0.
std::string FieldBook(double k) {
  const double o1 = 0, o2 = 123.456;
  return CrLf({
      "SS      X9,1.500",
      "SD      10.0000,100.0000,50.000",
      "STN     K1,1.550",
      "BKB     K2",
      "BS      K2,1.300",
      Sd(Measure(K1, 1.55, o1, K2, 1.3), 0.0001),
      "FS      K3,1.600",
      Sd(Measure(K1, 1.55, o1, K3, 1.6), -0.0001),
      "SS      D1,1.300",
      Sd(Measure(K1, 1.55, o1, D1, 1.3, k)),
      "SS      D2,1.600",
      [&] {
        Shot m = Measure(K1, 1.55, o1, D2, 1.6, k);
        return "HD      " + Num(m.direction) + "," + Num(m.zenith) + "," + Num(m.horizontal);
      }(),
      "SS      K3,1.700",  // a network point: it replaces the foresight, radiates nothing
      Sd(Measure(K1, 1.55, o1, K3, 1.7), -0.0001),
      "STN     K2,1.480",
      "BS      K1,1.600",
      Sd(Measure(K2, 1.48, o2, K1, 1.6)),
      "FS      K3,1.450",
      Sd(Measure(K2, 1.48, o2, K3, 1.45)),
      "SS      D1,1.400",
      Sd(Measure(K2, 1.48, o2, D1, 1.4, k)),
      "SS      D3,1.500",
      "HV      200.0000,100.0000",
      "SS      D4,0",
      Sd(Measure(K2, 1.48, o2, D4, 0, k)),
      "STN     Q1,1.500",
      "BKB     Q2",
      "SS      D6,1.500",
      "SD      0.0000,100.0000,25.000",
  });
}

class RadiateRun : public SurveyFiles {
 public:
  explicit RadiateRun(double k = 1)
      : SurveyFiles(
            "det", FieldBook(k),
            CrLf({"K1 1000.000 1000.000 150.000", "K2 1500.000 1200.000 162.340", "K3 1100.000 1800.000 141.250"})) {
    state.constrainedAdjustment = 1;
    Provisional();
    state.distanceCoefficient = k;
  }
  void Run() { messages.messages.push_back(ComputeRadiatedPoints(state)); }
  std::string Appended() const { return ReadFile(dir.File("det.RAP")).substr(provisionalSize); }

  size_t provisionalSize = 0;
};

TEST(Radiate, SideShotsLandOnTheirTruePositions) {
  for (double k : {1.0, 0.9996}) {
    SCOPED_TRACE(k);
    RadiateRun run(k);
    run.provisionalSize = ReadFile(run.dir.File("det.RAP")).size();
    ModuleState before = run.state;
    run.Run();
    EXPECT_EQ(run.Appended(), CrLf({
                                  "",
                                  "CALCUL PUNCTE RADIATE",
                                  "---------------------",
                                  "Optiuni: compensare constransa pe reperi: da; distante reduse la planul de "
                                  "proiectie: nu",
                                  "D1  1200.123  900.456  151.234  (K1)",
                                  "D2  950.321  1300.654  149.012  (K1)",
                                  "D1  1200.123  900.456  151.234  (K2)",
                                  "D4  1600.789  1500.987  -9999.000  (K2)",
                                  "",
                                  "Puncte radiate calculate:4",
                              }));
    EXPECT_EQ(ReadFile(run.dir.File("det.RAD")),
              CrLf({"D1  1200.123  900.456  151.234", "D2  950.321  1300.654  149.012",
                    "D1  1200.123  900.456  151.234", "D4  1600.789  1500.987  -9999.000"}));
    EXPECT_EQ(run.messages.messages, std::vector<std::string>{"Puncte radiate calculate:4"});
    // The tables are not changed.
    ASSERT_EQ(run.state.network.Count(), before.network.Count());
    for (int32_t s = 0; s < before.network.Count(); ++s) EXPECT_EQ(run.state.network[s].x, before.network[s].x);
    for (int32_t s = 0; s < before.network.SetupCount(); ++s) {
      EXPECT_EQ(run.state.network.SetupAt(s).orientation, before.network.SetupAt(s).orientation);
    }
  }
}

// Side shots whose positions miss by more than a millimetre would show in
// the third decimal; this checks the tolerance directly on a tighter print.
TEST(Radiate, ExactObservationsWithinAMillimetre) {
  RadiateRun run;
  run.Run();
  std::string rad = ReadFile(run.dir.File("det.RAD"));
  std::vector<Point3> truth = {D1, D2, D1, D4};
  size_t pos = 0;
  for (const Point3& t : truth) {
    size_t end = rad.find("\r\n", pos);
    std::string line = rad.substr(pos, end - pos);
    pos = end + 2;
    std::string name = NextField(line, ' ');
    double x = TextToNumber(NextField(line, ' '));
    double y = TextToNumber(NextField(line, ' '));
    double z = TextToNumber(NextField(line, ' '));
    EXPECT_NEAR(x, t.x, 1e-3) << name;
    EXPECT_NEAR(y, t.y, 1e-3) << name;
    if (name != "D4") {
      EXPECT_NEAR(z, t.z, 1e-3) << name;
    }
  }
}

// A coordinate list edited by hand is taken, and the report says so:
// shifting the list shifts every radiated point (bearings do not change).
TEST(Radiate, StationsTakeTheirPositionsFromAnEditedCoordinateList) {
  RadiateRun run;
  run.provisionalSize = ReadFile(run.dir.File("det.RAP")).size();
  WriteFile(run.dir.File("det.PRO"),
            CrLf({"K1  1010.00000  1000.00000  151.00000", "K2  1510.00000  1200.00000  163.34000",
                  "K3  1110.00000  1800.00000  142.25000", "Q1  -9999.00000  -9999.00000  -9999.00000",
                  "Q2  -9999.00000  -9999.00000  -9999.00000"}));
  run.Run();
  EXPECT_EQ(ReadFile(run.dir.File("det.RAD")),
            CrLf({"D1  1210.123  900.456  152.234", "D2  960.321  1300.654  150.012", "D1  1210.123  900.456  152.234",
                  "D4  1610.789  1500.987  -9999.000"}));
  const std::string head =
      CrLf({"", "CALCUL PUNCTE RADIATE", "---------------------",
            "Optiuni: compensare constransa pe reperi: da; distante reduse la planul de proiectie: nu",
            "Lista de coordonate det.PRO a fost modificata dupa ce programul a scris-o; calculul porneste de la "
            "coordonatele ei."});
  EXPECT_EQ(run.Appended().substr(0, head.size()), head);
  EXPECT_EQ(run.state.network[run.state.network.Find("K1")].x, 1010.0);
  // Taken once: the next computation finds the list as it took it.
  run.provisionalSize = ReadFile(run.dir.File("det.RAP")).size();
  run.Run();
  EXPECT_EQ(run.Appended().find("modificata"), std::string::npos);
}

TEST(Radiate, MissingReportStopsBeforeAnyFile) {
  RadiateRun run;
  std::filesystem::remove(run.dir.File("det.RAP"));
  try {
    run.Run();
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
  }
  EXPECT_FALSE(FileExists(run.dir.File("det.RAD")));
  EXPECT_TRUE(run.messages.messages.empty());
}

}  // namespace
}  // namespace geo
