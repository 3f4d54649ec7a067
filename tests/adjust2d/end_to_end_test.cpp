// Whole iterations after the provisional computation, on a network small
// enough to follow by hand: control points A and B, P sighted from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "adjust2d/plane_model.h"
#include "plane_network.h"
#include "provisional/provisional.h"
#include "support/survey_files.h"
#include "textfile/errors.h"

namespace geo::test {
namespace {

// A is set up with orientation 2.5 grads, so the first sighting lies within
// 5 grads of its bearing and 10 grads are added; P's direction from A is 10 cc
// off and its distance from B 1 cm long.
const char* kRaw =
    "STN     A,1.500\r\n"
    "FS      B,1.500\r\n"
    "SD      97.5000,100.0000,300.000\r\n"
    "FS      P,1.500\r\n"
    "SD      38.4676,100.0000,250.000\r\n"
    "STN     B,1.500\r\n"
    "FS      A,1.500\r\n"
    "SD      87.7500,100.0000,300.000\r\n"
    "FS      P,1.500\r\n"
    "SD      146.7834,100.0000,250.010\r\n";
const char* kRep = "A 2000.000 1000.000 100.0\r\nB 2000.000 1300.000 101.0\r\n";
// P moved a few centimetres from where the provisional computation puts it.
const char* kPro =
    "A  2000.00000  1000.00000  100.00000\r\nB  2000.00000  1300.00000  101.00000\r\n"
    "P  2200.05000  1149.97000  102.00000\r\n";

struct Network : SurveyFiles {
  const std::string base = state.baseName;

  explicit Network(bool constrained, const std::string& raw = kRaw, const std::string& pro = kPro)
      : SurveyFiles("retea", raw, kRep) {
    state.constrainedAdjustment = constrained ? 1 : 0;
    Provisional();
    WriteFile(base + ".PRO", pro);
  }
  std::string Section() const {
    const std::string report = ReadFile(base + ".RAP");
    return report.substr(report.rfind("\r\n\r\n===============\r\n=  Iteratia 2D "));
  }
};

TEST(EndToEnd, ConstrainedSectionAsExpected) {
  Network run(true);
  const std::string before = ReadFile(run.base + ".RAP");
  run.Plane();
  EXPECT_EQ(run.state.errorFlag, 0);
  EXPECT_EQ(run.state.planeIterationCount, 1);
  // The section is computed independently by data/expected_section.py.
  std::string expected = ReadFile(std::string(VELMORA_TEST_DATA) + "/constrained_section.txt");
  // The list was moved by hand since the provisional computation wrote it:
  // the iteration takes it and says so under its title.
  const std::string title = "=  Iteratia 2D 1 =\r\n===============\r\n";
  ASSERT_NE(expected.find(title), std::string::npos);
  expected.insert(expected.find(title) + title.size(),
                  "Optiuni: compensare constransa pe reperi: da; distante reduse la planul de proiectie: nu\r\n"
                  "Lista de coordonate retea.PRO a fost modificata dupa ce programul a scris-o; calculul porneste de "
                  "la coordonatele ei.\r\n");
  EXPECT_EQ(ReadFile(run.base + ".RAP"), before + expected);
  ASSERT_EQ(run.messages.messages.size(), 1u);
  EXPECT_EQ(run.messages.messages[0],
            "Abaterea maxima (neinchiderea) pe orientari (g):-0.00063\r\n"
            "Abaterea maxima (neinchiderea) pe distante (m):-0.00942\r\n"
            "Corectia maxima a coordonatelor (m):-0.04911\r\n"
            "Test global: ACCEPTAT; observatii semnalate: 0");
  EXPECT_EQ(ReadFile(run.base + ".PRO"),
            CrLf({"A  2000.00000  1000.00000  100.00000", "B  2000.00000  1300.00000  101.00000",
                  "P  2200.00089  1150.00021  102.00000"}));
  EXPECT_EQ(ReadFile(run.base + ".TXT"), CrLf({"A  2000.000  1000.000  100.000", "B  2000.000  1300.000  101.000",
                                               "P  2200.001  1150.000  102.000"}));
  // Control points' coordinates and P's orientation are removed.
  EXPECT_EQ(ReadFile(run.base + ".IDX"), CrLf({"0", "1", "3", "4", "8"}));

  const Dump a = ReadDump(run.base + ".A");
  EXPECT_EQ(a.rows, 6);
  EXPECT_EQ(a.cols, 4);
  // A->B: the orientation unknown of A only; A->P: -1, then P's x and y.
  EXPECT_EQ(a.data, std::vector<double>({-1, 0,  0,         0,         -1, 0,  -0.1527313, 0.2037334,
                                         0,  -1, 0,         0,         0,  -1, 0.1527484,  0.2036747,
                                         0,  0,  0.8001296, 0.5998272, 0,  0,  0.8000144,  -0.5999808}));
  const Dump p = ReadDump(run.base + ".P");
  EXPECT_EQ(p.rows, 6);
  EXPECT_EQ(p.cols, 6);
  EXPECT_EQ(p(0, 0), 2940082.1659747);
  EXPECT_EQ(p(4, 4), 39988.0016437);
  EXPECT_EQ(p(0, 1), 0);
  const Dump l = ReadDump(run.base + ".L");
  EXPECT_EQ(l.data, std::vector<double>({0.0073984, -0.0073984, -0.0007873, 0.0007873, 0.0220058, 0.0480001}));
  for (const char* s : {".AT", ".ATP", ".ATPL", ".N", ".N1", ".N1S", ".X", ".V"}) {
    EXPECT_TRUE(FileExists(run.base + s)) << s;
  }
  EXPECT_EQ(ReadDump(run.base + ".N").rows, 4);
  const Dump x = ReadDump(run.base + ".X");
  EXPECT_EQ(x.rows, 4);
  EXPECT_EQ(x(2, 0), -0.0491144);
  EXPECT_EQ(x(3, 0), 0.0302080);
  EXPECT_FALSE(FileExists(run.base + ".NN"));
}

TEST(EndToEnd, FreeNetworkKeepsEveryCoordinate) {
  Network run(false);
  run.Plane();
  EXPECT_EQ(run.state.errorFlag, 0);
  // Only P's orientation has no equation.
  EXPECT_EQ(ReadFile(run.base + ".IDX"), CrLf({"8"}));
  const std::string section = run.Section();
  // Control-to-control distances count here: 4 directions and 4 distances.
  EXPECT_NE(section.find("\r\nSunt 8 ecuatii cu 8 necunoscute.\r\n"), std::string::npos);
  const Dump nne = ReadDump(run.base + ".NNE");
  EXPECT_EQ(nne.rows, 5);
  EXPECT_EQ(nne.cols, 5);
  for (const char* s : {".N1", ".NN", ".NNE1", ".NNN", ".X", ".V"}) EXPECT_TRUE(FileExists(run.base + s)) << s;
  EXPECT_FALSE(FileExists(run.base + ".N1S"));
  EXPECT_NE(section.find("\r\nCOMPENSAREA A FOST FACUTA CU SUCCES !\r\n"), std::string::npos);
  EXPECT_EQ(run.messages.messages.size(), 1u);
}

TEST(EndToEnd, SightingDueNorthChecksAcrossZeroGrads) {
  // A reads P a few cc west of north, B and the distances put it 2 cm east:
  // the direction as measured lies just below 400 grads, the adjusted
  // bearing just past 0.
  const std::string raw =
      "STN     A,1.500\r\nFS      B,1.500\r\nSD      50.0000,100.0000,300.000\r\n"
      "FS      P,1.500\r\nSD      349.9990,100.0000,250.000\r\n"
      "STN     B,1.500\r\nFS      A,1.500\r\nSD      180.0000,100.0000,300.000\r\n"
      "FS      P,1.500\r\nSD      224.2305,100.0000,390.497\r\n";
  const std::string pro =
      "A  2000.00000  1000.00000  100.00000\r\nB  2000.00000  1300.00000  101.00000\r\n"
      "P  2250.00000  1000.00000  102.00000\r\n";
  Network run(true, raw, pro);
  run.Plane();
  EXPECT_EQ(run.state.errorFlag, 0);
  const std::string section = run.Section();
  const std::string head = "\r\n-Statia P\r\n--orientare:";
  const size_t at = section.find(head);
  ASSERT_NE(at, std::string::npos) << section;
  double observed = 0, v = 0, thetaF = 0, diff = 1;
  const size_t from = at + head.size();
  const std::string line = section.substr(from, section.find("\r\n", from) - from);
  ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf", &observed, &v, &thetaF, &diff), 4) << line;
  EXPECT_GT(observed, 399.999);
  EXPECT_GT(thetaF, 0);
  EXPECT_LT(thetaF, 0.01);
  // The difference is taken across 0 grads, not over a whole turn.
  EXPECT_NEAR(thetaF - (observed - 400) - v, 0, 2e-5);
  EXPECT_EQ(diff, 0);
  EXPECT_NE(section.find("\r\nCOMPENSAREA A FOST FACUTA CU SUCCES !\r\n"), std::string::npos);
}

TEST(EndToEnd, APointSeenWithOneDirectionIsLeftOut) {
  // P has only a direction from A: its position along the sight is free. The
  // rest is adjusted; P is named and keeps its provisional coordinates.
  const std::string raw =
      "STN     A,1.500\r\nFS      B,1.500\r\nSD      97.5000,100.0000,300.000\r\n"
      "FS      P,1.500\r\nHV      38.4676,100.0000\r\n"
      "STN     B,1.500\r\nFS      A,1.500\r\nSD      87.7500,100.0000,300.000\r\n";
  for (const bool dumps : {true, false}) {
    SCOPED_TRACE(dumps ? "matrix files" : "no matrix files");
    Network run(true, raw);
    run.state.writeDumps = dumps;
    run.Plane();
    EXPECT_EQ(run.state.errorFlag, 0);
    EXPECT_EQ(run.state.planeIterationCount, 1);
    const std::string section = run.Section();
    EXPECT_NE(section.find("\r\nCOORDONATE COMPENSATE SI ABATERI\r\n--------------------------------\r\n"
                           "A 2000.000 1000.000 0.0000000 0.0000000\r\nB 2000.000 1300.000 0.0000000 0.0000000\r\n\r\n"
                           "PUNCTE NEDETERMINATE\r\n--------------------\r\n"
                           "P: masuratorile nu ii fixeaza pozitia; ramane cu coordonatele provizorii.\r\n"),
              std::string::npos)
        << section;
    EXPECT_NE(std::find(run.console.lines.begin(), run.console.lines.end(),
                        "Puncte nedeterminate, lasate in afara compensarii: P"),
              run.console.lines.end());
    EXPECT_EQ(ReadFile(run.base + ".PRO"), kPro);
    EXPECT_EQ(ReadFile(run.base + ".TXT"),
              "A  2000.000  1000.000  100.000\r\nB  2000.000  1300.000  101.000\r\n");
    const Statie& p = run.state.network[run.state.network.Find("P")];
    EXPECT_EQ(p.x, 2200.05);
    EXPECT_EQ(p.y, 1149.97);
  }
}

// A coordinate list edited by hand is read strictly: a line that cannot be
// read, or a point of the network left out, stops the click before anything
// is written, naming the list and the line or the point.
TEST(EndToEnd, AnEditedCoordinateListIsReadStrictly) {
  struct Case {
    const char* pro;
    int32_t line;
    const char* detail;
  };
  const Case cases[] = {
      {"A  2000.00000  1000.00000  100.00000\r\nB  2000.00000  1300.00000  101.00000\r\n"
       "P  2200.05000  11x49.97000  102.00000\r\n",
       3, "Campul \"11x49.97000\" (y) nu este un numar; numerele se scriu cu punct zecimal, de exemplu 123.4567."},
      {"A  2000.00000  1000.00000  100.00000\r\nB  2000.00000  1300.00000  101.00000\r\n", 0,
       "Punctul P al retelei lipseste din lista de coordonate; fiecare punct are o linie: numele, x, y, z (-9999 unde "
       "nu are valoare)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Network run(true, kRaw, c.pro);
    const std::string before = ReadFile(run.base + ".RAP");
    try {
      run.Plane();
      FAIL() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kInvalidInput);
      EXPECT_EQ(e.file(), run.base + ".PRO");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.detail(), c.detail);
    }
    EXPECT_EQ(run.state.planeIterationCount, 0);
    EXPECT_EQ(ReadFile(run.base + ".RAP"), before);
  }
}

TEST(EndToEnd, MissingFiles) {
  {
    Network run(true);
    std::remove((run.base + ".PRO").c_str());
    const std::string before = ReadFile(run.base + ".RAP");
    try {
      run.Plane();
      FAIL() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kFileNotFound);
    }
    // The inputs are read first: nothing is written, and the state stays.
    EXPECT_EQ(run.state.planeIterationCount, 0);
    EXPECT_EQ(ReadFile(run.base + ".RAP"), before);
  }
  {
    Network run(true);
    std::remove((run.base + ".RAP").c_str());
    EXPECT_THROW(run.Plane(), RunError);
    EXPECT_EQ(run.state.planeIterationCount, 0);
  }
}

TEST(EndToEnd, EachIterationContinuesFromThePrevious) {
  Network run(true);
  run.Plane();
  const PlaneIteration second = run.Plane();
  EXPECT_EQ(run.state.planeIterationCount, 2);
  const std::string section = run.Section();
  EXPECT_EQ(section.rfind("\r\n\r\n===============\r\n=  Iteratia 2D 2 =\r\n===============\r\n", 0), 0u);
  // The second iteration starts at the adjusted P and the corrected
  // observations: what is left is far below the first corrections.
  EXPECT_NE(section.find("\r\nP 2200.001 1150.000 "), std::string::npos);
  EXPECT_LT(std::fabs(second.model.corrections()[2].dx), 1e-4);
  EXPECT_LT(std::fabs(second.model.corrections()[2].dy), 1e-4);
}

}  // namespace
}  // namespace geo::test
