// The targets measured more than once from a station, with the spreads a
// surveyor looks at before any adjustment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/survey_files.h"
#include "support/test_support.h"

namespace geo::test {
namespace {

// The report of the provisional computation of the field book, with A and B
// given.
std::string ReportOf(const std::vector<std::string>& fieldBook) {
  SurveyFiles run("retea", CrLf(fieldBook), CrLf({"A 1000 1000 100", "B 1000 1100 101"}));
  run.Provisional();
  return ReadFile(run.Path(".RAP"));
}

// Its section "MASURATORI REPETATE", up to the warnings that may end the
// report; empty without one.
std::string RepeatedSection(const std::string& report) {
  const size_t at = report.find("\r\nMASURATORI REPETATE\r\n");
  if (at == std::string::npos) return std::string();
  const size_t warnings = report.find("\r\nAVERTISMENTE\r\n", at);
  return report.substr(at, warnings == std::string::npos ? std::string::npos : warnings - at);
}

TEST(RepeatedMeasurements, SpreadsAgainstThreeSigma) {
  // Two rounds from A: B agrees within 2 cc and 2 mm, C's second round is
  // 50 cc and 20 mm off. D is measured once.
  const std::string report =
      ReportOf({"STN     A,1.500", "BS      B,1.500", "SD      100.0000,100.0000,100.000", "FS      C,1.500",
                "SD      150.0000,100.0000,200.000", "FS      D,1.500", "HV      170.0000,100.0000", "BS      B,1.500",
                "SD      100.0002,100.0000,100.002", "FS      C,1.500", "SD      150.0050,100.0000,200.020"});
  EXPECT_EQ(RepeatedSection(report),
            CrLf({"", "MASURATORI REPETATE", "-------------------",
                  "Diferenta dintre cea mai mare si cea mai mica valoare; \"!\" cand depaseste limita de 3 abateri "
                  "standard a priori.",
                  "A -> B  n=2  liniile 3 9  directie: 2.0 cc (limita 12.0)  distanta: 2.0 mm (limita 15.0)",
                  "A -> C  n=2  liniile 5 11  directie: 50.0 cc (limita 12.0) !  distanta: 20.0 mm (limita 15.0) !",
                  "Tinte masurate de mai multe ori: 2, dintre care 1 semnalate."}));
  // D, one direction only, gets no coordinates, and the warning says where it was read.
  EXPECT_NE(report.find("\r\nretea.RAW, punctul D: fara coordonate: nicio determinare sigura (intersectiile care "
                        "taie sub 15 g sau peste 185 g si retrointersectiile langa cercul periculos sunt lasate "
                        "deoparte); liniile 7.\r\n"),
            std::string::npos);
  // Every measurement is in the details, in the order of the targets.
  EXPECT_NE(report.find("\r\n-cu: B: Dir: 100.00000; Zen: 100.00000; Dis: 100.00000; hs: 1.50000; \r\n"
                        "-cu: B: Dir: 100.00020; Zen: 100.00000; Dis: 100.00200; hs: 1.50000; \r\n"
                        "-cu: C: Dir: 150.00000; "),
            std::string::npos);
}

TEST(RepeatedMeasurements, FacesGiveTheCollimationAndIndexErrors) {
  // B and C on both faces: face left minus face right (brought to face
  // left) is 2c for the directions, 2i for the zenith angles. D once face
  // left and once without a zenith angle: no face difference.
  EXPECT_EQ(RepeatedSection(
                ReportOf({"STN     A,1.500", "BS      B,1.500", "SD      100.0010,99.9990,100.000", "BS      B,1.500",
                          "SD      300.0000,300.0000,100.000", "FS      C,1.500", "HV      150.0000,100.0000",
                          "FS      C,1.500", "HV      350.0030,299.9980", "FS      D,1.500",
                          "HV      190.0000,100.0000", "FS      D,1.500", "HV      190.0004"})),
            CrLf({"", "MASURATORI REPETATE", "-------------------",
                  "Diferenta dintre cea mai mare si cea mai mica valoare; \"!\" cand depaseste limita de 3 abateri "
                  "standard a priori.",
                  "A -> B  n=2  liniile 3 5  directie: 10.0 cc (limita 12.0)  distanta: 0.0 mm (limita 15.0)",
                  "A -> C  n=2  liniile 7 9  directie: 30.0 cc (limita 12.0) !  distanta: -",
                  "A -> D  n=2  liniile 11 13  directie: 4.0 cc (limita 12.0)  distanta: -",
                  "Tinte masurate de mai multe ori: 3, dintre care 1 semnalate.",
                  "Fata I - fata II (citirile din fata II aduse in fata I): la directie 2c, dublul erorii de "
                  "colimatie; la unghiul zenital 2i, dublul erorii de index.",
                  "A -> B  2c=   10.0 cc  2i=  -10.0 cc", "A -> C  2c=  -30.0 cc  2i=  -20.0 cc",
                  "Eroarea de colimatie c=-5.0 cc (din 2 tinte); eroarea de index i=-7.5 cc (din 2 tinte)."}));
}

// With one measurement per target there is no such section.
TEST(RepeatedMeasurements, NoneWithoutRepeats) {
  EXPECT_EQ(
      ReportOf({"STN     A,1.500", "BS      B,1.500", "SD      100.0000,100.0000,100.000"}).find("MASURATORI REPETATE"),
      std::string::npos);
}

}  // namespace
}  // namespace geo::test
