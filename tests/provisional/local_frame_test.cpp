// A network without control points placed in a local frame by its first
// setup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "provisional/provisional.h"
#include "support/survey_files.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo::test {
namespace {

// Q is set up first but sights nothing; A sights B face right first (its
// face-left direction is 50 g), then C 100 g to the right of B, then B face
// left. No control list.
const std::vector<std::string> kFieldBook = {"STN     Q,1.500", "STN     A,1.500",
                                             "BS      B,1.500", "SD      250.0000,300.0000,100.000",
                                             "FS      C,1.500", "SD      150.0000,100.0000,50.000",
                                             "BS      B,1.500", "SD      50.0000,100.0000,100.000"};

TEST(LocalFrame, TheFirstSetupThatSightsAPointPlacesTheNetwork) {
  SurveyFiles run("retea", CrLf(kFieldBook), "");
  std::filesystem::remove(run.Path(".REP"));  // a local frame needs none
  run.state.localFrame = {true, 5000, 6000, 50};
  run.Provisional();
  const std::string report = ReadFile(run.Path(".RAP"));
  // The constrained tick is on, but a local frame adjusts free; B lies north
  // of A, C east of it.
  EXPECT_EQ(report.substr(0, report.find("Detalii masuratori:")),
            CrLf({"Optiuni: compensare constransa pe reperi: nu; distante reduse la planul de proiectie: nu; sistem "
                  "local: da",
                  "", "SISTEM LOCAL", "------------",
                  "Reteaua nu are reperi: coordonatele sunt intr-un sistem local, nu in proiectia Stereo 70.",
                  "Statia A (linia 2) are x=5000.0000 y=6000.0000 cota=50.0000; orientarea directiei A - B (linia 4) "
                  "este 0 g.",
                  "Compensarea 2D este libera, cu constrangeri interioare pe toate punctele; compensarea 1D tine fixa "
                  "cota statiei A.",
                  "", "COORDONATE PROVIZORII", "=====================", "Q  -9999.0000  -9999.0000  -9999.0000",
                  "A  5000.0000  6000.0000  50.0000", "B  5100.0000  6000.0000  50.0000",
                  "C  5000.0000  6050.0000  50.0000", "Puncte calculate prin intersectii de vize:0", "",
                  "DETERMINAREA PUNCTELOR", "----------------------",
                  "Punctul  determinat prin  candidati (polari, intersectii, retrointersectii)  abaterea maxima (m)",
                  "Q  fara coordonate", "A  reper", "B  polar  2 (2, 0, 0)  0.000", "C  polar  1 (1, 0, 0)  0.000",
                  "Abaterea maxima: cel mai departat candidat de pozitia punctului (mediana candidatilor); un "
                  "candidat mai departat de 0.5 m + 0.0001 x lungimea vizei apare la AVERTISMENTE.",
                  "Rafinare: 1 trecere, cea mai mare deplasare in ultima: 0.0000 m.", ""}));
  // The reading face right with its face-left angles, and said so.
  EXPECT_NE(report.find(CrLf({"Statia: A: hi:1.50000",
                              "-cu: B: Dir: 50.00000; Zen: 100.00000; Dis: 100.00000; hs: "
                              "1.50000; fata II; "})),
            std::string::npos);
  // A is the frame's given point: the height adjustment holds it.
  const Statie& a = run.state.network[run.state.network.Find("A")];
  EXPECT_EQ(a.isControl, 1);
  EXPECT_EQ(a.givenZ, 50);
  EXPECT_TRUE(run.state.network.SetupAt(1).orientationGiven);
  EXPECT_TRUE(run.state.networkFrame.on);
  EXPECT_FALSE(PlaneConstrained(run.state));
  EXPECT_TRUE(HeightConstrained(run.state));
}

TEST(LocalFrame, ControlPointsOrNoSightingStopIt) {
  // A control point of the field book would be passed over: the error names
  // it in the control list.
  SurveyFiles listed("retea", CrLf(kFieldBook), CrLf({"Z 1 2 3", "B 100 200 30"}));
  listed.state.localFrame.on = true;
  try {
    listed.Provisional();
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kInvalidInput);
    EXPECT_EQ(e.file(), listed.Path(".REP"));
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(e.detail(),
              "Reperul B apare in carnetul de teren retea.RAW, iar sistemul local este pentru o retea fara reperi. "
              "Debifati \"Sistem local\" (velmora-cli fara --local) ca reteaua sa se sprijine pe reperi, sau "
              "scoateti reperii din fisier.");
  }
  EXPECT_FALSE(FileExists(listed.Path(".RAP")));

  // No setup sights another point with a direction: nothing to start from.
  SurveyFiles alone("retea", CrLf({"STN     Q,1.500", "FS      Q,1.5", "SD      10,100,2"}), "");
  alone.state.localFrame.on = true;
  const ProvisionalEnd end = ComputeProvisionalCoordinates(alone.state, alone.console);
  EXPECT_FALSE(end.located);
  EXPECT_EQ(end.message,
            "Niciun punct nu a primit coordonate: sistemul local incepe la o statie (STN) care vizeaza alt punct cu o "
            "directie, iar carnetul de teren retea.RAW nu are niciuna.");
}

}  // namespace
}  // namespace geo::test
