/*
 * End-to-end tests of ComputeProvisionalCoordinates. Each test writes a field book (.RAW) and a
 * control point list (.REP) into a temporary directory. It then runs the computation on a
 * ModuleState with a fake console and compares the report (.RAP), the coordinate list (.PRO), the
 * console lines and the state left behind. Computation runs one shared survey in each mode
 * (constrained or free network, distances reduced or not), and the string constants hold the
 * report parts that the modes share. The remaining tests cover runs where no point is placed, a
 * height found without a plane position, the counts on the coefficient lines, and a missing field
 * book that must leave earlier outputs untouched.
 */
#include "provisional/provisional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/survey_files.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::CrLf;
using test::FakeConsole;
using test::FileExists;
using test::ReadFile;
using test::SurveyFiles;
using test::TempDir;
using test::WriteFile;

// A small survey: control points A and B with heights and C without; P1 by a
// slope distance from A, 101 by a horizontal distance from P1, P2 by
// intersection from A and B, P3 by resection on A, B and C. A side shot to an
// unknown point and a direction-only sighting of P1 to itself are in too.
const std::vector<std::string> kFieldBook = {"STN     A,1.550",
                                             "BS      B,1.600",
                                             "SD      76.5433,99.5066,200.006",
                                             "FS      P1,1.500",
                                             "SD      6.0600,98.6004,134.197",
                                             "FS      P2,0",
                                             "HV      31.4308,100.1234",
                                             "SS      P9,1.500",
                                             "SD      10.0000,100.0000,5.000",
                                             "STN     B,1.450",
                                             "BS      A,1.600",
                                             "SD      389.8000,100.4297,200.005",
                                             "FS      P2,1.000",
                                             "HV      93.3331,100.1234",
                                             "FS      C,1.200",
                                             "SD      70.0837,101.1034,262.528",
                                             "STN     P3",
                                             "FS      A,1.300",
                                             "HV      272.3000,100.1234",
                                             "FS      B,1.300",
                                             "HV      372.3000,100.1234",
                                             "FS      C,1.300",
                                             "HV      325.9339,100.1234",
                                             "STN     P1,1.500",
                                             "BS      A,1.500",
                                             "SD      79.5167,101.4233,134.198",
                                             "FS      101,1.500",
                                             "HD      172.8401,103.7213,85.440",
                                             "FS      P1,1.500",
                                             "HV      0.0000"};
const std::string kControlPoints =
    CrLf({"A 420000.000 580000.000 100.000", "B 420000.000 580200.000 101.500", "C 420250.000 580120.000", "Z9 1 2 3"});

// The measurement details end the report the same way in every mode: the
// measurements as read, not reduced.
const std::string kMeasurementDetails = CrLf({"",
                                              "Detalii masuratori:",
                                              "-------------------",
                                              "Statia: A: hi:1.55000",
                                              "-cu: B: Dir: 76.54330; Zen: 99.50660; Dis: 200.00600; hs: 1.60000; ",
                                              "-cu: P1: Dir: 6.06000; Zen: 98.60040; Dis: 134.19700; hs: 1.50000; ",
                                              "-cu: P2: Dir: 31.43080; Zen: 100.12340; ",
                                              "-------------------",
                                              "Statia: B: hi:1.45000",
                                              "-cu: A: Dir: 389.80000; Zen: 100.42970; Dis: 200.00500; hs: 1.60000; ",
                                              "-cu: P2: Dir: 93.33310; Zen: 100.12340; hs: 1.00000; ",
                                              "-cu: C: Dir: 70.08370; Zen: 101.10340; Dis: 262.52800; hs: 1.20000; ",
                                              "-------------------",
                                              "Statia: P1: hi:1.50000",
                                              "-cu: A: Dir: 79.51670; Zen: 101.42330; Dis: 134.19800; hs: 1.50000; ",
                                              "-cu: 101: Dir: 172.84010; Zen: 103.72130; Dis: 85.58618; hs: 1.50000; ",
                                              "-------------------",
                                              "Statia: P2: ",
                                              "-------------------",
                                              "Statia: C: ",
                                              "-------------------",
                                              "Statia: P3: ",
                                              "-cu: A: Dir: 272.30000; Zen: 100.12340; hs: 1.30000; ",
                                              "-cu: B: Dir: 372.30000; Zen: 100.12340; hs: 1.30000; ",
                                              "-cu: C: Dir: 325.93390; Zen: 100.12340; hs: 1.30000; ",
                                              "-------------------",
                                              "Statia: 101: ",
                                              "-------------------"});
// The console's last line when one warning was collected; the report lists the warning itself
// under AVERTISMENTE.
constexpr const char* kOneWarning = "Atentie: 1 avertisment, listat la sfarsitul raportului.";
// The plural form, expected whenever two warnings are collected, as in both modes of the shared
// survey.
constexpr const char* kTwoWarnings = "Atentie: 2 avertismente, listate la sfarsitul raportului.";
// The end of the report: Z9 of the control points is no point of the survey.
// P1 sights itself: kept, but no part of the adjustment.
const std::string kZ9Passed =
    CrLf({"", "AVERTISMENTE", "------------",
          "retea.RAW, linia 29: statia P1 se vizeaza pe ea insasi; masuratoarea nu intra in compensare.",
          "retea.REP, linia 4: reperul Z9 nu apare in carnetul de teren si a fost ignorat.", "Avertismente: 2"});

// The section that says how each point was found; c: how C was (a control
// point in a constrained network, two polar candidates in a free one).
std::string Determination(const std::string& c) {
  // The report section is identical in both modes except for C's row, so the caller passes only
  // the text after C's name: "reper" when constrained, a candidate count when free.
  return CrLf({"",
               "DETERMINAREA PUNCTELOR",
               "----------------------",
               "Punctul  determinat prin  candidati (polari, intersectii, retrointersectii)  abaterea maxima (m)",
               "A  reper",
               "B  reper",
               "P1  polar  1 (1, 0, 0)  0.000",
               "P2  intersectie  1 (0, 1, 0)  0.000",
               "C  " + c,
               "P3  retrointersectie  1 (0, 0, 1)  0.000",
               "101  polar  1 (1, 0, 0)  0.000",
               "Abaterea maxima: cel mai departat candidat de pozitia punctului (mediana candidatilor); un candidat "
               "mai departat de 0.5 m + 0.0001 x lungimea vizei apare la AVERTISMENTE.",
               "Rafinare: 1 trecere, cea mai mare deplasare in ultima: 0.0000 m."});
}

// The report's first line, the options of the run.
std::string Options(bool constrained, bool reduce) {
  // Each flag becomes "da" or "nu", so the expected first line follows the options a test sets or
  // leaves at the ModuleState defaults.
  return std::string("Optiuni: compensare constransa pe reperi: ") + (constrained ? "da" : "nu") +
         "; distante reduse la planul de proiectie: " + (reduce ? "da" : "nu");
}

// SurveyFiles provides the temporary files under the base name "retea", the ModuleState and the
// fake console that the tests inspect.
struct Computation : SurveyFiles {
  // The two flags select the mode: constrained adjustment on the control points, and reduction of
  // distances to the projection plane.
  Computation(int32_t constrained, int32_t reduce) : SurveyFiles("retea", CrLf(kFieldBook), kControlPoints) {
    state.constrainedAdjustment = constrained;
    state.correctDistances = reduce;
    // Set to a nonzero value beforehand so the test can see that the run resets it to 0.
    state.planeIterationCount = 4;
    // Set beforehand so the test can see that the run leaves the error flag at 1.
    state.errorFlag = 1;
    // The stale drawing file should come back empty after the constrained run.
    WriteFile(Path(".TXT"), "old drawing extent\r\n");
    // The stale side-shot file should no longer exist after the constrained run.
    WriteFile(Path(".RAD"), "old side shots\r\n");
    // Called last, so that the options and the stale files are already in place when it runs.
    Provisional();
  }
  // Reads the output file with the given suffix under the survey's base name.
  std::string File(const char* suffix) const { return ReadFile(Path(suffix)); }
};

// The expected texts come from an independent computation of the same
// formulas (rounded readings of a network with known true coordinates: every
// fixed point lies within a few centimetres of its true position). The
// coefficient reduces the horizontal distances only: the distances stay as
// measured, and the heights (C 97.2, P1 103.0, 101 98.0 as surveyed) take
// the height differences as measured.
TEST(ProvisionalCoordinates, ConstrainedWithReducedDistances) {
  // Constrained run with reduced distances: the report opens with the coefficient line and the
  // station count (7 stations, 3 of them control points A, B and C).
  Computation run(1, 1);
  // Each fix is written as a name line followed by a coordinate line that ends with the number of
  // sightings used. Points without a height, P2 and P3, whose readings carry no distance, show
  // -9999. In this mode P3 is fixed before P2.
  EXPECT_EQ(run.File(".RAP"), CrLf({Options(true, true),
                                    "",
                                    "-------------",
                                    "Coeficientul de corectie a distantelor:0.9998128533",
                                    "Numar de statii:7 din care 3 sunt puncte vechi.",
                                    "Statia P3 calculata prin retrointersectie din 3 vize.",
                                    "419900.0000  580100.0002 (3)",
                                    "Statia P2 calculata prin inters.de vize din statiile (A(54.88750),B(3.53310)",
                                    "420179.9996  580209.9998 (2)",
                                    "COORDONATE PROVIZORII",
                                    "=====================",
                                    "A  420000.0000  580000.0000  100.0000",
                                    "B  420000.0000  580200.0000  101.5000",
                                    "P1  420119.9780  580059.9889  103.0001",
                                    "P2  420179.9996  580209.9998  -9999.0000",
                                    "C  420250.0000  580120.0000  97.2000",
                                    "P3  419900.0000  580100.0002  -9999.0000",
                                    "101  420149.9724  579980.0040  98.0001",
                                    "Puncte calculate prin intersectii de vize:2",
}) + Determination("reper") + kMeasurementDetails + kZ9Passed);
  // The same points in the same order as the report, with five decimals instead of four.
  EXPECT_EQ(run.File(".PRO"),
            CrLf({"A  420000.00000  580000.00000  100.00000", "B  420000.00000  580200.00000  101.50000",
                  "P1  420119.97800  580059.98895  103.00007", "P2  420179.99959  580209.99985  -9999.00000",
                  "C  420250.00000  580120.00000  97.20005", "P3  419900.00000  580100.00018  -9999.00000",
                  "101  420149.97244  579980.00398  98.00006"}));
  // The console repeats the fix lines, but without the sighting counts and with "intersectii"
  // written out where the report has "inters.". It ends with the warning count.
  EXPECT_EQ(run.console.lines, (std::vector<std::string>{
                                   "Coeficientul de corectie a distantelor:0.9998128533",
                                   "Numar de statii:7 din care 3 sunt puncte vechi.",
                                   "Statia P3 calculata prin retrointersectie din 3 vize.", "419900.0000  580100.0002",
                                   "Statia P2 calculata prin intersectii de vize din statiile (A(54.88750),B(3.53310)",
                                   "420179.9996  580209.9998", kTwoWarnings}));
  // The .TXT file is left empty rather than removed.
  EXPECT_EQ(run.File(".TXT"), "");
  EXPECT_FALSE(FileExists(run.state.baseName + ".RAD"));
  // The count set to 4 in Computation is back to 0; the error flag stays at 1.
  EXPECT_EQ(run.state.planeIterationCount, 0);
  EXPECT_EQ(run.state.errorFlag, 1);
  // Seven stations, indexed 0 to 6.
  EXPECT_EQ(run.state.LastStationIndex(), 6);
  // The coefficient printed with ten decimals is also stored in the state for later steps.
  EXPECT_NEAR(run.state.distanceCoefficient, 0.9998128533, 1e-10);
  // Index 4 is C, in .PRO order A, B, P1, P2, C, P3, 101. Listed in the .REP, it is marked a
  // control point. Index 2 is P1, a surveyed point, and is not.
  EXPECT_EQ(run.state.network[4].isControl, 1);
  EXPECT_EQ(run.state.network[2].isControl, 0);
}

// Free network without reduction: C is computed like any other point, and P1, C and 101 move by
// fractions of a millimetre compared with the constrained run.
TEST(ProvisionalCoordinates, FreeNetworkWithoutReduction) {
  // Both flags are 0, so the report has neither the coefficient lines nor the station count.
  Computation run(0, 0);
  // Here P2 is fixed before P3. C's row shows 2 candidates, one polar and one intersection, going
  // by the (polar, intersection, resection) order in the column header.
  EXPECT_EQ(run.File(".RAP"), CrLf({Options(false, false), "Statia P2 calculata prin inters.de vize din statiile (A(54.88750),B(3.53310)",
                                    "420179.9996  580209.9999 (2)",
                                    "Statia P3 calculata prin retrointersectie din 3 vize.",
                                    "419900.0000  580100.0004 (3)",
                                    "COORDONATE PROVIZORII",
                                    "=====================",
                                    "A  420000.0000  580000.0000  100.0000",
                                    "B  420000.0000  580200.0000  101.5000",
                                    "P1  420120.0005  580060.0002  103.0001",
                                    "P2  420179.9996  580209.9999  -9999.0000",
                                    "C  420250.0005  580119.9999  97.2000",
                                    "P3  419900.0000  580100.0004  -9999.0000",
                                    "101  420150.0005  579980.0002  98.0001",
                                    "Puncte calculate prin intersectii de vize:2",
}) + Determination("polar  2 (1, 1, 0)  0.000") + kMeasurementDetails + kZ9Passed);
  // C now has computed coordinates (420250.00045, 580119.99986) instead of its .REP values.
  EXPECT_EQ(run.File(".PRO"),
            CrLf({"A  420000.00000  580000.00000  100.00000", "B  420000.00000  580200.00000  101.50000",
                  "P1  420120.00046  580060.00018  103.00007", "P2  420179.99959  580209.99985  -9999.00000",
                  "C  420250.00045  580119.99986  97.20005", "P3  419900.00000  580100.00040  -9999.00000",
                  "101  420150.00051  579980.00023  98.00006"}));
  // The console has only the two fixes and the warning count, with no coefficient lines.
  EXPECT_EQ(run.console.lines, (std::vector<std::string>{
                                   "Statia P2 calculata prin intersectii de vize din statiile (A(54.88750),B(3.53310)",
                                   "420179.9996  580209.9999", "Statia P3 calculata prin retrointersectie din 3 vize.",
                                   "419900.0000  580100.0004", kTwoWarnings}));
  // Without reduction the coefficient is exactly 1.
  EXPECT_EQ(run.state.distanceCoefficient, 1.0);
}

// No point gets coordinates: the report says why and lists what was passed
// over; the coordinate lists and the side shots stay as they were, and no
// network is left to adjust.
TEST(ProvisionalCoordinates, WithoutAPlacedPointOnlyTheReportSaysWhy) {
  // A fresh directory for the field book, the control points and the earlier outputs of this test.
  TempDir dir;
  ModuleState state;
  state.baseName = dir.File("mic");
  // The coefficient needs a control point that appears in the field book; none does here, so it
  // stays 1.0.
  state.correctDistances = 1;  // the coefficient needs control points: none here
  WriteFile(state.baseName + ".RAW", CrLf({"STN     A1,1.55", "FS      B2,1.3", "SD      12.5,100,50"}));
  // A2 is the only control point and the field book never names it, so no point can be placed.
  WriteFile(state.baseName + ".REP", CrLf({"A2 4512.3 3320.15 101.25"}));
  // Stale outputs from an earlier run; each must read the same afterwards.
  const std::vector<std::pair<std::string, std::string>> earlier = {
      {".PRO", "A1  1.00000  2.00000  3.00000\r\n"}, {".TXT", "A1  1.000  2.000  3.000\r\n"}, {".RAD", "P9\r\n"}};
  for (const auto& [suffix, text] : earlier) WriteFile(state.baseName + suffix, text);
  FakeConsole console;
  // The returned value says whether a point was placed and, if not, why.
  const ProvisionalEnd end = ComputeProvisionalCoordinates(state, console);
  EXPECT_FALSE(end.located);
  EXPECT_EQ(end.message,
            "Niciun punct nu a primit coordonate: niciun reper din mic.REP nu apare in carnetul de teren (numele "
            "trebuie sa fie identice, inclusiv literele mari si mici).");
  // The console shows only the warning count; the reason comes back in end.message.
  EXPECT_EQ(console.lines, std::vector<std::string>{kOneWarning});
  EXPECT_EQ(state.distanceCoefficient, 1.0);
  // No network is kept for an adjustment: the last station index is -1.
  EXPECT_EQ(state.LastStationIndex(), -1);
  // The report is still written. It has the options line, the points at -9999, the measurement
  // details, a section giving the reason and that .PRO and .TXT are unchanged, and the warning
  // about A2. The first line shows "da" for the constraint because the state's default is used.
  EXPECT_EQ(ReadFile(state.baseName + ".RAP"),
            CrLf({Options(true, true), "COORDONATE PROVIZORII", "=====================", "A1  -9999.0000  -9999.0000  -9999.0000",
                  "B2  -9999.0000  -9999.0000  -9999.0000", "Puncte calculate prin intersectii de vize:0", "",
                  "Detalii masuratori:", "-------------------", "Statia: A1: hi:1.55000",
                  "-cu: B2: Dir: 12.50000; Zen: 100.00000; Dis: 50.00000; hs: 1.30000; ", "-------------------",
                  "Statia: B2: ", "-------------------", "", "NICIUN PUNCT NU A PRIMIT COORDONATE",
                  "-----------------------------------",
                  "Niciun reper din mic.REP nu apare in carnetul de teren (numele trebuie sa fie identice, inclusiv "
                  "literele mari si mici).",
                  "Lista de coordonate (.PRO) si cea a desenului (.TXT) au ramas cum erau.", "", "AVERTISMENTE",
                  "------------", "mic.REP, linia 1: reperul A2 nu apare in carnetul de teren si a fost ignorat.",
                  "Avertismente: 1"}));
  // Every stale file, .RAD included, is byte for byte what was written before the run.
  for (const auto& [suffix, text] : earlier) EXPECT_EQ(ReadFile(state.baseName + suffix), text) << suffix;
}

// Each reason why no point got coordinates.
TEST(ProvisionalCoordinates, TheReasonWhyNoPointWasPlaced) {
  // Each case gives the field book lines, the .REP text and the expected message. The records are
  // lowercase, an empty .REP, or a control point whose x and y are -9999.
  const struct {
    std::vector<std::string> raw;
    std::string rep;
    std::string message;
  } cases[] = {
      {{"stn     A1,1.55", "fs      B2,1.3"},
       "A1 1 2 3",
       "Niciun punct nu a primit coordonate: carnetul de teren mic.RAW nu are nicio inregistrare STN, BKB, BS sau "
       "FS."},
      {{"STN     A1,1.55", "FS      B2,1.3", "SD      12.5,100,50"},
       "",
       "Niciun punct nu a primit coordonate: niciun reper din mic.REP nu apare in carnetul de teren (numele "
       "trebuie sa fie identice, inclusiv literele mari si mici)."},
      {{"STN     A1,1.55", "FS      B2,1.3", "SD      12.5,100,50"},
       "A1 -9999 -9999\r\n",
       "Niciun punct nu a primit coordonate: reperii din mic.REP gasiti in carnetul de teren nu au coordonatele x "
       "si y."},
  };
  // Each case runs in both modes, because the reason must not depend on the constraint flag.
  for (const auto& c : cases) {
    for (int32_t constrained : {1, 0}) {
      // A new directory for each run, so no file from an earlier case is read.
      TempDir dir;
      ModuleState state;
      state.baseName = dir.File("mic");
      state.constrainedAdjustment = constrained;
      WriteFile(state.baseName + ".RAW", CrLf(c.raw));
      WriteFile(state.baseName + ".REP", c.rep);
      FakeConsole console;
      const ProvisionalEnd end = ComputeProvisionalCoordinates(state, console);
      EXPECT_FALSE(end.located);
      // On failure, the streamed flag shows which mode went wrong.
      EXPECT_EQ(end.message, c.message) << constrained;
    }
  }
}

// The height of B2 is worked out as 101.25 + 1.55 - 1.3 = 101.5. A1's height plus the instrument
// height minus the target height is used, and the 100-grad zenith adds no height difference over
// the 50 m.
TEST(ProvisionalCoordinates, AHeightFoundWithoutAPlanePositionIsKept) {
  // A1 is known but cannot be oriented: B2 gets no plane position, but its
  // height from A1 is stored.
  TempDir dir;
  // A default state: distances are not reduced, so the report shows "nu" for the reduction.
  ModuleState state;
  state.baseName = dir.File("mic");
  // The BKB record names K5 but carries no reading, so A1's setup has nothing to orient it.
  WriteFile(state.baseName + ".RAW", CrLf({"STN     A1,1.55", "FS      B2,1.3", "SD      12.5,100,50", "BKB     K5"}));
  // K5 is in the field book and in the .REP, so it keeps its listed coordinates and appears after
  // B2.
  WriteFile(state.baseName + ".REP", CrLf({"A1 4512.3 3320.15 101.25", "K5 5.5 -3 0"}));
  FakeConsole console;
  ComputeProvisionalCoordinates(state, console);
  const std::string report = ReadFile(state.baseName + ".RAP");
  // Only the part up to "Puncte" is compared: the options line and the coordinate list, with B2 at
  // -9999 in the plane but 101.5 in height.
  EXPECT_EQ(report.substr(0, report.find("Puncte")),
            CrLf({Options(true, false), "COORDONATE PROVIZORII", "=====================", "A1  4512.3000  3320.1500  101.2500",
                  "B2  -9999.0000  -9999.0000  101.5000", "K5   5.5000  -3.0000   0.0000"}));
  // The coordinate list keeps B2's height even though B2 has no plane position.
  EXPECT_EQ(ReadFile(state.baseName + ".PRO"),
            CrLf({"A1  4512.30000  3320.15000  101.25000", "B2  -9999.00000  -9999.00000  101.50000",
                  "K5  5.50000  -3.00000  0.00000"}));
}

// The station count is 12: S1 from STN and S2 to S12 from BKB. Only S1 and S5 count as control
// points found in the book.
TEST(ProvisionalCoordinates, CoefficientLinesCountTheRecordedEntries) {
  // Twelve stations, two control points (one name copied: it counts once).
  TempDir dir;
  // The state for this test; only the reduction flag is set.
  ModuleState state;
  state.baseName = dir.File("c");
  // Reduction on, so the coefficient and the station count are printed.
  state.correctDistances = 1;
  std::vector<std::string> raw = {"STN     S1,1.5"};
  // BKB records add stations S2 to S12 without any reading.
  for (int i = 2; i <= 12; ++i) raw.push_back("BKB     S" + std::to_string(i));
  WriteFile(state.baseName + ".RAW", CrLf(raw));
  // S1 is listed twice and still counts once. S99 is not in the field book. Both control points
  // used sit at (500000, 500000) with height 0.
  WriteFile(state.baseName + ".REP",
            CrLf({"S1 500000 500000 0", "S5 500000 500000 0", "S1 500000 500000 0", "S99 1 1 1"}));
  FakeConsole console;
  ComputeProvisionalCoordinates(state, console);
  // At that position and height the coefficient is exactly 0.99975. The console also reports two
  // warnings.
  EXPECT_EQ(console.lines, (std::vector<std::string>{"Coeficientul de corectie a distantelor:0.9997500000",
                                                     "Numar de statii:12 din care 2 sunt puncte vechi.",
                                                     "Atentie: 2 avertismente, listate la sfarsitul raportului."}));
  const std::string report = ReadFile(state.baseName + ".RAP");
  // The report's head, up to the coordinate list, repeats the two console lines after the options
  // line and a dashed separator.
  EXPECT_EQ(report.substr(0, report.find("COORDONATE")),
            CrLf({Options(true, true), "", "-------------", "Coeficientul de corectie a distantelor:0.9997500000",
                  "Numar de statii:12 din care 2 sunt puncte vechi."}));
  // The stored coefficient matches the printed one.
  EXPECT_EQ(state.distanceCoefficient, 0.99975);
}

// The inputs are read before any output is touched: a missing field book
// leaves every file as it was, and no network.
TEST(ProvisionalCoordinates, AMissingFieldBookLeavesTheFilesAndNoNetwork) {
  // No .RAW is written under the base name "lipsa", so reading the field book must fail.
  TempDir dir;
  ModuleState state;
  state.baseName = dir.File("lipsa");
  // A network left over in the state; the failed run must drop it.
  state.network.Add("A");
  state.network.Add("B");
  // A leftover count, expected back at 0 after the failed run.
  state.planeIterationCount = 3;
  // An earlier report, which must still be there after the failure.
  WriteFile(state.baseName + ".RAP", "earlier report\r\n");
  WriteFile(state.baseName + ".TXT", "A  1.000  2.000  3.000\r\n");
  FakeConsole console;
  // CodeOf runs the call and returns the error code it ended with: here the file-not-found code.
  EXPECT_EQ(test::CodeOf([&] { ComputeProvisionalCoordinates(state, console); }), kFileNotFound);
  // The old network with stations A and B is gone: the index is -1.
  EXPECT_EQ(state.LastStationIndex(), -1);
  EXPECT_EQ(state.planeIterationCount, 0);
  // The inputs are read before any output is written, so neither the report nor the drawing file
  // has been touched.
  EXPECT_EQ(ReadFile(state.baseName + ".RAP"), "earlier report\r\n");
  EXPECT_EQ(ReadFile(state.baseName + ".TXT"), "A  1.000  2.000  3.000\r\n");
}

}  // namespace
}  // namespace geo
