/*
 * Checks the coordinate export against written-out expectations: the CSV text row by row, the two
 * GeoJSON files through a strict JSON reader defined here, and the Stereo 70 distance coefficient
 * against PROJ's scale. SmallResults supplies one point of each kind for the CSV test. The GeoJSON
 * test takes the example network's results and changes one name and one sighting flag. JsonReader
 * parses a whole document into Json trees, whose Member and At look up object keys. Cs2cs runs
 * PROJ's command line and lets the test skip when it is absent.
 */
#include "export/coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "example_network.h"
#include "geodesy/stereo70.h"

namespace geo {
namespace {

using test::ExampleNetwork;
using test::Point;
using test::Precision;

ExportData SmallResults() {
  ExportData data;
  data.points = {Point("T1", 345210.512, 512380.274, 231.842, PointKind::kControl),
                 Point("S,1", 345402.31949, 512652.9071, 236.4126, PointKind::kStation),
                 Point("BIS", 345731.409, 512688.117, NO_VALUE, PointKind::kIntersection),
                 Point("100", 344980.6134, 512835.2451, 226.378, PointKind::kResection),
                 Point("P\"7", 345300, 512700, NO_VALUE, PointKind::kPolar),
                 Point("201", 345268.3312, 512455.8709, 232.603, PointKind::kSideShot)};
  // Only the second and third points carry a precision; its first two values appear as sx and sy
  // rounded to four decimals, so 0.00224 becomes 0.0022 and 0.00226 becomes 0.0023.
  data.points[1].precision = Precision(0.00224, 0.00226, 0.0025, 0.0021, 310.5);
  data.points[2].precision = Precision(0.00476, 0.00351, 0.0052, 0.003, NO_VALUE);
  data.sightings = {{0, 1, true, false}, {1, 2, false, true}};
  return data;
}

TEST(CoordinatesCsv, WholeFile) {
  ExportData data = SmallResults();
  // sz is set apart from precision: the fourth point has sz but no precision, so its row ends
  // ",,,0.0043" with sx and sy empty.
  data.points[1].sz = 0.00153;
  data.points[3].sz = 0.0043;
  // Coordinates print with three decimals and a missing z as an empty field. Names holding a comma
  // or a quote go in quotes with inner quotes doubled, and each row ends in CRLF.
  const std::string rows =
      "T1,345210.512,512380.274,231.842,control,,,\r\n"
      "\"S,1\",345402.319,512652.907,236.413,station,0.0022,0.0023,0.0015\r\n"
      "BIS,345731.409,512688.117,,intersection,0.0048,0.0035,\r\n"
      "100,344980.613,512835.245,226.378,resection,,,0.0043\r\n"
      "\"P\"\"7\",345300.000,512700.000,,polar,,,\r\n"
      "201,345268.331,512455.871,232.603,side shot,,,\r\n";
  EXPECT_EQ(CoordinatesCsv(data), "point,north_x,east_y,z,kind,sx,sy,sz\r\n" + rows);
  // Only the header changes with the second argument: north_x,east_y become x,y.
  EXPECT_EQ(CoordinatesCsv(data, true), "point,x,y,z,kind,sx,sy,sz\r\n" + rows);
  EXPECT_EQ(CoordinatesCsvTypes(), "\"String\",\"Real\",\"Real\",\"Real\",\"String\",\"Real\",\"Real\",\"Real\"\r\n");
}

// A JSON reader that accepts exactly RFC 8259's grammar, UTF-8 checked.
struct Json {
  // type says which of the other fields holds the value; members keep document order and any
  // duplicate keys.
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // Linear search returning the first member with the key, or nullptr. At turns a missing key into
  // an exception, so a failed lookup ends the test with the key's name.
  const Json* Member(const std::string& key) const {
    for (const auto& m : members) {
      if (m.first == key) return &m.second;
    }
    return nullptr;
  }
  const Json& At(const std::string& key) const {
    const Json* m = Member(key);
    if (m == nullptr) throw std::runtime_error("no member " + key);
    return *m;
  }
};

// Recursive-descent parser over a borrowed string; i_ is the single cursor every method advances,
// and each failure throws with the cursor's position.
class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  // A document is one value followed only by blanks; anything after it fails.
  Json Document() {
    Json v = Value();
    Blank();
    if (i_ != s_.size()) Fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at " + std::to_string(i_));
  }
  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  void Expect(char c) {
    Blank();
    if (i_ >= s_.size() || s_[i_] != c) Fail(std::string("expected ") + c);
    ++i_;
  }
  bool Word(const char* w) {
    const std::string word = w;
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  Json Value() {
    Blank();
    if (i_ >= s_.size()) Fail("no value");
    Json v;
    const char c = s_[i_];
    if (c == '{') {
      v.type = Json::Type::kObject;
      ++i_;
      Blank();
      if (s_[i_] == '}') {
        ++i_;
        return v;
      }
      // The loop continues while a comma follows; ++i_ is always nonzero there, so it only steps
      // past the comma. At the end of the text s_[i_] reads the string's terminating null, which
      // matches neither ',' nor the closing bracket, so Expect then fails.
      do {
        Blank();
        std::string key = String();
        Expect(':');
        v.members.push_back({key, Value()});
        Blank();
      } while (s_[i_] == ',' && ++i_);
      Expect('}');
    } else if (c == '[') {
      v.type = Json::Type::kArray;
      ++i_;
      Blank();
      if (s_[i_] == ']') {
        ++i_;
        return v;
      }
      do {
        v.items.push_back(Value());
        Blank();
      } while (s_[i_] == ',' && ++i_);
      Expect(']');
    } else if (c == '"') {
      v.type = Json::Type::kString;
      v.text = String();
    } else if (Word("true") || Word("false")) {
      v.type = Json::Type::kBool;
      // Word has consumed one of the two words, so its last two characters tell them apart: "true"
      // ends in 'u','e', "false" in 's','e'.
      v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
    } else if (Word("null")) {
      v.type = Json::Type::kNull;
    } else {
      // Anything that starts no other value is read as a number; a letter fails in Digits with
      // "digits expected".
      v.type = Json::Type::kNumber;
      const size_t start = i_;
      if (s_[i_] == '-') ++i_;
      // A leading 0 stands alone, so in "012" the cursor stops after the 0 and the "12" is then
      // rejected by whatever expects a separator or the end.
      if (i_ < s_.size() && s_[i_] == '0') {
        ++i_;
      } else {
        Digits();
      }
      if (i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        Digits();
      }
      if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
        ++i_;
        if (s_[i_] == '+' || s_[i_] == '-') ++i_;
        Digits();
      }
      v.number = std::stod(s_.substr(start, i_ - start));
    }
    return v;
  }
  void Digits() {
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    if (i_ == start) Fail("digits expected");
  }
  std::string String() {
    if (s_[i_] != '"') Fail("string expected");
    ++i_;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) Fail("open string");
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c < 0x20) Fail("control character in a string");
      if (c == '\\') {
        // at throws if the backslash is the last character, instead of reading past the end.
        const char e = s_.at(i_ + 1);
        i_ += 2;
        if (e == 'u') {
          const unsigned code = std::stoul(s_.substr(i_, 4), nullptr, 16);
          i_ += 4;
          if (code >= 0x80) Fail("only ASCII escapes expected");
          out += static_cast<char>(code);
        } else if (e == '"' || e == '\\' || e == '/') {
          out += e;
        } else {
          Fail("unexpected escape");
        }
        continue;
      }
      // UTF-8: a lead byte and its continuation bytes.
      const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      // n is the length the lead byte announces: 0xC2 to 0xDF give 2, 0xE0 to 0xEF give 3, 0xF0 to
      // 0xF7 give 4. 0xC0, 0xC1, a lone continuation byte, or 0xF8 and above give 0 and fail, as
      // does a sequence cut off by the end of the text.
      if (n == 0 || i_ + n > s_.size()) Fail("not UTF-8");
      for (size_t k = 1; k < n; ++k) {
        // Each byte after the lead must have the form 10xxxxxx.
        if ((static_cast<unsigned char>(s_[i_ + k]) & 0xC0) != 0x80) Fail("not UTF-8");
      }
      out.append(s_, i_, n);
      i_ += n;
    }
  }

  // A reference: the parsed text must outlive the reader, as it does when the reader is a
  // temporary within one full expression.
  const std::string& s_;
  size_t i_ = 0;
};

// A position of RFC 7946: longitude and latitude in degrees.
void ExpectPosition(const Json& p) {
  // Exactly two numbers, longitude first within ±180, latitude within ±90. A failed ASSERT returns
  // from this function only, so the calling test goes on.
  ASSERT_EQ(p.type, Json::Type::kArray);
  ASSERT_EQ(p.items.size(), 2u);
  ASSERT_EQ(p.items[0].type, Json::Type::kNumber);
  ASSERT_EQ(p.items[1].type, Json::Type::kNumber);
  EXPECT_GE(p.items[0].number, -180);
  EXPECT_LE(p.items[0].number, 180);
  EXPECT_GE(p.items[1].number, -90);
  EXPECT_LE(p.items[1].number, 90);
}

// cs2cs's longitude and latitude of a Stereo 70 position (northing, easting
// as EPSG:3844 orders them); false when cs2cs is not installed.
bool Cs2cs(double x, double y, double& lon, double& lat) {
  // Asks the shell whether cs2cs is on the path, so a missing tool gives false instead of a failed
  // pipe.
  if (std::system("command -v cs2cs >/dev/null 2>&1") != 0) return false;
  char command[160];
  // %% leaves a literal %.12f for cs2cs, which then prints twelve decimals; the input goes in with
  // four.
  std::snprintf(command, sizeof command, "echo '%.4f %.4f' | cs2cs -f %%.12f EPSG:3844 EPSG:4326", x, y);
  // The pclose deleter closes the pipe on every return below.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
  if (!pipe) return false;
  char line[256] = {};
  if (std::fgets(line, sizeof line, pipe.get()) == nullptr) return false;
  // EPSG:4326 orders latitude before longitude, so the first number read is lat.
  return std::sscanf(line, "%lf %lf", &lat, &lon) == 2;
}

TEST(CoordinatesGeoJson, TheExampleAsRfc7946WantsIt) {
  ExampleNetwork run;
  ExportData data = run.Data();
  data.points[1].name = std::string("S1\"\\\xE3") + "\xC8\x99";  // a quote, a backslash, a Latin-1 byte, UTF-8 "s,"
  data.sightings[1].flagged = true;
  Stereo70ToWgs84 transform;
  const GeoJsonFiles files = CoordinatesGeoJson(data, transform);
  // Parsing both files with the strict reader checks their escaping and their UTF-8 as well as
  // their structure.
  const Json points = JsonReader(files.points).Document();
  const Json sightings = JsonReader(files.sightings).Document();

  std::string transformation;
  for (const Json* doc : {&points, &sightings}) {
    ASSERT_EQ(doc->type, Json::Type::kObject);
    EXPECT_EQ(doc->At("type").text, "FeatureCollection");
    EXPECT_EQ(doc->Member("crs"), nullptr);  // RFC 7946 has WGS 84 only
    const Json& properties = doc->At("properties");
    // After the loop transformation holds the sightings file's string, and every point feature is
    // compared with it below, so both files must name the same transformation.
    transformation = properties.At("transformation").text;
    EXPECT_NE(transformation.find("Pulkovo 1942(58) to WGS 84"), std::string::npos) << transformation;
    EXPECT_EQ(properties.At("source_crs").text.substr(0, 9), "EPSG:3844");
    EXPECT_EQ(properties.At("target_crs").text.substr(0, 9), "EPSG:4326");
    EXPECT_EQ(properties.At("transformation_accuracy_m").type, Json::Type::kNumber);
    EXPECT_EQ(properties.At("global_test").text, run.state.plane.verdict);
  }

  // One geometry type to a file; the transformation in every feature.
  const auto expectFeature = [&](const Json& f, const char* type) {
    ASSERT_EQ(f.type, Json::Type::kObject);
    EXPECT_EQ(f.At("type").text, "Feature");
    EXPECT_EQ(f.At("geometry").At("type").text, type);
    EXPECT_EQ(f.At("properties").At("crs_transform").text, transformation);
    EXPECT_EQ(f.At("properties").At("crs_accuracy_m").number,
              points.At("properties").At("transformation_accuracy_m").number);
  };
  const std::vector<Json>& pointFeatures = points.At("features").items;
  ASSERT_EQ(pointFeatures.size(), data.points.size());
  for (size_t k = 0; k < pointFeatures.size(); ++k) {
    const Json& f = pointFeatures[k];
    const ExportPoint& p = data.points[k];
    expectFeature(f, "Point");
    const Json& props = f.At("properties");
    ExpectPosition(f.At("geometry").At("coordinates"));
    EXPECT_EQ(props.At("kind").text, PointKindName(p.kind));
    // 0.5e-3 allows for the three-decimal rounding of the plane coordinates.
    EXPECT_NEAR(props.At("x").number, p.x, 0.5e-3);
    EXPECT_NEAR(props.At("y").number, p.y, 0.5e-3);
    EXPECT_EQ(props.At("z").type, p.z == NO_VALUE ? Json::Type::kNull : Json::Type::kNumber) << p.name;
    EXPECT_EQ(props.At("sx").type, p.precision.present ? Json::Type::kNumber : Json::Type::kNull) << p.name;
  }
  const std::vector<Json>& lineFeatures = sightings.At("features").items;
  ASSERT_EQ(lineFeatures.size(), data.sightings.size());
  for (size_t k = 0; k < lineFeatures.size(); ++k) {
    const Json& f = lineFeatures[k];
    const ExportSighting& s = data.sightings[k];
    expectFeature(f, "LineString");
    const Json& props = f.At("properties");
    const Json& line = f.At("geometry").At("coordinates");
    ASSERT_EQ(line.items.size(), 2u);
    for (const Json& p : line.items) ExpectPosition(p);
    // The same positions as the points'.
    const Json& from = pointFeatures[static_cast<size_t>(s.from)].At("geometry").At("coordinates");
    // Exact equality: a line's first position must be the very numbers written for its from point.
    EXPECT_EQ(line.items[0].items[0].number, from.items[0].number);
    EXPECT_EQ(line.items[0].items[1].number, from.items[1].number);
    EXPECT_EQ(props.At("from").text, pointFeatures[static_cast<size_t>(s.from)].At("properties").At("name").text);
    EXPECT_EQ(props.At("both_ways").boolean, s.bothWays);
    EXPECT_EQ(props.At("flagged").boolean, s.flagged);
  }
  // The lone 0xE3 byte comes out re-encoded as two UTF-8 bytes while the valid pair passes
  // unchanged, and the quote and backslash survive the escaping.
  EXPECT_EQ(pointFeatures[1].At("properties").At("name").text, "S1\"\\\xC3\xA3\xC8\x99");

  // T1207 against PROJ's own command line.
  ASSERT_EQ(data.points[0].name, "T1207");
  double lon = 0, lat = 0;
  // GTEST_SKIP ends the test here when the tool is absent; the checks above still count.
  if (!Cs2cs(data.points[0].x, data.points[0].y, lon, lat)) GTEST_SKIP() << "cs2cs is not installed";
  const Json& t1207 = pointFeatures[0].At("geometry").At("coordinates");
  // 1e-9 degrees is at most about a tenth of a millimetre on the ground.
  EXPECT_NEAR(t1207.items[0].number, lon, 1e-9);
  EXPECT_NEAR(t1207.items[1].number, lat, 1e-9);
  EXPECT_NEAR(lon, 25.15, 0.05);  // south-east of Pitesti, not swapped
  EXPECT_NEAR(lat, 44.61, 0.05);
}

// The distance coefficient's scale part (height 0) against PROJ's point scale
// factor of EPSG:3844. The coefficient is the scale of a stereographic
// projection of a sphere; the projection maps the Krasovsky ellipsoid through
// its conformal sphere, and the two part by an amount that grows with the
// square of the distance from the centre: 3e-11 at the centre, 1.06e-7 at
// the example's control points (155 km away; 0.1 mm per km).
TEST(Stereo70Scale, DistanceCoefficientAgreesWithProj) {
  // The tolerance is 1e-10 at the projection centre and 1.2e-7 for the mean of four control
  // points, just above the 1.06e-7 the comment above gives for that distance.
  const struct {
    double x, y, tolerance;
  } cases[] = {{500000, 500000, 1e-10},
               // The mean of examples/retea.REP.
               {(345210.512 + 345890.137 + 344705.880 + 345620.245) / 4,
                (512380.274 + 512955.603 + 513120.415 + 513640.902) / 4, 1.2e-7}};
  for (const auto& c : cases) {
    // Height 0 leaves only the scale part of the coefficient.
    const double system = Stereo70DistanceCoefficient(c.x, c.y, 0);
    const double proj = Stereo70ProjScale(c.x, c.y);
    EXPECT_NEAR(system, proj, c.tolerance) << c.x << " " << c.y;
  }
}

}  // namespace
}  // namespace geo
