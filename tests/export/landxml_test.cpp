/*
 * Tests the LandXML text written for a survey by parsing it with a strict hand-written XML reader,
 * so any malformed markup fails the test. The parsed tree is then compared with the example
 * network's coordinate lists and field book. Element holds one parsed element and offers At, All
 * and One as checked lookups that throw on a mismatch. XmlReader walks the string with one cursor,
 * and Read recurses once for each child element. Further tests cover a local frame written without
 * a coordinate system, readings written as not direct face, and the escaping and UTF-8 encoding of
 * names.
 */
#include "export/landxml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "example_network.h"
#include "network/coordinate_list.h"
#include "support/survey_files.h"

namespace geo {
namespace {

using test::ExampleNetwork;

// An XML reader that accepts well-formed XML 1.0 as this file uses it: a
// declaration, elements with quoted attributes (each once), character data
// and the five predefined entities; anything else throws.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  // Children are kept in document order, so index k matches the k-th element written.
  std::vector<Element> children;

  // A missing attribute throws with the element's name instead of yielding an empty value, so the
  // test fails with a clear message.
  const std::string& At(const std::string& key) const {
    const auto it = attributes.find(key);
    if (it == attributes.end()) throw std::runtime_error(name + " without " + key);
    return it->second;
  }
  // The pointers refer into children and are valid only while this Element lives unchanged.
  std::vector<const Element*> All(const std::string& child) const {
    std::vector<const Element*> out;
    for (const Element& c : children) {
      if (c.name == child) out.push_back(&c);
    }
    return out;
  }
  // Zero matches and several matches both throw, and the message includes the count found.
  const Element& One(const std::string& child) const {
    const std::vector<const Element*> found = All(child);
    if (found.size() != 1) throw std::runtime_error(name + " has " + std::to_string(found.size()) + " " + child);
    return *found[0];
  }
};

class XmlReader {
 public:
  explicit XmlReader(const std::string& s) : s_(s) {}
  // The declaration must match byte for byte. After the root element, only whitespace may remain.
  Element Document() {
    Expect("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    Blank();
    Element root = Read();
    Blank();
    if (i_ != s_.size()) Fail("text after the root");
    return root;
  }

 private:
  // The message ends with the cursor offset where parsing stopped.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at " + std::to_string(i_));
  }
  void Expect(const std::string& t) {
    if (s_.compare(i_, t.size(), t) != 0) Fail("expected " + t);
    i_ += t.size();
  }
  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Accepts letters, digits and : _ - . only. An empty name fails, so a space right after "<" or a
  // missing attribute name throws.
  std::string Name() {
    const size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == ':' || s_[i_] == '_' ||
                              s_[i_] == '-' || s_[i_] == '.')) {
      ++i_;
    }
    if (i_ == start) Fail("a name");
    return s_.substr(start, i_ - start);
  }
  // Character data up to `end`, entities replaced; no markup inside.
  std::string Chars(char end) {
    std::string out;
    while (i_ < s_.size() && s_[i_] != end) {
      const char c = s_[i_];
      if (c == '<' || (end == '"' && c == '>')) Fail("markup in text");
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') Fail("a control character");
      if (c == '&') {
        // The entity name runs from after '&' to the next ';'. For example, "&amp;" gives '&',
        // while a numeric reference such as "&#38;" is not in the map and throws.
        const size_t semi = s_.find(';', i_);
        if (semi == std::string::npos) Fail("an unended entity");
        static const std::map<std::string, char> entities{
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto e = entities.find(s_.substr(i_ + 1, semi - i_ - 1));
        if (e == entities.end()) Fail("an unknown entity");
        out += e->second;
        i_ = semi + 1;
      } else {
        out += c;
        ++i_;
      }
    }
    // Running out of input before the terminator means an unclosed value or element.
    if (i_ >= s_.size()) Fail("unended text");
    return out;
  }
  // Parses one element from '<' to its end tag or "/>". Attributes are read until '>' or "/>", and
  // "/>" returns an element with no text or children.
  Element Read() {
    Expect("<");
    Element e;
    e.name = Name();
    for (;;) {
      Blank();
      if (s_.compare(i_, 2, "/>") == 0) {
        i_ += 2;
        return e;
      }
      if (s_[i_] == '>') {
        ++i_;
        break;
      }
      const std::string key = Name();
      Expect("=\"");
      const std::string value = Chars('"');
      // Chars stops on the closing quote; this steps over it.
      ++i_;
      // emplace refuses a key that is already present, which is how a repeated attribute is
      // detected.
      if (!e.attributes.emplace(key, value).second) Fail("attribute " + key + " twice");
    }
    for (;;) {
      // Text between children is appended into one string, so mixed content is concatenated. The
      // loop ends at "</", and any other '<' starts a child.
      e.text += Chars('<');
      if (s_.compare(i_, 2, "</") == 0) {
        i_ += 2;
        // The end tag must carry the same name; whitespace is allowed before its '>'.
        if (Name() != e.name) Fail("a closing tag of another element than " + e.name);
        Blank();
        Expect(">");
        return e;
      }
      e.children.push_back(Read());
    }
  }

  // A reference only: the string must outlive the reader. In these tests it is a temporary kept
  // alive until the end of the expression that calls Document().
  const std::string& s_;
  size_t i_ = 0;
};

// std::stod would accept a numeric prefix such as "1.5x"; requiring every character to be used
// rejects trailing text.
double Number(const Element& e, const std::string& key) {
  size_t used = 0;
  const double v = std::stod(e.At(key), &used);
  if (used != e.At(key).size()) throw std::runtime_error("not a number: " + e.At(key));
  return v;
}

TEST(LandXml, TheExampleReadBackAgainstItsFiles) {
  ExampleNetwork run;
  const ExportData data = run.Data();
  // A fixed date and time are passed in so the root's attributes can be compared exactly.
  const Element root = XmlReader(LandXmlText(data, SurveySetups(run.state), "2025-03-14", "10:20:30")).Document();

  EXPECT_EQ(root.name, "LandXML");
  EXPECT_EQ(root.At("xmlns"), "http://www.landxml.org/schema/LandXML-1.2");
  EXPECT_EQ(root.At("version"), "1.2");
  EXPECT_EQ(root.At("date"), "2025-03-14");
  EXPECT_EQ(root.At("time"), "10:20:30");
  const Element& metric = root.One("Units").One("Metric");
  EXPECT_EQ(metric.At("linearUnit"), "meter");
  EXPECT_EQ(metric.At("angularUnit"), "grads");
  EXPECT_EQ(metric.At("directionUnit"), "grads");
  // 3844 is the EPSG code the plan test labels Stereo 70.
  EXPECT_EQ(root.One("CoordinateSystem").At("epsgCode"), "3844");

  // Every point at the coordinates of <base>.PRO (network) and <base>.RAD
  // (side shots): northing, easting, elevation; the kind as the code.
  std::map<std::string, Reper> files;
  for (const char* suffix : {".PRO", ".RAD"}) {
    // If a name appears in both lists, emplace keeps the entry from .PRO.
    for (const Reper& r : ReadCoordinateList(run.Path(suffix))) files.emplace(r.name, r);
  }
  const std::vector<const Element*> points = root.One("CgPoints").All("CgPoint");
  // CgPoint elements are expected in the same order as data.points.
  ASSERT_EQ(points.size(), data.points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    const Element& p = *points[k];
    const ExportPoint& expected = data.points[k];
    EXPECT_EQ(p.At("name"), expected.name);
    EXPECT_EQ(p.At("code"), PointKindName(expected.kind));
    const Reper& r = files.at(expected.name);
    std::vector<double> values;
    size_t at = 0;
    // Splits the element text into numbers. Each stod call skips the leading whitespace and counts
    // it in used, so at moves past the separator too.
    while (at < p.text.size()) {
      size_t used = 0;
      values.push_back(std::stod(p.text.substr(at), &used));
      at += used;
    }
    // A point without an elevation has two values (north, east), otherwise three. The tolerance of
    // 0.5e-4 is half a unit in the fourth decimal.
    ASSERT_EQ(values.size(), r.z == NO_VALUE ? 2u : 3u) << p.text;
    EXPECT_NEAR(values[0], r.x, 0.5e-4) << expected.name;
    EXPECT_NEAR(values[1], r.y, 0.5e-4) << expected.name;
    if (r.z != NO_VALUE) {
      EXPECT_NEAR(values[2], r.z, 0.5e-4) << expected.name;
    }
  }
  EXPECT_EQ(points[0]->At("pntSurv"), "control");

  // The setups and their raw observations as the field book has them.
  const FieldBook book = ReadFieldBook(run.Path(".RAW"));
  const std::vector<const Element*> setups = root.One("Survey").All("InstrumentSetup");
  size_t setup = 0;
  const Element* current = nullptr;
  std::vector<const Element*> observations;
  size_t observation = 0;
  // Walks the field book in order. Each setup line moves on to the next InstrumentSetup, and each
  // sighting that has a measurement is paired with the next RawObservation of the current setup.
  for (const FieldBook::Event& e : book.events) {
    const FieldLine& line = book.LineOf(e);
    if (line.record == Record::kSetup) {
      // Every observation of the previous setup must have been matched before a new setup starts.
      ASSERT_EQ(observation, observations.size()) << "observations left in the setup before line " << line.number;
      ASSERT_LT(setup, setups.size());
      current = setups[setup++];
      EXPECT_EQ(current->At("stationName"), line.name);
      EXPECT_EQ(Number(*current, "instrumentHeight"), line.height);
      EXPECT_EQ(current->One("InstrumentPoint").At("pntRef"), line.name);
      observations = current->All("RawObservation");
      observation = 0;
      continue;
    }
    const FieldLine* m = book.MeasurementOf(e);
    // Non-sighting lines and sightings without a measurement produce no RawObservation.
    if (!line.IsSighting() || m == nullptr) continue;
    ASSERT_LT(observation, observations.size()) << line.number;
    const Element& o = *observations[observation++];
    EXPECT_EQ(o.At("setupID"), current->At("id"));
    // Takes the value of the first attribute in the map's key order. This is pntRef for a known
    // point and name for one outside the file, as the escaping test shows.
    EXPECT_EQ(o.One("TargetPoint").attributes.begin()->second, line.name);
    EXPECT_EQ(o.At("purpose"), line.record == Record::kBacksight  ? "backsight"
                               : line.record == Record::kSideShot ? "sideshot"
                                                                  : "normal");
    EXPECT_EQ(Number(o, "horizAngle"), m->direction) << m->number;
    EXPECT_EQ(Number(o, "zenithAngle"), m->zenith) << m->number;
    // Exactly one distance attribute is present, and its kind follows the measurement's record;
    // neither is written without a distance record.
    EXPECT_EQ(o.attributes.count("slopeDistance"), m->record == Record::kSlopeDistance ? 1u : 0u) << m->number;
    EXPECT_EQ(o.attributes.count("horizDistance"), m->record == Record::kHorizontalDistance ? 1u : 0u) << m->number;
    if (m->distance != NO_VALUE) {
      EXPECT_EQ(Number(o, m->record == Record::kSlopeDistance ? "slopeDistance" : "horizDistance"), m->distance);
    }
    EXPECT_EQ(o.attributes.count("targetHeight"), line.height != NO_VALUE ? 1u : 0u) << line.number;
    if (line.height != NO_VALUE) {
      EXPECT_EQ(Number(o, "targetHeight"), line.height);
    }
    // The FieldNote ties each observation back to the line number of its measurement.
    EXPECT_EQ(o.One("FieldNote").text, "linia " + std::to_string(m->number));
  }
  EXPECT_EQ(setup, setups.size());
  // The example network has six setups.
  EXPECT_EQ(setup, 6u);
}

// The first backsight is a direct-face reading. The second reading of B and the side shot carry
// directFace="false". Their angles come out as read, not reduced, and trailing zeros are trimmed,
// so 250.0010 becomes "250.001".
TEST(LandXml, ReadingsFaceRightAsReadAndALocalFrameWithoutASystem) {
  test::SurveyFiles run(
      "retea",
      test::CrLf({"STN     A,1.5", "BS      B,1.5", "SD      50.0000,99.0000,100.000", "BS      B,1.5",
                  "SD      250.0010,301.0000,100.000", "SS      P9,1.5", "HD      310.0000,310.0000,5.000"}),
      "");
  // In a local frame, no CoordinateSystem element is written.
  run.state.localFrame.on = true;
  run.Provisional();
  const Element root =
      XmlReader(LandXmlText(CollectExportData(run.state), SurveySetups(run.state), "2025-03-14", "10:20:30"))
          .Document();
  // All is used instead of One because zero matches are expected here.
  EXPECT_TRUE(root.All("CoordinateSystem").empty());
  const std::vector<const Element*> o = root.One("Survey").One("InstrumentSetup").All("RawObservation");
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0]->attributes.count("directFace"), 0u);
  EXPECT_EQ(o[0]->At("horizAngle"), "50.0");
  for (size_t k : {1u, 2u}) EXPECT_EQ(o[k]->At("directFace"), "false") << k;
  EXPECT_EQ(o[1]->At("horizAngle"), "250.001");
  EXPECT_EQ(o[1]->At("zenithAngle"), "301.0");
  EXPECT_EQ(o[2]->At("horizAngle"), "310.0");
  EXPECT_EQ(o[2]->At("zenithAngle"), "310.0");
  EXPECT_EQ(o[2]->At("horizDistance"), "5.0");
}

// The names contain all five characters that XML escapes. Because the reader unescapes entities,
// getting them back exactly shows they were escaped, since raw '<' or '&' would make the reader
// throw. A byte of 0x80 or above in a name comes out as two UTF-8 bytes.
TEST(LandXml, NamesEscapedAndKeptAsUtf8) {
  ExportData data;
  data.fieldBook = "a&b.RAW";
  data.points = {test::Point("P<1>&\"2'", 1, 2, NO_VALUE, PointKind::kControl),
                 test::Point(std::string("S\xE3"), 3, 4, 5, PointKind::kStation)};
  RawSetup setup;
  setup.station = data.points[1].name;
  setup.line = 1;
  // A target that is one of the file's points; the next observation targets a name that is not
  // among them.
  setup.observations.push_back({"P<1>&\"2'", SightingKind::kForesight, DistanceKind::kNone, 3, 12.5, 100, NO_VALUE, NO_VALUE});
  setup.observations.push_back({"OUT", SightingKind::kSideShot, DistanceKind::kSlope, 5, 1, 99, 10, 1.3});
  const Element root = XmlReader(LandXmlText(data, {setup}, "2025-03-14", "10:20:30")).Document();
  const std::vector<const Element*> points = root.One("CgPoints").All("CgPoint");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0]->At("name"), "P<1>&\"2'");
  EXPECT_EQ(points[1]->At("name"), "S\xC3\xA3");
  const Element& s = root.One("Survey").One("InstrumentSetup");
  EXPECT_EQ(Number(s, "instrumentHeight"), 0.0);  // none in the field book
  const std::vector<const Element*> o = s.All("RawObservation");
  ASSERT_EQ(o.size(), 2u);
  // A known target is referred to by pntRef, while the unknown OUT in the next check is given by
  // name.
  EXPECT_EQ(o[0]->One("TargetPoint").At("pntRef"), "P<1>&\"2'");
  EXPECT_EQ(o[1]->One("TargetPoint").At("name"), "OUT");  // no point of the file
  EXPECT_EQ(o[1]->At("slopeDistance"), "10.0");
}

}  // namespace
}  // namespace geo
