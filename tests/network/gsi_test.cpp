/*
 * Tests the reading of Leica GSI downloads and their import into the field book. First single
 * words are parsed and converted from each angle and length unit; then whole downloads in GSI-8
 * and GSI-16 are imported. The tests compare the field book (.RAW), the import report (.IMP) and,
 * when asked for, the list of station coordinates (.REP) byte for byte with expected text.
 * ImportGsi takes the download, the base name of its outputs and whether station coordinates are
 * wanted; it returns counts and the paths written, or throws RunError with a code, file, line and
 * detail. When an import stops, the tests also check that no output was created or changed.
 */
#include "network/gsi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "network/field_book.h"
#include "network/gsi_import.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::CrLf;
using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The shared sample is read from the source tree, so these tests need VELMORA_SOURCE_DIR set at
// build time.
const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/tests/data/gsi/gsisample.gsi";

// One word of the given unit (position 6) and data, read as a value.
GsiValue Angle(char unit, const std::string& data) {
  // "21.10" plus the unit fills positions 1 to 6 of a horizontal angle word (index 21), so the
  // unit lands in position 6 and the sign in position 7.
  const GsiBlock b = ParseGsiBlock(std::string("21.10") + unit + "+" + data, "t.gsi", 1);
  return GsiAngle(b.words.at(0), "unghiul orizontal", "t.gsi", 1);
}
GsiValue Length(char unit, const std::string& data) {
  // The same for a slope distance word (index 31); GsiLength turns its data into metres.
  const GsiBlock b = ParseGsiBlock(std::string("31..0") + unit + "+" + data, "t.gsi", 1);
  return GsiLength(b.words.at(0), "distanta inclinata", "t.gsi", 1);
}

// One conversion: the data digits, the value in gon or metres, and a note shown when the check
// fails.
struct UnitCase {
  const char* data;  // 8 digits; also read as 16 (zeros in front)
  double expected;
  const char* what;
};

// Each case runs twice, once as 8 digits and once with 8 zeros in front as 16. Both must give the
// same value to 1e-9 and the same decimals, the number of decimal places the unit carries.
void ExpectUnit(bool angle, char unit, int decimals, const std::vector<UnitCase>& cases) {
  for (const UnitCase& c : cases) {
    for (const std::string& data : {std::string(c.data), "00000000" + std::string(c.data)}) {
      const GsiValue v = angle ? Angle(unit, data) : Length(unit, data);
      EXPECT_NEAR(v.value, c.expected, 1e-9) << unit << " " << data << ": " << c.what;
      EXPECT_EQ(v.decimals, decimals) << unit << " " << data;
    }
  }
}

// Gon data has five decimals: 12345670 reads 123.45670 and is kept as it is.
TEST(GsiUnits, GonIsTakenAsItIs) {
  ExpectUnit(true, '2', 5,
             {{"12345670", 123.4567, "the format's example 123.45670"},
              {"10000000", 100, "a right angle"},
              {"39999999", 399.99999, "the last reading of the circle"}});
}

// Degrees have five decimals and are multiplied by 10/9: 123.4567 x 10/9 = 137.1741111.
TEST(GsiUnits, DecimalDegreesAreTenNinthsOfAGrad) {
  ExpectUnit(true, '3', 7,
             {{"12345670", 137.174111111, "123.45670 degrees"},
              {"09000000", 100, "90 degrees"},
              {"36000000", 400, "the full circle"},
              {"00100000", 1.111111111, "1 degree = 1.1111 g"}});
}

TEST(GsiUnits, SexagesimalDegreesAreDegreesMinutesSecondsAndTenths) {
  ExpectUnit(true, '4', 7,
             {{"12345120", 137.503703704, "123 45'12.0\", the format's example"},
              {"09000000", 100, "90 degrees"},
              {"18000000", 200, "180 degrees"},
              {"00000010", 0.000308642, "1\" = 3.0864 cc"},
              {"00001000", 0.018518519, "1' = 1.8519 c"},
              {"35959561", 399.998796296, "359 59'56.1\" of the shared sample"}});
}

// Mil have four decimals and are multiplied by 400/6400: 1234.567 / 16 = 77.1604375 g.
TEST(GsiUnits, MilAre6400ToTheCircle) {
  ExpectUnit(true, '5', 7,
             {{"12345670", 77.1604375, "1234.5670 mil, the format's example"},
              {"16000000", 100, "1600 mil, a right angle"},
              {"64000000", 400, "the full circle"}});
}

// Units 0, 6 and 8 are metres with 3, 4 and 5 decimals, so the same eight digits move the point
// one place per unit.
TEST(GsiUnits, MetresAtEachResolution) {
  ExpectUnit(false, '0', 3, {{"12345678", 12345.678, "1 mm, the format's example"}});
  ExpectUnit(false, '6', 4, {{"12345678", 1234.5678, "0.1 mm"}, {"00014210", 1.421, "the sample's target height"}});
  ExpectUnit(false, '8', 5, {{"12345678", 123.45678, "0.01 mm"}});
}

// Unit 1 carries three decimals of a foot and unit 7 four; each foot is 1200/3937 m, and the
// result keeps two more decimals than the data.
TEST(GsiUnits, FeetAreUsSurveyFeet) {
  // 3937 US survey feet are 1200 m by definition.
  ExpectUnit(false, '1', 5, {{"03937000", 1200, "3937 ft"}, {"00001000", 0.3048006096, "1 ft"}});
  // 39370000 with four decimals is 3937 ft, the same 1200 m as 03937000 at unit 1.
  ExpectUnit(false, '7', 6, {{"39370000", 1200, "3937 ft"}, {"00010000", 0.3048006096, "1 ft"}});
}

TEST(GsiUnits, ASignedValueAndAPointName) {
  // A GSI-16 block (leading '*') with two words: a point name, and a target height whose '-' sign
  // and unit 6 make 0.5000 into -0.5.
  const GsiBlock b = ParseGsiBlock("*110012+000000000000A007 87..16-0000000000005000", "t.gsi", 3);
  ASSERT_EQ(b.words.size(), 2u);
  EXPECT_EQ(GsiPointName(b.words[0], "t.gsi", 3), "A007");  // the zeros in front fill the field
  EXPECT_EQ(GsiLength(b.words[1], "inaltimea semnalului", "t.gsi", 3).value, -0.5);
  // A name of only zeros keeps one "0" rather than becoming empty.
  EXPECT_EQ(GsiPointName(ParseGsiBlock("11....+00000000", "t.gsi", 1).words[0], "t.gsi", 1), "0");
}

// A setup and the blocks of one download in GSI-8: every kind of block the
// import meets. Line 4 is a code, line 7 blank, line 8 and 10 hold no
// measurement; line 5 has no target height, line 6 is face right with a
// distance of 0 and word 51, line 11 another instrument height.
const std::vector<std::string> kGsi8 = {
    "110001+0000STA1 84..10+05000000 85..10+03000000 86..10+00100000 88..10+00001550 ",
    "110002+000000A1 21.102+12345670 22.102+09876540 31..00+00123456 32..00+00123400 87..10+00001600 ",
    "110003+000000B2 21.103+09000000 22.103+09000000 32..06+01234567 87..16+00016000 ",
    "410004+00000099 42....+0000TREE ",
    "110005+000000C3 21.105+16000000 22.105+16000000 ",
    "110006+000000A1 21.104+30345120 22.104+26124000 31..00+00000000 51....+0000+000 87..10+00001600 ",
    "",
    "110008+000000D4 87..10+00001600 ",
    "110009+000000A1 88..10+00001500 ",
    "110010+0000STA1 22.102+10000000 ",
    "110011+0000STA1 21.102+00000000 22.102+10012340 31..00+00123456 87..10+00000000 88..10+00001450 ",
};

const std::vector<std::string> kFieldBook = {
    "STN     STA1,1.550",
    "BS      A1,1.600",
    "SD      123.45670,98.76540,123.456",
    "FS      B2,1.6000",
    "HD      100.0000000,100.0000000,123.4567",
    "FS      C3,1.6000",
    "HV      100.0000000,100.0000000",
    "BS      A1,1.600",
    "HV      337.5037037,290.4444444",
    "STN     A1,1.500",
    "BS      STA1,0.000",
    "SD      0.00000,100.12340,123.456",
};

const std::vector<std::string> kReport = {
    "IMPORT DIN INSTRUMENT (LEICA GSI)",
    "=================================",
    "Descarcarea: download.gsi",
    "Format: GSI-8",
    "Carnetul de teren: net.RAW",
    "Coordonatele statiilor: nu au fost cerute",
    "Statii: 2",
    "Masuratori: 5",
    "Blocuri ignorate: 3",
    "",
    "STATII",
    "------",
    "linia 1: statia STA1, inaltimea instrumentului 1.550 m, masuratori: 4",
    "linia 9: statia A1, inaltimea instrumentului 1.500 m, masuratori: 1",
    "",
    "BLOCURI IGNORATE",
    "----------------",
    "linia 4: bloc de cod (cuvintele 41, 42): nu are masuratori",
    "linia 8: bloc fara unghiuri si fara date de statie (cuvintele 11, 87)",
    "linia 10: masuratoare fara unghiul orizontal (cuvantul 21)",
    "",
    "CUVINTE NEFOLOSITE SAU LIPSA",
    "----------------------------",
    "cuvintele 84, 85, 86 (coordonatele statiei) nefolosite: coordonatele statiilor nu au fost cerute; linia 1",
    "cuvantul 32 (distanta orizontala) nefolosit: s-a folosit distanta inclinata (cuvantul 31) din acelasi bloc; "
    "linia 2",
    "cuvantul 87 (inaltimea semnalului) lipseste: s-a luat inaltimea semnalului citita ultima; linia 5",
    "cuvantul 31 (distanta inclinata) nefolosit: valoarea 0, distanta nemasurata; linia 6",
    "cuvantul 51 (ppm si constanta prismei) nefolosit: distantele sunt deja corectate de instrument; linia 6",
    "cuvantul 88 (inaltimea instrumentului) nefolosit: difera de cea din blocul statiei, care a fost pastrata; "
    "linia 11",
};

// The same blocks as GSI-16: 16 characters of data, '*' in front or not.
std::vector<std::string> Sixteen(const std::vector<std::string>& gsi8, bool star) {
  // Each word keeps its index, information and sign (7 characters), then gets 8 zeros in front of
  // its data: "21.102+12345670" becomes "21.102+0000000012345670". Reading with >> drops the
  // trailing space, and a blank line stays blank.
  std::vector<std::string> lines;
  for (const std::string& line : gsi8) {
    std::istringstream words(line);
    std::string out;
    for (std::string w; words >> w;)
      out += (out.empty() ? (star ? "*" : "") : " ") + w.substr(0, 7) + "00000000" + w.substr(7);
    lines.push_back(out);
  }
  return lines;
}

// Every line ends in LF, including the last, to pair with CrLf's CR LF.
std::string Lf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Each variant differs only in format, star and line ends, so one expected field book serves all
// three and the report differs only in its format line.
TEST(GsiImport, Gsi8AndGsi16BlocksGiveTheSameFieldBook) {
  struct Variant {
    const char* what;
    std::string bytes;
    const char* format;
  };
  const std::vector<Variant> variants = {
      {"GSI-8, CR LF", CrLf(kGsi8), "GSI-8"},
      {"GSI-16 with '*', LF", Lf(Sixteen(kGsi8, true)), "GSI-16"},
      {"GSI-16 without '*', CR LF", CrLf(Sixteen(kGsi8, false)), "GSI-16"},
  };
  for (const Variant& v : variants) {
    TempDir dir;
    WriteFile(dir.File("download.gsi"), v.bytes);
    // The last argument false asks for no station coordinates, so .REP is not written.
    const GsiImportResult r = ImportGsi(dir.File("download.gsi"), dir.File("net"), false);
    EXPECT_EQ(r.setups, 2) << v.what;
    EXPECT_EQ(r.measurements, 5) << v.what;
    EXPECT_EQ(r.skipped, 3) << v.what;
    // The paths come back in writing order, field book first.
    EXPECT_EQ(r.written, (std::vector<std::string>{dir.File("net.RAW"), dir.File("net.IMP")})) << v.what;
    EXPECT_EQ(ReadFile(dir.File("net.RAW")), CrLf(kFieldBook)) << v.what;
    std::vector<std::string> report = kReport;
    report[3] = std::string("Format: ") + v.format;
    EXPECT_EQ(ReadFile(dir.File("net.IMP")), CrLf(report)) << v.what;
    EXPECT_FALSE(FileExists(dir.File("net.REP"))) << v.what;
    // The field book reads back without a warning.
    EXPECT_TRUE(ReadFieldBook(dir.File("net.RAW")).warnings.empty()) << v.what;
  }
}

TEST(GsiImport, WhatTheFieldBookCannotHoldStopsTheImportWithItsLineAndWord) {
  struct Case {
    std::string block;  // read as line 2, after a setup
    std::string detail;
  };
  // These cases cover word length, index, information field, sign and digits; units; minutes or
  // seconds over 59; a comma in a name; the 0..400 g range; a 200 g zenith together with a
  // distance; distance limits on both sides; and a target height over 100 m. In the fourth case
  // the space splits the data off, so the reported word is "21.102".
  const std::vector<Case> cases = {
      {"110002+000000A1 21.102+1234567",
       "Cuvantul GSI \"21.102+1234567\" are 14 caractere; un cuvant are 15 (GSI-8) sau 23 (GSI-16): indexul, 4 "
       "caractere de informatie, semnul si 8 sau 16 caractere de date."},
      {"110002+000000A1 2X.102+12345670",
       "Cuvantul GSI \"2X.102+12345670\" nu incepe cu indexul cuvantului (doua cifre)."},
      {"110002+000000A1 21.1A2+12345670",
       "Cuvantul GSI \"21.1A2+12345670\" are in pozitiile 3-6 \".1A2\"; acolo stau cifre sau puncte."},
      {"110002+000000A1 21.102 12345670",
       "Cuvantul GSI \"21.102\" are 6 caractere; un cuvant are 15 (GSI-8) sau 23 "
       "(GSI-16): indexul, 4 caractere de informatie, semnul si 8 sau 16 caractere "
       "de date."},
      {"110002+000000A1 21.102*12345670", "Cuvantul GSI \"21.102*12345670\" nu are semnul (+ sau -) in pozitia 7."},
      {"110002+000000A1 21.102+1234.567",
       "Cuvantul GSI \"21.102+1234.567\" (unghiul orizontal) nu are un numar dupa semn (numai cifre, fara punct "
       "zecimal)."},
      {"110002+000000A1 21.100+12345670",
       "Cuvantul GSI \"21.100+12345670\" (unghiul orizontal) are unitatea \"0\", care nu este o unitate de unghi (2 "
       "gon, 3 grade zecimale, 4 grade sexagesimale, 5 mil)."},
      {"110002+000000A1 21.102+12345670 22.102+10000000 31..04+00012345",
       "Cuvantul GSI \"31..04+00012345\" (distanta inclinata) are unitatea \"4\", care nu este o unitate de lungime "
       "(0, 6, 8 metri; 1, 7 picioare)."},
      {"110002+000000A1 21.104+12375000",
       "Cuvantul GSI \"21.104+12375000\" (unghiul orizontal) are minute sau secunde peste 59 (grade sexagesimale: "
       "gggmmsss)."},
      {"110002+00000A,1 21.102+12345670",
       "Cuvantul GSI \"110002+00000A,1\" (numarul punctului) contine o virgula; in carnetul de teren virgula desparte "
       "campurile, deci nu poate sta intr-un nume."},
      {"110002+000000A1 21.102+45000000",
       "Cuvantul GSI \"21.102+45000000\" (unghiul orizontal): 450.00000 g este in afara intervalului 0..400 g."},
      {"110002+000000A1 21.102+12345670 22.102-10000000",
       "Cuvantul GSI \"22.102-10000000\" (unghiul vertical): -100.00000 g este in afara intervalului 0..400 g."},
      {"110002+000000A1 21.102+12345670 22.102+20000000 31..00+00012345",
       "Cuvantul GSI \"22.102+20000000\" (unghiul vertical): 200.00000 g este o viza verticala, care nu se poate "
       "folosi cu o distanta."},
      {"110002+000000A1 21.102+12345670 22.102+10000000 31..00-00012345",
       "Cuvantul GSI \"31..00-00012345\" (distanta inclinata): -12.345 m; distanta trebuie sa fie mai mare decat 0 "
       "si cel mult 100000 m."},
      {"*110002+00000000000000A1 21.102+0000000012345670 22.102+0000000010000000 31..00+0000000100000001",
       "Cuvantul GSI \"31..00+0000000100000001\" (distanta inclinata): 100000.001 m; distanta trebuie sa fie mai mare "
       "decat 0 si cel mult 100000 m."},
      {"110002+000000A1 21.102+12345670 87..10+00100001",
       "Cuvantul GSI \"87..10+00100001\" (inaltimea semnalului): 100.001 m depaseste 100 m."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.File("bad.gsi"), CrLf({"110001+000000S1 88..10+00001500 ", c.block}));
    // A field book already there must come through the failed import unchanged.
    WriteFile(dir.File("net.RAW"), "earlier");
    try {
      ImportGsi(dir.File("bad.gsi"), dir.File("net"), false);
      ADD_FAILURE() << c.block;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kInvalidInput) << c.block;
      EXPECT_EQ(e.file(), dir.File("bad.gsi")) << c.block;
      EXPECT_EQ(e.line(), 2) << c.block;
      EXPECT_EQ(e.detail(), c.detail) << c.block;
    }
    // Nothing is written.
    EXPECT_EQ(ReadFile(dir.File("net.RAW")), "earlier") << c.block;
    EXPECT_FALSE(FileExists(dir.File("net.IMP"))) << c.block;
  }
}

// The shared sample has no code or empty blocks, so nothing is skipped, and every sighting carries
// a slope distance.
TEST(GsiImport, TheSharedSampleHasFiveSetupsAndEveryMeasurement) {
  TempDir dir;
  const GsiImportResult r = ImportGsi(kSample, dir.File("survey"), false);
  EXPECT_EQ(r.setups, 5);
  EXPECT_EQ(r.measurements, 142);
  EXPECT_EQ(r.skipped, 0);

  const FieldBook book = ReadFieldBook(dir.File("survey.RAW"));
  EXPECT_TRUE(book.warnings.empty());
  std::vector<std::string> stations;
  int32_t slopes = 0;
  int32_t faceRight = 0;
  for (const FieldLine& line : book.lines) {
    if (line.record == Record::kSetup) stations.push_back(line.name);
    slopes += line.record == Record::kSlopeDistance;
    // A zenith over 200 g marks a face-right sighting; these are counted, not converted to face
    // left.
    faceRight += line.record == Record::kSlopeDistance && line.zenith > 200;
  }
  EXPECT_EQ(stations, (std::vector<std::string>{"8", "10", "11", "6", "7"}));
  EXPECT_EQ(slopes, 142);
  EXPECT_EQ(faceRight, 71);  // both faces, kept as read
  // The first setup and its first sightings, converted by hand: 359 59'56.1"
  // = 12 959 961 tenths of a second / 32 400 = 399.9987963 g.
  const std::string first = CrLf({"STN     8,1.6450", "BS      9,1.4210", "SD      399.9987963,103.7964815,57.8473",
                                  "FS      10,0.0000", "SD      20.7898457,102.4749691,70.3127"});
  // Only the start of the field book is compared: the first setup and its first two sightings.
  EXPECT_EQ(ReadFile(dir.File("survey.RAW")).substr(0, first.size()), first);
  const std::string report = ReadFile(dir.File("survey.IMP"));
  // The report notes that all five setups carry the same coordinates, which were set by the
  // instrument, even though coordinates were not asked for.
  EXPECT_NE(report.find("Coordonatele statiilor: nu au fost cerute; in descarcare statiile 8 (linia 1), 10 (linia "
                        "32), 11 (linia 63), 6 (linia 94), 7 (linia 119) au aceleasi coordonate, x 1049.4655 y "
                        "999.9994, puse de instrument\r\n"),
            std::string::npos);
}

TEST(GsiImport, StationCoordinatesGoToTheControlListUnlessTheyArePlaceholders) {
  TempDir dir;
  // Words 84 and 85 read 5000.000 and 3000.000, with 1.000 for word 86 (86..10+00100000 at three
  // decimals).
  const std::string setupS1 = "110001+000000S1 84..10+05000000 85..10+03000000 86..10+00100000 88..10+00001500 ";
  const std::string sight = "110002+000000S2 21.102+12345670 22.102+10000000 31..06+01234567 87..10+00001600 ";
  // S1 set up twice at the same position; S2 with 0.1 mm coordinates and
  // no height; S3 without coordinates.
  WriteFile(dir.File("ok.gsi"), CrLf({setupS1, sight, "110003+000000S2 84..16+50001234 85..16+30001234 88..10+00001500",
                                      sight, setupS1, "110005+000000S3 88..10+00001500", sight}));
  // The last argument true asks for station coordinates, which adds .REP to the written paths.
  const GsiImportResult r = ImportGsi(dir.File("ok.gsi"), dir.File("net"), true);
  EXPECT_EQ(r.written, (std::vector<std::string>{dir.File("net.RAW"), dir.File("net.IMP"), dir.File("net.REP")}));
  // Each station appears once even though S1 was set up twice. The value of word 85 comes first,
  // then 84, then 86; S2 has no word 86, so -9999.0000 stands in its height column.
  EXPECT_EQ(ReadFile(dir.File("net.REP")),
            CrLf({"S1  3000.0000  5000.0000  100.0000", "S2  3000.1234  5000.1234  -9999.0000"}));
  const std::string report = ReadFile(dir.File("net.IMP"));
  EXPECT_NE(report.find("Coordonatele statiilor: scrise in net.REP, statii: 2\r\n"), std::string::npos);
  EXPECT_NE(report.find("statia S3 nu are coordonate (cuvintele 84 si 85): nu este in lista coordonatelor; linia 6"),
            std::string::npos);

  struct Refusal {
    std::vector<std::string> gsi;
    int32_t line;
    std::string detail;
  };
  // A whole survey at the instrument's placeholder: the first ten named.
  std::vector<std::string> twelve;
  std::string named;
  for (int k = 1; k <= 12; ++k) {
    const std::string name = "P" + std::to_string(10 + k);
    twelve.push_back("1100" + std::to_string(10 + 2 * k) + "+00000" + name + " 84..10+05000000 85..10+03000000");
    twelve.push_back(sight);
    if (k <= 10) named += (k > 1 ? ", " : "") + name + " (linia " + std::to_string(2 * k - 1) + ")";
  }
  std::vector<Refusal> refusals = {
      {{setupS1, sight, "110003+000000S2 84..10+05000000 85..10+03000000 86..10+00100000", sight,
        "110005+000000S3 84..10+05000000 85..10+03000000 86..10+00090000", sight},
       0,
       "Statiile S1 (linia 1), S2 (linia 3), S3 (linia 5) au aceleasi coordonate, x 3000.000 y 5000.000: sunt "
       "coordonate puse de instrument, nu coordonatele punctelor. Importati fara coordonatele statiilor."},
      {{setupS1, sight, "110003+000000S1 84..10+05000001 85..10+03000000 86..10+00100000", sight},
       3,
       "Statia S1 are aici alte coordonate decat la linia 1; un punct are o singura pozitie. Importati fara "
       "coordonatele statiilor."},
      {{"110001+000000S1 88..10+00001500", sight},
       0,
       "Niciun bloc de statie nu are coordonate (cuvintele 84 si 85). Importati fara coordonatele statiilor."},
  };
  refusals.push_back({twelve, 0,
                      "Statiile " + named +
                          " si inca 2 au aceleasi coordonate, x 3000.000 y 5000.000: sunt coordonate puse de "
                          "instrument, nu coordonatele punctelor. Importati fara coordonatele statiilor."});
  for (const Refusal& c : refusals) {
    TempDir refused;
    WriteFile(refused.File("d.gsi"), CrLf(c.gsi));
    try {
      ImportGsi(refused.File("d.gsi"), refused.File("net"), true);
      ADD_FAILURE() << c.detail;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kInvalidInput);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.detail(), c.detail);
    }
    EXPECT_FALSE(FileExists(refused.File("net.RAW")));
    EXPECT_FALSE(FileExists(refused.File("net.IMP")));
    // Without the station coordinates the same download imports.
    EXPECT_EQ(ImportGsi(refused.File("d.gsi"), refused.File("net"), false).measurements,
              static_cast<int32_t>(c.gsi.size() / 2));
  }
}

// The measurement comes before any setup and the code block holds none, so no field book is
// written, yet the report lists both skipped blocks.
TEST(GsiImport, WithoutAMeasurementOnlyTheReportIsWritten) {
  TempDir dir;
  // Measurements before any setup, and a code: nothing for the field book.
  WriteFile(dir.File("d.gsi"),
            CrLf({"110001+000000A1 21.102+12345670 22.102+10000000", "410002+00000012 42....+00000001"}));
  WriteFile(dir.File("net.RAW"), "earlier");
  const GsiImportResult r = ImportGsi(dir.File("d.gsi"), dir.File("net"), true);
  EXPECT_EQ(r.measurements, 0);
  EXPECT_EQ(r.written, std::vector<std::string>{dir.File("net.IMP")});
  // The existing net.RAW is left as it was, although the import succeeded with coordinates asked
  // for.
  EXPECT_EQ(ReadFile(dir.File("net.RAW")), "earlier");
  EXPECT_EQ(ReadFile(dir.File("net.IMP")),
            CrLf({"IMPORT DIN INSTRUMENT (LEICA GSI)",
                  "=================================",
                  "Descarcarea: d.gsi",
                  "Format: GSI-8",
                  "Carnetul de teren: nescris, nicio masuratoare",
                  "Coordonatele statiilor: nescrise, nicio masuratoare",
                  "Statii: 0",
                  "Masuratori: 0",
                  "Blocuri ignorate: 2",
                  "",
                  "STATII",
                  "------",
                  "(niciuna)",
                  "",
                  "BLOCURI IGNORATE",
                  "----------------",
                  "linia 1: masuratoare catre A1 inainte de primul bloc de statie (cuvintele 84-88)",
                  "linia 2: bloc de cod (cuvintele 41, 42): nu are masuratori",
                  "",
                  "CUVINTE NEFOLOSITE SAU LIPSA",
                  "----------------------------",
                  "(niciunul)"}));
}

// The download has the very path the field book would be written to, so the import stops with
// kInvalidFilename before anything overwrites it.
TEST(GsiImport, TheDownloadIsNeverWrittenOver) {
  TempDir dir;
  WriteFile(dir.File("net.RAW"), CrLf(kGsi8));
  EXPECT_EQ(test::CodeOf([&] { ImportGsi(dir.File("net.RAW"), dir.File("net"), false); }), kInvalidFilename);
  EXPECT_EQ(ReadFile(dir.File("net.RAW")), CrLf(kGsi8));
}

}  // namespace
}  // namespace geo
