/*
 * Tests how a field book (.RAW) and a control-point list (.REP) are read into a network.
 * ReadFieldBook turns the lines into records and warnings, or throws RunError with a code, file,
 * line and detail text. ReadStations then names the stations and fills control-point data from a
 * ControlList, and ReadSightings adds setups, measurements and side shots to the same Network. The
 * Tables helper writes both files to a temporary directory and runs these steps in that order.
 */
#include "network/readers.h"

#include "network/coordinate_list.h"
#include "network/field_book.h"
#include "network/line_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numeric/angles.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

// A computation's tables read from the given field book and control points.
struct Tables {
  // Field-book lines are joined with CR LF line ends, while the control-point text is written as
  // given. ReadStations must run first because it fills the network that ReadSightings then adds
  // setups and measurements to. The constrained value is handed on as a bool that is true only for
  // 1.
  explicit Tables(const std::vector<std::string>& raw, const std::string& rep = "", int32_t constrained = 1) {
    const std::string base = dir.File("net");
    WriteFile(base + ".RAW", CrLf(raw));
    WriteFile(base + ".REP", rep);
    const FieldBook book = ReadFieldBook(base + ".RAW");
    ControlList controls(base + ".REP");
    ReadStations(book, constrained == 1, controls, network, data);
    ReadSightings(book, network, warnings);
  }
  const Statie& Station(const std::string& name) const { return network[Index(name)]; }
  // When the name is missing, the expectation fails but NOT_FOUND is still returned to the caller.
  int32_t Index(const std::string& name) const {
    const int32_t i = network.Find(name);
    EXPECT_NE(i, NOT_FOUND) << name;
    return i;
  }
  // The last measurement of the pair; one never measured reads as created.
  Measurement Cell(const std::string& from, const std::string& to) const {
    Measurement last;
    for (const Measurement& m : network.Measurements()) {
      if (network.SetupAt(m.setup).station == Index(from) && m.point == Index(to)) last = m;
    }
    return last;
  }
  // Of the point's last setup; NO_VALUE when it was never set up.
  double InstrumentHeight(const std::string& name) const {
    // The setups of a point are kept in the order they were added, so back() is the most recent
    // STN record for that point.
    const auto setups = network.SetupsOf(Index(name));
    return setups.empty() ? NO_VALUE : network.SetupAt(setups.back()).instrumentHeight;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& s : network) names.push_back(s.name);
    return names;
  }
  TempDir dir;
  Network network;
  ControlPointData data;
  std::vector<FieldBookWarning> warnings;
};

// Name takes the next non-empty field, and each Number call takes the field after that. The Kind
// it returns tells an absent field apart from one that is not a number.
TEST(LineFields, AFieldTheLineDoesNotHaveIsAbsent) {
  struct Case {
    const char* line;
    std::string name;
    std::vector<double> numbers;  // three times Number: NO_VALUE when absent, 0 when malformed
  };
  const double N = NO_VALUE;
  for (const Case& c : {
           Case{"A1,1.5", "A1", {1.5, N, N}},
           Case{"A1", "A1", {N, N, N}},  // no repetition of the last field
           Case{"", "", {N, N, N}},
           Case{"A1,", "A1", {N, N, N}},
           Case{",,A1,,2", "A1", {2, N, N}},  // empty fields are skipped
           Case{"A1, ,2", "A1", {N, 2, N}},  // a field of blanks is absent
           Case{"A1,1 .5,x,-3", "A1", {1.5, 0, -3}},
       }) {
    SCOPED_TRACE(c.line);
    LineFields numbers(c.line, ',');
    EXPECT_EQ(numbers.Name(), c.name);
    std::vector<double> got;
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      std::string text;
      const LineFields::Kind kind = numbers.Number(v, text);
      // Each Kind is mapped to a value here so that one vector comparison checks all three fields.
      got.push_back(kind == LineFields::Kind::kAbsent ? N : kind == LineFields::Kind::kMalformed ? 0 : v);
    }
    EXPECT_EQ(got, c.numbers);
  }
  // Not a number, whatever a spreadsheet or another program makes of it.
  for (const char* bad : {"nan", "inf", "-inf", "0x10", "1e400", "12.5m", "1.2.3", "e3"}) {
    LineFields fields(bad, ',');
    double v = 0;
    std::string text;
    EXPECT_EQ(fields.Number(v, text), LineFields::Kind::kMalformed) << bad;
    EXPECT_EQ(text, bad);
  }
  // With a space separator the fields come out in order. Name is also empty once every field has
  // been taken.
  LineFields fields("A1 B2", ' ');
  std::string field;
  EXPECT_EQ(fields.Name(), "A1");
  EXPECT_TRUE(fields.Next(field));
  EXPECT_EQ(field, "B2");
  EXPECT_FALSE(fields.Next(field));
  EXPECT_EQ(fields.Name(), "");
}

// Only exact, upper-case tags padded to eight characters add names, so "STN,F6", "stn" and "XYZ"
// add none. E5 is only a side-shot target, so it is left out too. D4 appears twice but is listed
// once, in the order of its first appearance.
TEST(ReadStations, NamesStationsInOrderOfFirstOccurrence) {
  Tables net({"STN     A1,1.5", "BKB     B2,9,9", "BS      C3,1.3", "SD      1,100,10", "FS      D4,1.2",
               "HV      2,100", "SS      E5,1.1", "SD      3,100,5", "STN     B2,1.6", "FS      A1,1.3",
               "SD      4,100,6", "STN,F6,1.5", "stn     G7", "XYZ     H8", "FS      D4,1"});
  EXPECT_EQ(net.Names(), (std::vector<std::string>{"A1", "B2", "C3", "D4"}));
}

TEST(ReadStations, AnEmptyFieldBookNeverOpensTheControlPoints) {
  TempDir dir;
  WriteFile(dir.File("net.RAW"), "");
  const FieldBook book = ReadFieldBook(dir.File("net.RAW"));
  // An empty file still reads as one empty line.
  ASSERT_EQ(book.lines.size(), 1u);  // the one empty line
  EXPECT_TRUE(book.events.empty());
  // The file does not exist, yet no error is raised, because no station is ever looked up in it.
  ControlList controls(dir.File("net.REP"));  // no such file
  Network network;
  ControlPointData data;
  ReadStations(book, true, controls, network, data);
  EXPECT_EQ(network.Count(), 0);
  EXPECT_EQ(data.controlPointCount, 0);
}

TEST(ReadStations, MissingFilesStopWithFileNotFound) {
  TempDir dir;
  EXPECT_EQ(test::CodeOf([&] { ReadFieldBook(dir.File("net.RAW")); }), kFileNotFound);
  // The control-point file is missing: the first new station fails.
  WriteFile(dir.File("net.RAW"), CrLf({"XYZ     1", "STN     A1,1.5"}));
  const FieldBook book = ReadFieldBook(dir.File("net.RAW"));
  ControlList controls(dir.File("net.REP"));
  Network network;
  ControlPointData data;
  EXPECT_EQ(test::CodeOf([&] { ReadStations(book, true, controls, network, data); }), kFileNotFound);
  // A local frame needs no control points: a missing list is an empty one.
  ControlList optional(dir.File("net.REP"), true);
  Network local;
  ReadStations(book, true, optional, local, data);
  EXPECT_EQ(local.Count(), 1);
  EXPECT_EQ(data.controlPointCount, 0);
}

// One case of a single sighting taken from station A1. The expected values are the ones stored
// after reading.
struct SightingCase {
  const char* what;
  std::vector<std::string> raw;  // follows "STN     A1,1.550"
  const char* to;
  double direction, zenith, distance, targetHeight;
  bool faceRight = false;
};

TEST(ReadSightings, StoresWhatEachMeasurementLineHolds) {
  // A horizontal distance is stored divided by the sine of the zenith angle in gradians. At 100 g
  // the sine is 1, so 250 stays 250, while at 90 g it becomes this value.
  const double hd90 = 250.0 / std::sin(GradToRad(90.0));
  const std::vector<SightingCase> cases = {
      {"slope distance, kept as measured",
       {"BS      B2,1.300", "SD      123.4567,99.8765,250.123"},
       "B2",
       123.4567,
       99.8765,
       250.123,
       1.3},
      {"target height 0 is none", {"FS      C3,0", "SD      10,100,20"}, "C3", 10, 100, 20, NO_VALUE},
      {"no target height", {"FS      C3", "SD      10,100,20"}, "C3", 10, 100, 20, NO_VALUE},
      {"numeric name is not a target height", {"FS      101", "SD      10,100,20"}, "101", 10, 100, 20, NO_VALUE},
      {"horizontal distance at zenith 100", {"FS      C3,1.5", "HD      10,100,250"}, "C3", 10, 100, 250, 1.5},
      {"horizontal distance at zenith 90", {"FS      C3,1.5", "HD      10,90,250"}, "C3", 10, 90, hd90, 1.5},
      {"HV after SD is a measurement of its own, without the distance",
       {"FS      C3,1.5", "SD      10,100,20", "FS      C3,1.6", "HV      11,99"},
       "C3",
       11,
       99,
       NO_VALUE,
       1.6},
      {"HV without a zenith angle", {"FS      C3,1.5", "HV      10"}, "C3", 10, NO_VALUE, NO_VALUE, 1.5},
      {"blanks inside numbers", {"FS      C3, 1.5 ", "SD      1 23.45, 99.5 ,12.5"}, "C3", 123.45, 99.5, 12.5, 1.5},
      {"empty fields are skipped", {"FS      C3,,1.5", "SD      ,10,,100,20"}, "C3", 10, 100, 20, 1.5},
      {"side shot to a station", {"SS      C3,1.5", "SD      10,100,20"}, "C3", 10, 100, 20, 1.5},
      {"a repeated measurement is one more",
       {"FS      C3,1.5", "SD      10,100,20", "FS      C3,1.7", "SD      11,101,21"},
       "C3",
       11,
       101,
       21,
       1.7},
      // Face right: direction - 200 g, zenith angle 400 g - zenith; the
      // distance stays as measured.
      {"face right brought to face left", {"FS      C3,1.5", "SD      250,300,20"}, "C3", 50, 100, 20, 1.5, true},
      {"face right direction under 200 g goes round",
       {"FS      C3,1.5", "HV      150,250"},
       "C3",
       350,
       150,
       NO_VALUE,
       1.5,
       true},
      {"face right horizontal distance over the sine of face left",
       {"FS      C3,1.5", "HD      310,310,250"},
       "C3",
       110,
       90,
       hd90,
       1.5,
       true},
      {"a zenith angle of 200 g is face left", {"FS      C3,1.5", "HV      10,200"}, "C3", 10, 200, NO_VALUE, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The BKB records make B2, C3 and 101 network points. Sightings to them are therefore stored
    // as measurements and not as side shots.
    std::vector<std::string> raw = {"STN     A1,1.550", "BKB     B2", "BKB     C3", "BKB     101"};
    raw.insert(raw.end(), c.raw.begin(), c.raw.end());
    Tables net(raw, "", 1);
    // Face right is a zenith angle above 200 g. The direction loses 200 g and wraps at 400 g, so
    // 150 becomes 350, and the zenith becomes 400 minus it, so 310 becomes 90.
    const Measurement cell = net.Cell("A1", c.to);
    EXPECT_EQ(cell.direction, c.direction) << c.what;
    EXPECT_EQ(cell.zenith, c.zenith) << c.what;
    EXPECT_EQ(cell.distance, c.distance) << c.what;
    EXPECT_EQ(cell.targetHeight, c.targetHeight) << c.what;
    EXPECT_EQ(cell.faceRight, c.faceRight) << c.what;
    // The instrument height is checked in every case, so no sighting line may change the setup it
    // follows.
    EXPECT_EQ(net.InstrumentHeight("A1"), 1.55) << c.what;
  }
}

// Side shots are brought to face left in the same way as measurements: 250,300 is stored as 50,100
// and keeps the faceRight flag.
TEST(ReadSightings, AFaceRightSideShotIsBroughtToFaceLeft) {
  Tables net({"STN     A1,1.5", "SS      P9,1", "SD      250,300,10", "SS      P8,1", "HD      10,90,10"});
  const std::vector<SideShot>& shots = net.network.SideShots();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].direction, 50);
  EXPECT_EQ(shots[0].zenith, 100);
  EXPECT_EQ(shots[0].distance, 10);
  EXPECT_TRUE(shots[0].faceRight);
  EXPECT_EQ(shots[1].direction, 10);
  EXPECT_EQ(shots[1].zenith, 90);
  EXPECT_FALSE(shots[1].faceRight);
}

// A height of 0 is kept as 0.0 for an instrument, unlike a target height of 0, which reads as
// none. A numeric second name, an empty field or a field of blanks gives no height, and blanks
// inside "1 .5" are removed.
TEST(ReadSightings, InstrumentHeights) {
  Tables net({"STN     A1,1.550", "STN     B2", "STN     101", "STN     C3,0", "STN     D4,", "STN     E5, 1 .5",
               "STN     F6,  "});
  EXPECT_EQ(net.InstrumentHeight("A1"), 1.55);
  EXPECT_EQ(net.InstrumentHeight("B2"), NO_VALUE);
  EXPECT_EQ(net.InstrumentHeight("101"), NO_VALUE);
  EXPECT_EQ(net.InstrumentHeight("C3"), 0.0);
  EXPECT_EQ(net.InstrumentHeight("D4"), NO_VALUE);
  EXPECT_EQ(net.InstrumentHeight("E5"), 1.5);
  EXPECT_EQ(net.InstrumentHeight("F6"), NO_VALUE);
}

// True when all four measured values are NO_VALUE, which is how a created Measurement reads.
bool Empty(const Measurement& c) {
  return c.direction == NO_VALUE && c.zenith == NO_VALUE && c.distance == NO_VALUE && c.targetHeight == NO_VALUE;
}

TEST(ReadSightings, RecordsThatStoreNothing) {
  // A side shot to an unknown point: its measurement line is a record of its
  // own, so the sighting after it is read.
  {
    Tables net({"STN     A1,1.5", "BKB     B2", "SS      P9,1.5", "BS      B2,1.3", "SD      1,100,10"});
    EXPECT_EQ(net.Cell("A1", "B2").direction, 1.0);
  }
  // A sighting followed by another sighting consumes it: nothing is stored
  // for either, and the measurement line after them is ignored.
  {
    Tables net({"STN     A1,1.5", "BS      B2,1.3", "FS      C3,1.2", "SD      1,100,10"});
    EXPECT_TRUE(Empty(net.Cell("A1", "B2")));
    EXPECT_TRUE(Empty(net.Cell("A1", "C3")));
  }
  // Before the first setup there is no station: the sighting and the line
  // after it are passed over (here that line is a setup record).
  {
    // The FS before any STN takes the next line with it, so the first STN A1 is passed over and A1
    // never has a setup. The only measurement left is the one from B2 to A1.
    Tables net({"FS      B2,1.3", "STN     A1,1.5", "STN     B2,1.4", "FS      A1,1.2", "SD      1,100,10"});
    EXPECT_EQ(net.InstrumentHeight("A1"), NO_VALUE);
    ASSERT_EQ(net.network.Measurements().size(), 1u);
    EXPECT_EQ(net.Cell("B2", "A1").distance, 10.0);
  }
  // Tags must match exactly.
  {
    // A lower-case "sd" and "SD," without padding are not measurement tags, so neither sighting
    // finds its measurement.
    Tables net(
        {"STN     A1,1.5", "BKB     B2", "BS      B2,1.3", "sd      1,100,10", "FS      B2,1.3", "SD,1,100,10"});
    EXPECT_TRUE(Empty(net.Cell("A1", "B2")));
  }
}

// What cannot be right stops the reading and says where and what.
TEST(ReadFieldBook, FaultsNameTheLineAndTheField) {
  // Each case gives the 1-based line that the error must name and the exact detail text. Limits:
  // names have no blanks and at most 255 characters, angles lie in 0..400 g, and a distance is
  // above 0 and at most 100000 m. Heights may be at most 100 m either way, and zenith 0, 200 or
  // 400 g cannot come with a distance. "1e400" does not read as a number, while "1e30" does and is
  // then out of range.
  const struct {
    std::vector<std::string> raw;
    int32_t line;
    std::string detail;
  } cases[] = {
      {{"STN     A1,1.5", "FS      S 1,1.5"},
       2,
       "Numele punctului \"S 1\" contine un spatiu; numele de puncte nu pot contine spatii sau tab-uri."},
      {{"STN     A1\t,1.5"},
       1,
       "Numele punctului \"A1\t\" contine un tab; numele de puncte nu pot contine spatii sau tab-uri."},
      {{"STN     A1,1.5", "FS      "}, 2, "Lipseste numele punctului."},
      {{"STN     "}, 1, "Lipseste numele punctului."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      nan,100,10"},
       3,
       "Campul \"nan\" (directia) nu este un numar; numerele se scriu cu punct zecimal, de exemplu 123.4567."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      1,100,1e400"},
       3,
       "Campul \"1e400\" (distanta) nu este un numar; numerele se scriu cu punct zecimal, de exemplu 123.4567."},
      {{"STN     A1,1.5", "FS      B2,1,3", "SD      1,100,10"},
       2,
       "Prea multe campuri (\"3\" este in plus): o viza (BS, FS, SS) are numele punctului si inaltimea "
       "semnalului, despartite prin virgula; zecimalele se scriu cu punct."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      12,3456,99,8765,250,123"},
       3,
       "Prea multe campuri (\"8765\" este in plus): o inregistrare SD sau HD are directia, unghiul zenital si "
       "distanta, despartite prin virgula; zecimalele se scriu cu punct."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      1,100"},
       3,
       "Lipseste distanta: o inregistrare SD sau HD are directia, unghiul zenital si distanta."},
      {{"STN     A1,1.5", "FS      B2,1.3", "HD      10, ,20"},
       3,
       "Lipseste unghiul zenital: o inregistrare SD sau HD are directia, unghiul zenital si distanta."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      1e30,100,10"},
       3,
       "Valoarea \"1e30\" (directia) este in afara intervalului 0..400 g."},
      {{"STN     A1,1.5", "FS      B2,1.3", "HV      12,-0.5"},
       3,
       "Valoarea \"-0.5\" (unghiul zenital) este in afara intervalului 0..400 g."},
      {{"STN     A1,1.5", "FS      B2,1.3", "HD      1,0,10"},
       3,
       "Unghiul zenital 0 g (viza verticala) nu se poate folosi cu o distanta."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      1,200.0,10"},
       3,
       "Unghiul zenital 200 g (viza verticala) nu se poate folosi cu o distanta."},
      {{"STN     A1,1.5", "FS      B2,1.3", "HD      1,400,10"},
       3,
       "Unghiul zenital 400 g (viza verticala) nu se poate folosi cu o distanta."},
      {{"STN     A1,1.5", "FS      " + std::string(300, 'P') + ",1.3"},
       2,
       "Numele punctului \"" + std::string(40, 'P') + "...\" are 300 de caractere; un nume are cel mult 255."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      1,100,-5"},
       3,
       "Distanta \"-5\" trebuie sa fie mai mare decat 0 si cel mult 100000 m."},
      {{"STN     A1,1.5", "FS      B2,1.3", "SD      1,100,100000.1"},
       3,
       "Distanta \"100000.1\" trebuie sa fie mai mare decat 0 si cel mult 100000 m."},
      {{"STN     A1,1.5", "FS      B2,1e308", "SD      1,100,10"}, 2, "Inaltimea semnalului \"1e308\" depaseste 100 m."},
      {{"STN     A1,-100.5"}, 1, "Inaltimea instrumentului \"-100.5\" depaseste 100 m."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    TempDir dir;
    WriteFile(dir.File("net.RAW"), CrLf(c.raw));
    // A read that returns normally is itself a failure, because every case must throw.
    try {
      ReadFieldBook(dir.File("net.RAW"));
      ADD_FAILURE() << "read";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kInvalidInput);
      EXPECT_EQ(e.file(), dir.File("net.RAW"));
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.detail(), c.detail);
    }
  }
}

// The limits themselves are valid readings.
TEST(ReadFieldBook, ValuesAtTheirLimitsAreRead) {
  // Each value here lies exactly on a limit that the fault cases go just past.
  Tables net({"STN     A1,-100", "BS      B2,100", "SD      0,0.0001,100000", "FS      C3,1", "SD      400,399.9999,0.001",
              "FS      D4,1", "HV      0,0", "FS      E5,1", "HV      400,200"});
  EXPECT_EQ(net.InstrumentHeight("A1"), -100);
  EXPECT_EQ(net.Cell("A1", "B2").targetHeight, 100);
  EXPECT_EQ(net.Cell("A1", "B2").distance, 100000);
  // 400 g read face right (zenith 399.9999 g), brought to face left.
  EXPECT_EQ(net.Cell("A1", "C3").direction, 200);
  EXPECT_EQ(net.Cell("A1", "D4").zenith, 0);  // vertical, without a distance
  EXPECT_EQ(net.Cell("A1", "E5").zenith, 200);
}

// Records passed over are listed with their lines; a byte-order mark is no
// tag of its own.
TEST(ReadFieldBook, WarningsListWhatWasPassedOver) {
  TempDir dir;
  WriteFile(dir.File("net.RAW"), "\xef\xbb\xbf" + CrLf({"FS      B2,1.3",   // 1: before any setup
                                                          "SD      1,100,10",  // 2: taken by it
                                                          "STN     A1,1.5",    // 3
                                                          "stn     A1",        // 4: unknown tag
                                                          "",                  // 5: a blank line is no record
                                                          "SD      1,100,10",  // 6: no sighting before it
                                                          "BS      B2,1.3",    // 7: no measurement after it
                                                          "",                  // 8: taken by it
                                                          "SD      1,100,10",  // 9: no sighting before it
                                                          "SS      P9,1.3",    // 10: side shot of a new point
                                                          "SD      1,100,10",  // 11: its measurement
                                                          "SS      P8,1.3"}));  // 12: at the end, nothing after it
  const FieldBook book = ReadFieldBook(dir.File("net.RAW"));
  EXPECT_EQ(book.lines.at(2).record, Record::kSetup);
  EXPECT_EQ(book.lines.at(2).name, "A1");
  std::vector<std::pair<int32_t, std::string>> got;
  for (const FieldBookWarning& w : book.warnings) got.emplace_back(w.line, w.text);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::string>>{
                     {1, "viza catre B2 este inainte de prima statie (STN) si a fost ignorata."},
                     {4, "inregistrarea \"stn\" nu este cunoscuta si a fost ignorata (etichetele sunt STN, BKB, BS, "
                         "FS, SS, SD, HD, HV, scrise cu majuscule pe 8 caractere)."},
                     {6, "masuratoarea nu urmeaza unei vize (BS, FS sau SS) si a fost ignorata."},
                     {7, "viza catre B2 nu este urmata de o masuratoare (SD, HD sau HV); ea si linia urmatoare au "
                         "fost ignorate."},
                     {9, "masuratoarea nu urmeaza unei vize (BS, FS sau SS) si a fost ignorata."},
                     {12, "viza catre P8 nu este urmata de o masuratoare (SD, HD sau HV) si a fost ignorata."},
                 }));
}

// Every STN record is a setup and every measurement of a network point a
// measurement of its setup, with its lines; a side shot of a point outside
// the network is kept as such, and the line after it is read as a line of
// its own too. A station sighting itself is kept and warned of.
TEST(ReadSightings, SetupsMeasurementsAndSideShots) {
  Tables net({"STN     A1,1.5", "FS      B2,1.3", "SD      1,100,10", "SS      P9,1", "SD      2,100,10",
              "STN     B2,1.5", "BS      A1,1.3", "HV      1,100", "FS      C3,1", "XYZ", "STN     A1,1.6",
              "FS      A1,1.2", "SD      3,90,2", "FS      B2,1.3", "HD      4,100,10"});
  const Network& n = net.network;
  ASSERT_EQ(n.SetupCount(), 3);
  EXPECT_EQ(n.SetupAt(0).line, 1);
  EXPECT_EQ(n.SetupAt(2).line, 11);
  EXPECT_EQ(n.SetupAt(2).instrumentHeight, 1.6);
  EXPECT_EQ(n.SetupAt(2).station, 0);
  // The defaulted equality lets the whole list of measurements be compared in one expectation.
  struct Seen {
    int32_t setup, point, sightingLine, line;
    DistanceKind kind;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const Measurement& m : n.Measurements()) seen.push_back({m.setup, m.point, m.sightingLine, m.line, m.kind});
  // SD gives a slope distance, HD a horizontal one and HV none. Point indices follow first
  // appearance, so A1 is 0 and B2 is 1.
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 1, 2, 3, DistanceKind::kSlope},
                                     {1, 0, 7, 8, DistanceKind::kNone},
                                     {2, 0, 12, 13, DistanceKind::kSlope},
                                     {2, 1, 14, 15, DistanceKind::kHorizontal}}));
  ASSERT_EQ(n.SideShots().size(), 1u);
  EXPECT_EQ(n.SideShots()[0].name, "P9");
  EXPECT_EQ(n.SideShots()[0].line, 5);
  EXPECT_EQ(n.SideShots()[0].direction, 2);
  EXPECT_FALSE(n.SideShots()[0].faceRight);
  ASSERT_EQ(net.warnings.size(), 1u);
  EXPECT_EQ(net.warnings[0].line, 12);
  EXPECT_EQ(net.warnings[0].text, "statia A1 se vizeaza pe ea insasi; masuratoarea nu intra in compensare.");
}

TEST(ControlPoints, ParseLinesOfNameXYAndAnOptionalZ) {
  struct Case {
    std::string line;
    std::string name;
    double x, y, z;
  };
  // Fields are split on blanks and tabs alike. An x and y of -9999 read as NO_VALUE while z is
  // kept, ±100000000 is still within range, and a blank line gives an empty name.
  const std::vector<Case> cases = {
      {"  B7   4512.300   3320.150  101.25", "B7", 4512.3, 3320.15, 101.25},
      {"B7 4512.3 3320.15", "B7", 4512.3, 3320.15, NO_VALUE},
      // A spreadsheet's export: tabs count as blanks.
      {"B7\t4512.3\t3320.15\t1", "B7", 4512.3, 3320.15, 1},
      {"\tB7 \t 4512.3\t\t3320.15", "B7", 4512.3, 3320.15, NO_VALUE},
      // A point without a position keeps its height.
      {"B2  -9999.00000  -9999.00000  101.25000", "B2", NO_VALUE, NO_VALUE, 101.25},
      {"B7 -100000000 100000000 0", "B7", -1e8, 1e8, 0},
      {"", "", NO_VALUE, NO_VALUE, NO_VALUE},
      {"   ", "", NO_VALUE, NO_VALUE, NO_VALUE},
  };
  for (const auto& c : cases) {
    // The file name and line number are used only to label an error.
    const Reper r = ParseCoordinateLine(c.line, "net.REP", 1);
    EXPECT_EQ(r.name, c.name) << c.line;
    EXPECT_EQ(r.x, c.x) << c.line;
    EXPECT_EQ(r.y, c.y) << c.line;
    EXPECT_EQ(r.z, c.z) << c.line;
  }
}

TEST(ControlPoints, ALineThatCannotBeRightNamesItsLine) {
  const std::string holds = "o linie are numele punctului, x, y si, daca se cunoaste, z, despartite prin spatii";
  const struct {
    std::string line;
    std::string detail;
  } cases[] = {
      {"B7 abc 3320.15 1",
       "Campul \"abc\" (x) nu este un numar; numerele se scriu cu punct zecimal, de exemplu 123.4567."},
      {"B7 4512,3 3320.15 1",
       "Campul \"4512,3\" (x) nu este un numar; numerele se scriu cu punct zecimal, de exemplu 123.4567."},
      {"B7 4512.3 3320.15 1e300", "Coordonata z \"1e300\" depaseste 100000000 m."},
      {"B7 4512.3 -100000000.5", "Coordonata y \"-100000000.5\" depaseste 100000000 m."},
      // A blank inside the height makes a fifth field.
      {"T1221   345620.245  513640.902  256 .031",
       "Prea multe campuri (\".031\" este in plus): " + holds + "; un numar nu contine spatii."},
      {"B7 4512.3", "Lipseste y: " + holds + "."},
      {"B7", "Lipseste x: " + holds + "."},
      {"101", "Lipseste x: " + holds + "."},
      {std::string(256, 'N') + " 1 2 3",
       "Numele punctului \"" + std::string(40, 'N') + "...\" are 256 de caractere; un nume are cel mult 255."},
  };
  for (const auto& c : cases) {
    try {
      ParseCoordinateLine(c.line, "/lucru/net.REP", 7);
      ADD_FAILURE() << c.line;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kInvalidInput) << c.line;
      EXPECT_EQ(e.file(), "/lucru/net.REP");
      EXPECT_EQ(e.line(), 7);
      EXPECT_EQ(e.detail(), c.detail);
    }
  }
}

TEST(ControlPoints, ConstrainedStationsGetTheListedCoordinates) {
  // C8 is listed twice with the same coordinates, once with tabs.
  const std::string rep = "\xef\xbb\xbf" + CrLf({"  B7   4512.300   3320.150  101.25", "Z9 1 2 3", "b7 1 1 1",
                                                    "C8\t1\t2\t3", "", "C8 1.0 2 3.000", "A1 5 6 7"});
  const std::vector<std::string> raw = {"\xef\xbb\xbfSTN     A1,1.5", "FS      B7,1", "FS      C8,1"};
  // Matching stations are marked as control points whether or not they are constrained. The listed
  // coordinates are copied onto them only when constrained is 1.
  for (int32_t constrained : {1, 0}) {
    Tables net(raw, rep, constrained);
    const Statie& b7 = net.Station("B7");
    EXPECT_EQ(b7.isControl, 1);
    EXPECT_EQ(b7.x, constrained ? 4512.3 : NO_VALUE);
    EXPECT_EQ(b7.y, constrained ? 3320.15 : NO_VALUE);
    EXPECT_EQ(b7.z, constrained ? 101.25 : NO_VALUE);
    const Statie& c8 = net.Station("C8");
    EXPECT_EQ(c8.isControl, 1);
    EXPECT_EQ(c8.z, constrained ? 3.0 : NO_VALUE);

    // Each point once, in the order the stations were found: the copy of C8
    // counts once in the sums.
    const auto& cp = net.data.controlPoints;
    ASSERT_EQ(net.data.controlPointCount, 3);
    ASSERT_EQ(cp.size(), 3u);
    EXPECT_EQ(cp[0].name, "A1");
    EXPECT_EQ(cp[1].name, "B7");
    EXPECT_EQ(cp[2].name, "C8");
    EXPECT_EQ(net.data.controlSumX, 5.0 + 4512.3 + 1.0);
    EXPECT_EQ(net.data.controlSumZ, 7.0 + 101.25 + 3.0);
    EXPECT_EQ(net.data.countX, 3);

    // For the report, in line order: the lines that matched no point and the
    // copy.
    ControlList list(net.dir.File("net.REP"));
    ASSERT_NE(list.LinesOf("A1"), nullptr);
    std::vector<std::pair<int32_t, std::string>> warnings;
    for (const FieldBookWarning& w : list.Warnings(net.network)) warnings.emplace_back(w.line, w.text);
    EXPECT_EQ(warnings,
              (std::vector<std::pair<int32_t, std::string>>{
                  {2, "reperul Z9 nu apare in carnetul de teren si a fost ignorat."},
                  {3, "reperul b7 nu apare in carnetul de teren si a fost ignorat."},
                  {6, "reperul C8 este scris din nou, cu aceleasi coordonate (ca la linia 4), si a fost luat o "
                      "singura data."},
              }));
  }
}

// Either line may be the wrong one: the error names both.
TEST(ControlPoints, ANameListedAgainWithOtherCoordinatesIsAnError) {
  // A missing z counts as different coordinates too. The later line, 3, is the one the error
  // names.
  for (const char* again : {"B7 4512.3 3320.15 101.26", "B7 4512.3 3320.15"}) {
    TempDir dir;
    WriteFile(dir.File("net.REP"), CrLf({"A1 5 6 7", "B7 4512.3 3320.15 101.25", again}));
    ControlList list(dir.File("net.REP"));
    try {
      // Looking up any name reads and checks the whole file, so the clash in B7's lines is raised
      // even though A1 is asked for.
      list.LinesOf("A1");
      ADD_FAILURE() << again;
    } catch (const RunError& e) {
      EXPECT_EQ(e.file(), dir.File("net.REP"));
      EXPECT_EQ(e.line(), 3);
      EXPECT_EQ(e.detail(),
                "Reperul B7 apare si la linia 2, cu alte coordonate; scrieti fiecare reper o singura data, cu "
                "coordonatele bune.");
    }
  }
}

TEST(ControlPoints, AnEmptyFileMatchesNothing) {
  // The default control-point text is empty, so no station becomes a control point.
  Tables plain({"STN     A1,1.5", "FS      B2,1.3"});
  EXPECT_EQ(plain.data.controlPointCount, 0);
  EXPECT_EQ(plain.Station("A1").isControl, 0);
}

}  // namespace
}  // namespace geo
