#include "adjust1d/height_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "network/coordinate_list.h"
#include "network/model.h"
#include "numeric/angles.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::CrLf;
using test::FakeConsole;
using test::FakeMessages;
using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A network built by hand in the tables, with its files in a temporary folder.
class HeightNet {
 public:
  HeightNet() { state.baseName = dir.File("net"); }

  int32_t Point(const std::string& name, double x, double y, double z, double ih, int32_t control = 0) {
    int32_t s = state.network.Add(name);
    Statie& st = state.network[s];
    st.x = x;
    st.y = y;
    st.z = z;
    st.isControl = control;
    state.network.AddSetup(s, 0, ih);
    return s;
  }
  void Sight(int32_t i, int32_t j, double zenith, double distance, double th) {
    Measurement m;
    m.setup = state.network.SetupsOf(i).front();
    m.point = j;
    m.direction = 0;
    m.zenith = zenith;
    m.distance = distance;
    m.targetHeight = th;
    m.line = ++lines_;
    state.network.AddMeasurement(m);
  }
  // The control points' listed coordinates, as the provisional computation
  // takes them, and the coordinate list as the program's own.
  void Take(const std::string& rep) {
    int32_t number = 0;
    std::string text = rep;
    for (size_t at; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2)) {
      const Reper r = ParseCoordinateLine(text.substr(0, at), File(".REP"), ++number);
      const int32_t s = state.network.Find(r.name);
      if (s == NOT_FOUND) continue;
      state.network[s].givenX = r.x;
      state.network[s].givenY = r.y;
      state.network[s].givenZ = r.z;
    }
    state.coordinateListDigest = ListDigest::OfFile(File(".PRO"));
  }
  // The coordinate list as the tables hold it (the adjustment reads it back).
  void WriteFiles(const std::string& rep = "") {
    std::vector<std::string> lines;
    for (const Statie& s : state.network) {
      lines.push_back(s.name + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.z));
    }
    WriteFile(File(".PRO"), CrLf(lines));
    WriteFile(File(".REP"), rep);
    WriteFile(File(".RAP"), "PROVIZORII\r\n");
    Take(rep);
  }
  HeightIteration Run() {
    HeightIteration it = Adjust1DIteration(state, console);
    if (!it.result.message.empty()) messages.ShowMessage(it.result.message);
    return it;
  }
  // The residual of the equation of the sighting i -> j; NaN when it has none.
  static double Residual(const HeightIteration& it, int32_t i, int32_t j) {
    const AdjustmentTests& t = it.result.tests;
    for (size_t k = 0; k < t.observations.size(); ++k) {
      if (t.observations[k].from == i && t.observations[k].to == j) return t.tests[k].residual;
    }
    return std::nan("");
  }
  std::string File(const std::string& suffix) const { return state.baseName + suffix; }
  // The report after the provisional line, with the sign of a rounded zero dropped.
  std::string Section() const {
    std::string text = ReadFile(File(".RAP")).substr(std::string("PROVIZORII\r\n").size());
    for (size_t p; (p = text.find("=-0.00000\r")) != std::string::npos;) text.erase(p + 1, 1);
    return text;
  }
  bool ReportHas(const std::string& line) const {
    return ("\n" + ReadFile(File(".RAP"))).find("\n" + line + "\r\n") != std::string::npos;
  }

  TempDir dir;
  ModuleState state;
  FakeConsole console;
  FakeMessages messages;

 private:
  int32_t lines_ = 0;  // of the measurements, as if in a field book
};

TEST(HeightWeight, InverseSquareOfKilometres) {
  struct Case {
    double d, p;
  } cases[] = {{500, 4}, {2000, 0.25}, {1000, 1}, {250, 16}, {100, 100}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(HeightWeight(c.d), c.p) << c.d;
}

// A (control, 100 m), B 500 m north of A, C 800 m east of A; zenith 100 on
// every sighting, so each free term is the signal height difference left.
// B->A has no target height and C->B is an angles-only sighting.
class Triangle : public HeightNet {
 public:
  explicit Triangle(int32_t constrained) {
    state.constrainedAdjustment = constrained;
    a = Point("A", 0, 0, 100, 1.5, 1);
    b = Point("B", 500, 0, 100.21, 1.4);
    c = Point("C", 0, 800, 99.7, 1.6);
    Sight(a, b, 100, 500, 1.300);                  // l = +0.010
    Sight(a, c, 100, 800, 1.806);                  // l = +0.006
    Sight(b, c, 100, std::sqrt(890000.0), 1.897);  // l = -0.013
    Sight(c, a, 100, 800, 1.304);                  // l = +0.004
    Sight(b, a, 100, 500, NO_VALUE);
    Sight(c, b, 100.5, NO_VALUE, 1.5);
    WriteFile(File(".PRO"), CrLf({"A  0.00000  0.00000  100.00000", "B  500.00000  0.00000  100.21000",
                                  "C  0.00000  800.00000  99.70000"}));
    const std::string rep = CrLf({"A 0.000 0.000 100.000", "Q 1 2 3"});
    WriteFile(File(".REP"), rep);
    WriteFile(File(".RAP"), "PROVIZORII\r\n");
    Take(rep);
  }
  int32_t a, b, c;
};

// Solved by hand (exact fractions): with weights 4, 1/0.64 = 1.5625,
// 1/0.89 and 1.5625, dzB = -0.0106849315, dzC = -0.0001232877; residuals
// -0.0006849315, 0.0058767123, -0.0024383562, 0.0041232877; vPv = 8.9084e-5,
// f = 4 - 2 = 2, s0 = 0.0066740.
TEST(Adjust1D, ConstrainedTriangleReportAndFiles) {
  Triangle net(1);
  const HeightIteration it = net.Run();
  EXPECT_EQ(net.Section(),
            CrLf({
                "",
                "",
                "==================",
                "= 1D Iteratia 1 =",
                "==================",
                "Optiuni: compensare constransa pe reperi: da; distante reduse la planul de proiectie: nu",
                "",
                "MATRICEA ECUATIILOR PENTRU CRESTERILE ALTIMETRICE",
                "-------------------------------------------------",
                "",
                "Ecuatii de crestere:",
                "--------------------",
                "Statia A",
                "-cu B: pij=4.0000000 lij=0.0100000 b(1)=1.0000000",
                "-cu C: pij=1.5625000 lij=0.0060000 b(2)=1.0000000",
                "Statia B",
                "-cu C: pij=1.1235955 lij=-0.0130000 a(1)=-1.0000000 b(2)=1.0000000",
                "Statia C",
                "-cu A: pij=1.5625000 lij=0.0040000 a(2)=-1.0000000",
                "Sunt 4 ecuatii cu 2 necunoscute.",
                "",
                "Abaterea standard a unitatii de pondere 1D: s0=   0.00667",
                "",
                "VERIFICARE CORECTII",
                "-------------------",
                "Statia A",
                "-Statia B",
                "--crestere cota: masurat=-0.00068 crestere=0.00000 compensat=-0.00068 diferenta=0.00000",
                "-Statia C",
                "--crestere cota: masurat=0.00588 crestere=0.00000 compensat=0.00588 diferenta=0.00000",
                "Statia B",
                "-Statia A",
                "-Statia C",
                "--crestere cota: masurat=-0.00244 crestere=-0.01068 compensat=-0.00244 diferenta=0.00000",
                "Statia C",
                "-Statia A",
                "--crestere cota: masurat=0.00412 crestere=-0.00012 compensat=0.00412 diferenta=0.00000",
                "-Statia B",
                "",
                "COMPENSAREA A FOST FACUTA CU SUCCES !",
                "",
                "COTE COMPENSATE SI ABATERI",
                "--------------------------",
                "A 100.000",
                "B 100.199",
                "C  99.700",
                "",
                "Abaterea maxima (neinchiderea) pe cota (m):-0.01068",
                // By hand: the confidence interval s0 sqrt(2 / chi2(2, 0.975 and
                // 0.025)) with chi2(2, p) = -2 ln(1 - p); with f = 2 the tau
                // distribution ends at sqrt(2); the redundancy numbers add up
                // to f; MDB of A->B = s0 4.132 / (2 sqrt(0.171)).
                "",
                "TESTE STATISTICE",
                "----------------",
                "Abaterea standard a posteriori: s0=0.00667 f=2 interval de incredere 95%: 0.00347 - 0.04194",
                "Test pe observatii (Pope, tau, alfa 0.1%): |tau| critic=1.414; MDB pentru puterea 80%: delta0=4.132",
                "(v si MDB in cc pentru directii, in mm pentru distante si diferente de nivel)",
                "Observatii semnalate: 0",
                "Cele mai mari |tau|:",
                "A  C  dh  v=     5.88  r=0.610  tau=   1.41  MDB=   28.26",
                "C  A  dh  v=     4.12  r=0.610  tau=   0.99  MDB=   28.26",
                "A  B  dh  v=    -0.68  r=0.171  tau=  -0.50  MDB=   33.32",
                "B  C  dh  v=    -2.44  r=0.610  tau=  -0.50  MDB=   33.32",
                "Precizia cotelor (m, scalata cu s0):",
                "Punct  cota  sz",
                "B 100.19932 0.00304",
                "C 99.69988 0.00334",
            }));
  EXPECT_EQ(ReadFile(net.File(".PRO")), CrLf({"A  0.00000  0.00000  100.00000", "B  500.00000  0.00000  100.19932",
                                              "C  0.00000  800.00000  99.69988"}));
  EXPECT_EQ(ReadFile(net.File(".1TXT")),
            CrLf({"A    0.000    0.000  100.000", "B  500.000    0.000  100.199", "C    0.000  800.000   99.700"}));
  EXPECT_EQ(ReadFile(net.File(".1IDX")), CrLf({"0"}));
  EXPECT_EQ(ReadFile(net.File(".1A")), CrLf({"4 2", " 1.0000000  0.0000000 ", " 0.0000000  1.0000000 ",
                                             "-1.0000000  1.0000000 ", " 0.0000000 -1.0000000 "}));
  const std::string summary = "s0 a posteriori: 0.00667; observatii semnalate: 0";
  EXPECT_EQ(net.messages.messages,
            std::vector<std::string>{"Abaterea maxima (neinchiderea) pe cota (m):-0.01068\r\n" + summary});
  EXPECT_EQ(net.state.heightIterationCount, 1);
  EXPECT_EQ(net.state.errorFlag, 0);
  EXPECT_EQ(net.console.lines,
            (std::vector<std::string>{"Abaterea maxima (neinchiderea) pe cota (m):-0.01068", summary}));
  EXPECT_EQ(ReadFile(net.File(".1PTS.csv")), CrLf({"point,z,sz", "B,100.19932,0.00304", "C,99.69988,0.00334"}));
  // Every zenith is 100 grads: each measured height difference is 0.
  EXPECT_EQ(ReadFile(net.File(".1OBS.csv")),
            CrLf({"from,to,kind,observed,computed,residual,redundancy,w,mdb,flag,line",
                  "A,B,dh,0.00000,-0.00068,-0.68,0.171,-0.50,33.32,,1",
                  "A,C,dh,0.00000,0.00588,5.88,0.610,1.41,28.26,,2",
                  "B,C,dh,0.00000,-0.00244,-2.44,0.610,-0.50,33.32,,3",
                  "C,A,dh,0.00000,0.00412,4.12,0.610,0.99,28.26,,4"}));

  // The residuals of the equations; the skipped sightings have none.
  EXPECT_NEAR(net.Residual(it, net.a, net.b), -0.0006849315, 1e-9);
  EXPECT_NEAR(net.Residual(it, net.a, net.c), 0.0058767123, 1e-9);
  EXPECT_NEAR(net.Residual(it, net.b, net.c), -0.0024383562, 1e-9);
  EXPECT_TRUE(std::isnan(net.Residual(it, net.b, net.a)));
  EXPECT_TRUE(std::isnan(net.Residual(it, net.c, net.b)));
  const std::vector<double>& dz = it.model.corrections();
  EXPECT_EQ(dz[net.a], 0);
  EXPECT_NEAR(dz[net.b], -0.0106849315, 1e-9);
  EXPECT_NEAR(dz[net.c], -0.0001232877, 1e-9);
  // The network leaves the iteration at the heights as listed.
  EXPECT_EQ(net.state.network[net.b].z, 100.19932);
}

// The next iteration starts at the adjusted heights and finds (nearly)
// nothing left to correct; the observations stay as measured.
TEST(Adjust1D, SecondIterationContinuesFromTheFirst) {
  Triangle net(1);
  net.Run();
  const std::vector<Measurement> measured = net.state.network.Measurements();
  const HeightIteration second = net.Run();
  EXPECT_EQ(net.state.heightIterationCount, 2);
  EXPECT_TRUE(net.ReportHas("= 1D Iteratia 2 ="));
  for (double dz : second.model.corrections()) EXPECT_LT(std::fabs(dz), 1e-5);
  for (size_t k = 0; k < measured.size(); ++k) {
    EXPECT_EQ(net.state.network.Measurements()[k].distance, measured[k].distance);
    EXPECT_EQ(net.state.network.Measurements()[k].zenith, measured[k].zenith);
  }
  EXPECT_NEAR(net.state.network[net.c].z, 99.69988, 1e-9);
}

// One fixed point is a minimal datum of a height network: the free network
// gives the same height differences and residuals as the constrained one.
TEST(Adjust1D, FreeTriangleGivesTheConstrainedDifferences) {
  Triangle net(0);
  const HeightIteration it = net.Run();
  EXPECT_EQ(net.state.errorFlag, 0);
  EXPECT_TRUE(net.ReportHas("Sunt 4 ecuatii cu 3 necunoscute."));
  // f = 4 - 3 + 1: the same redundancy and residuals, so the same s0.
  EXPECT_TRUE(net.ReportHas("Abaterea standard a unitatii de pondere 1D: s0=   0.00667"));
  EXPECT_TRUE(net.ReportHas("-cu B: pij=4.0000000 lij=0.0100000 a(0)=-1.0000000 b(1)=1.0000000"));
  EXPECT_TRUE(net.ReportHas("COMPENSAREA A FOST FACUTA CU SUCCES !"));
  EXPECT_EQ(ReadFile(net.File(".1IDX")), "");
  EXPECT_EQ(ReadFile(net.File(".1NNE")).substr(0, 5), "2 2\r\n");
  EXPECT_EQ(ReadFile(net.File(".1NNN")).substr(0, 5), "3 3\r\n");
  const std::vector<double>& dz = it.model.corrections();
  EXPECT_NEAR(dz[net.b] - dz[net.a], -0.0106849315, 1e-9);
  EXPECT_NEAR(dz[net.c] - dz[net.a], -0.0001232877, 1e-9);
  EXPECT_NEAR(net.Residual(it, net.a, net.b), -0.0006849315, 1e-9);
  EXPECT_NEAR(net.Residual(it, net.a, net.c), 0.0058767123, 1e-9);
  EXPECT_NEAR(net.Residual(it, net.b, net.c), -0.0024383562, 1e-9);
  EXPECT_NEAR(net.Residual(it, net.c, net.a), 0.0041232877, 1e-9);
}

// Two stations, A fixed, one sighting A->B; one of its data is taken away at
// a time.
TEST(Adjust1D, WhichSightingsFormEquationsAndEnterTheCheck) {
  struct Case {
    const char* what;
    bool equation, check;
  } cases[] = {
      {"complete", true, true},
      {"no target height", false, false},
      {"angles only", false, false},
      {"no instrument height at the station", false, false},
      {"no instrument height at the target", true, true},
      {"same plane position", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeightNet net;
    std::string what = c.what;
    int32_t a = net.Point("A", 0, 0, 100, what == "no instrument height at the station" ? NO_VALUE : 1.5, 1);
    int32_t b = net.Point("B", what == "same plane position" ? 0 : 1000, 0, 101,
                          what == "no instrument height at the target" ? NO_VALUE : 1.5);
    net.Sight(a, b, 99.5, what == "angles only" ? NO_VALUE : 1000, what == "no target height" ? NO_VALUE : 1.6);
    net.WriteFiles("A 0 0 100\r\n");
    const HeightIteration it = net.Run();
    EXPECT_EQ(net.ReportHas("Sunt 1 ecuatii cu 1 necunoscute."), c.equation);
    EXPECT_EQ(net.ReportHas("Sunt 0 ecuatii cu 0 necunoscute."), !c.equation);
    std::string section = ReadFile(net.File(".RAP"));
    EXPECT_EQ(section.find("-cu B:") != std::string::npos, c.equation);
    EXPECT_EQ(section.find("--crestere cota:") != std::string::npos, c.check);
    if (!c.check) {
      EXPECT_TRUE(std::isnan(net.Residual(it, a, b)));
    }
    if (c.equation) {
      EXPECT_EQ(net.state.errorFlag, 0);
      EXPECT_TRUE(net.ReportHas("-Statia B"));
      EXPECT_EQ(ReadFile(net.File(".1IDX")), CrLf({"0"}));
    } else {
      // Without an equation there is nothing to adjust and no verdict; no
      // file but the report is written (no inverse failed: the window shows
      // the report).
      EXPECT_EQ(net.state.errorFlag, 0);
      EXPECT_TRUE(net.ReportHas("NU ESTE NIMIC DE COMPENSAT"));
      EXPECT_FALSE(net.ReportHas("COMPENSAREA A FOST FACUTA CU SUCCES !"));
      EXPECT_FALSE(FileExists(net.File(".1IDX")));
      EXPECT_FALSE(FileExists(net.File(".1TXT")));
    }
  }
}

// Without any equation there is nothing to adjust: the report and the
// message say so, and no other file is written.
TEST(Adjust1D, FreeNetworkWithoutEquationsEndsEarly) {
  HeightNet net;
  net.state.constrainedAdjustment = 0;
  int32_t a = net.Point("A", 0, 0, 100, 1.5);
  int32_t b = net.Point("B", 1000, 0, 101, 1.5);
  net.Sight(a, b, 99.5, 1000, NO_VALUE);
  net.WriteFiles();
  net.Run();
  EXPECT_EQ(net.state.errorFlag, 0);
  EXPECT_EQ(net.state.heightIterationCount, 1);
  const std::string why =
      "nicio diferenta de nivel nu poate fi formata: ea cere doua puncte cu coordonate si cote, distanta, unghiul "
      "zenital si inaltimile instrumentului si semnalului.";
  std::string rap = ReadFile(net.File(".RAP"));
  EXPECT_EQ(rap.substr(rap.find("Sunt 0 ecuatii")),
            CrLf({"Sunt 0 ecuatii cu 0 necunoscute.", "", "NU ESTE NIMIC DE COMPENSAT", "--------------------------",
                  "N" + why.substr(1), "Celelalte fisiere ale iteratiei au ramas cum erau."}));
  for (const char* suffix : {".1TXT", ".1IDX", ".1N"}) EXPECT_FALSE(test::FileExists(net.File(suffix))) << suffix;
  EXPECT_EQ(net.messages.messages, std::vector<std::string>{"Nu este nimic de compensat: " + why});
}

// Between two fixed points a height difference has no unknown: nothing to
// adjust either, and the message says why.
TEST(Adjust1D, OnlyFixedPointsLeaveNothingToAdjust) {
  HeightNet net;
  int32_t a = net.Point("A", 0, 0, 100, 1.5, 1);
  int32_t b = net.Point("B", 1000, 0, 101, 1.5, 1);
  net.Sight(a, b, 99.5, 1000, 1.5);
  net.WriteFiles(CrLf({"A 0 0 100", "B 1000 0 101"}));
  net.Run();
  EXPECT_TRUE(net.ReportHas("Sunt 0 ecuatii cu 0 necunoscute."));
  EXPECT_EQ(net.messages.messages, std::vector<std::string>{"Nu este nimic de compensat: toate punctele masurate "
                                                            "sunt reperi ficsi, deci nu exista necunoscute."});
  EXPECT_FALSE(test::FileExists(net.File(".1TXT")));
}

TEST(Adjust1D, RedundancyCountsOnlyKeptUnknowns) {
  // A control, B observed once: m = 1, u = 1, f = 0: no s0 line.
  HeightNet net;
  int32_t a = net.Point("A", 0, 0, 100, 1.5, 1);
  int32_t b = net.Point("B", 500, 0, 101, 1.5);
  net.Sight(a, b, 99.5, 500, 1.5);
  net.WriteFiles("A 0 0 100\r\n");
  net.Run();
  EXPECT_TRUE(net.ReportHas("Sunt 1 ecuatii cu 1 necunoscute."));
  EXPECT_EQ(ReadFile(net.File(".RAP")).find("s0="), std::string::npos);
  EXPECT_TRUE(net.ReportHas("COMPENSAREA A FOST FACUTA CU SUCCES !"));
}

// Five stations, two of them control points, every pair observed both ways.
TEST(Adjust1D, ConstrainedControlPointsAreRemovedAndKeepTheirListedHeights) {
  HeightNet net;
  const double xy[5][2] = {{0, 0}, {400, 100}, {150, 600}, {-300, 350}, {700, 500}};
  const double truth[5] = {100, 102.5, 98.75, 101.2, 104};
  const int32_t control[5] = {0, 1, 0, 1, 0};
  for (int s = 0; s < 5; ++s) {
    // The listed height of a control point differs from the coordinate list.
    net.Point("P" + std::to_string(s), xy[s][0], xy[s][1], truth[s] + (control[s] ? 0.05 : 0.01 * s), 1.5, control[s]);
  }
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      if (i == j) continue;
      double dx = xy[j][0] - xy[i][0], dy = xy[j][1] - xy[i][1];
      double hd = std::sqrt(dx * dx + dy * dy);
      double dh = truth[j] + 1.7 - truth[i] - 1.5;
      net.Sight(i, j, RadToGrad(std::atan2(hd, dh)), std::sqrt(hd * hd + dh * dh), 1.7);
    }
  }
  net.WriteFiles(CrLf({"P1 400 100 102.5", "P3 -300 350 101.2"}));
  const geo::Network before = net.state.network;
  const HeightIteration it = net.Run();
  EXPECT_TRUE(net.ReportHas("Sunt 18 ecuatii cu 3 necunoscute."));  // 20 less the 2 between control points
  EXPECT_EQ(ReadFile(net.File(".1IDX")), CrLf({"1", "3"}));
  // P1 -> P3 (D^2 = 0.7^2 + 0.25^2 = 0.5525 km^2): a line without coefficients, no equation.
  std::string rap = ReadFile(net.File(".RAP"));
  size_t p13 = rap.find("-cu P3: pij=1.8099548 lij=");
  ASSERT_NE(p13, std::string::npos);
  std::string line13 = rap.substr(p13, rap.find('\r', p13) - p13);
  EXPECT_EQ(line13.find('('), std::string::npos) << line13;
  std::string heights = ReadFile(net.File(".1TXT"));
  EXPECT_NE(heights.find("P1  400.000  100.000  102.500\r\n"), std::string::npos);
  EXPECT_NE(heights.find("P3  -300.000  350.000  101.200\r\n"), std::string::npos);
  // Exact observations: one iteration gives the true heights.
  for (int s = 0; s < 5; ++s) {
    const double z = control[s] ? truth[s] : before[s].z;  // a control point takes its listed height
    EXPECT_NEAR(z + it.model.corrections()[static_cast<size_t>(s)], truth[s], 1e-9) << s;
  }
}

// A hand edit of the list is taken: its plane coordinates go back into the
// list as they were.
TEST(Adjust1D, PlaneCoordinatesAreWrittenAsLoaded) {
  Triangle net(1);
  WriteFile(net.File(".PRO"), CrLf({"A  0.00000  0.00000  100.00000", "B  500.50000  -0.25000  100.21000",
                                    "C  0.00000  800.00000  99.70000"}));
  net.Run();
  EXPECT_NE(ReadFile(net.File(".PRO")).find("B  500.50000  -0.25000  "), std::string::npos);
  EXPECT_EQ(net.state.network[net.b].x, 500.5);
  EXPECT_TRUE(net.ReportHas("Lista de coordonate net.PRO a fost modificata dupa ce programul a scris-o; calculul "
                            "porneste de la coordonatele ei."));
}

TEST(Adjust1D, SingularConstrainedNetworkEndsAfterTheInverse) {
  Triangle net(1);
  for (Statie& s : net.state.network) s.isControl = 0;  // no fixed height
  WriteFile(net.File(".1X"), "old");
  const geo::Network before = net.state.network;
  net.Run();
  EXPECT_EQ(net.state.errorFlag, 1);
  EXPECT_EQ(net.state.heightIterationCount, 1);
  EXPECT_EQ(net.console.lines, std::vector<std::string>{"INVERSA MATRICE - Pivot zero ! Matrice singulara !"});
  const std::string why = "matricea ecuatiilor normale este singulara; cota punctului C nu poate fi determinata.";
  std::string rap = ReadFile(net.File(".RAP"));
  EXPECT_EQ(rap.substr(rap.find("Sunt 4 ecuatii")),
            CrLf({"Sunt 4 ecuatii cu 3 necunoscute.", "", "COMPENSAREA NU A PUTUT FI FACUTA",
                  "--------------------------------", "M" + why.substr(1),
                  "Partea nedeterminata a retelei (3 puncte): A, B, C.",
                  "Legati-o prin masuratori de reperi sau de restul retelei.",
                  "Celelalte fisiere ale iteratiei au ramas cum erau."}));
  EXPECT_FALSE(FileExists(net.File(".1N1")));
  EXPECT_EQ(ReadFile(net.File(".1X")), "old");
  EXPECT_FALSE(FileExists(net.File(".1TXT")));
  EXPECT_EQ(net.messages.messages, std::vector<std::string>{"Compensarea nu a putut fi facuta: " + why});
  for (int32_t s = 0; s < before.Count(); ++s) EXPECT_EQ(net.state.network[s].z, before[s].z);
}

TEST(Adjust1D, MissingFiles) {
  {
    Triangle net(1);
    std::filesystem::remove(net.File(".RAP"));
    EXPECT_THROW(net.Run(), RunError);
    EXPECT_EQ(net.state.heightIterationCount, 0);
  }
  // The control points are read once, by the provisional computation: only
  // the coordinate list is read again.
  for (const char* missing : {".PRO"}) {
    Triangle net(1);
    net.state.network[net.b].z = 100.25;
    std::filesystem::remove(net.File(missing));
    try {
      net.Run();
      FAIL() << missing;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kFileNotFound);
    }
    // The inputs are read first: the state and the report stay as they were.
    EXPECT_EQ(net.state.heightIterationCount, 0);
    EXPECT_EQ(net.state.network[net.b].z, 100.25);
    EXPECT_FALSE(net.ReportHas("= 1D Iteratia 1 ="));
  }
}

}  // namespace
}  // namespace geo
