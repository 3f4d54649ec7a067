/*
 * Turns the network's setups and an export's points into LandXML 1.2 text. SurveySetups groups
 * every measurement and side shot under its setup, turns face-right readings back into the values
 * the instrument gave, and orders each setup's readings by field-book line. LandXmlText writes the
 * units, the coordinate system (unless the frame is local), each point name once, and then one
 * InstrumentSetup per setup. The set of point names already written decides whether a station or
 * target is referenced with pntRef or given by name. Small helpers escape text and trim numbers.
 */
#include "export/landxml.h"

#include <algorithm>
#include <unordered_set>

#include "numeric/angles.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// A number with the decimals it needs (at most 8): a field book's values
// come back as they were written.
void AppendNumber(std::string& out, double v) {
  std::string s;
  AppendFixed(s, v, 0, 8);
  while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  out += s;
}

// Text for an attribute or an element: the five markup characters escaped,
// control characters (which XML 1.0 cannot hold) as "?", and a byte that
// starts no UTF-8 sequence taken as Latin-1 (an older system's code page).
void AppendXmlText(std::string& out, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Length of the sequence the lead byte starts: 1 for ASCII, 2 for C2–DF, 3 for E0–EF, 4 for
    // F0–F7. Any other byte (a stray continuation byte, C0, C1, F8 and up) gives 0 and is handled
    // as Latin-1.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n > 1) {
      // The sequence must fit in the text, and each following byte must be a continuation byte
      // (10xxxxxx).
      bool valid = i + n <= text.size();
      for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (valid) {
        out.append(text, i, n);
        i += n;
        continue;
      }
      // A broken sequence falls back to Latin-1 for its lead byte alone; the bytes after it are
      // examined again from the next position.
      n = 0;
    }
    ++i;
    if (n == 0) {
      // A Latin-1 byte becomes two UTF-8 bytes: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&apos;";
    } else if (c < 0x20) {
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
}

void Attribute(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlText(out, value);
  out += '"';
}

void NumberAttribute(std::string& out, const char* name, double value) {
  // A missing value writes no attribute at all, so the reader sees the attribute absent rather
  // than given a value.
  if (value == NO_VALUE) return;
  out += ' ';
  out += name;
  out += "=\"";
  AppendNumber(out, value);
  out += '"';
}

// LandXML's survey point types for the kinds that have one.
const char* SurveyPointType(PointKind kind) {
  switch (kind) {
    case PointKind::kControl:
      return "control";
    case PointKind::kStation:
    case PointKind::kResection:
      return "traverse";
    case PointKind::kPolar:
    case PointKind::kSideShot:
      return "sideshot";
    case PointKind::kIntersection:
      // Intersections get no pntSurv; the caller checks for the null.
      break;
  }
  return nullptr;
}

const char* Purpose(SightingKind sighting) {
  switch (sighting) {
    case SightingKind::kBacksight:
      return "backsight";
    case SightingKind::kSideShot:
      return "sideshot";
    case SightingKind::kForesight:
      // Foresights and any other sighting are written with the purpose "normal".
      break;
  }
  return "normal";
}

// A reading face right as the instrument gave it; the network holds it
// brought to face left.
void AsRead(RawObservationRecord& o) {
  if (!o.faceRight) return;
  // Reverts the face-left reduction: direction 350 and zenith 95 as stored become
  // NormalizeGrad(550) and 305.
  o.direction = NormalizeGrad(o.direction + 200.0);
  o.zenith = 400.0 - o.zenith;
}

}  // namespace

std::vector<RawSetup> SurveySetups(const ModuleState& state) {
  const Network& net = state.network;
  std::vector<RawSetup> setups;
  // Setups are pushed in index order, so a reading's setup index picks its entry below.
  for (int32_t k = 0; k < net.SetupCount(); ++k) {
    const Setup& s = net.SetupAt(k);
    setups.push_back({net[s.station].name, s.line, s.instrumentHeight, {}});
  }
  for (const Measurement& m : net.Measurements()) {
    setups[static_cast<size_t>(m.setup)].observations.push_back(
        {net[m.point].name, m.sighting, m.kind, m.line, m.direction, m.zenith, m.written, m.targetHeight, m.faceRight});
    AsRead(setups[static_cast<size_t>(m.setup)].observations.back());
  }
  for (const SideShot& m : net.SideShots()) {
    setups[static_cast<size_t>(m.setup)].observations.push_back(
        {m.name, m.sighting, m.kind, m.line, m.direction, m.zenith, m.distance, m.targetHeight, m.faceRight});
    AsRead(setups[static_cast<size_t>(m.setup)].observations.back());
  }
  // Measurements and side shots are merged by field-book line. The stable sort keeps readings on
  // equal lines in insertion order, measurements before side shots.
  for (RawSetup& s : setups) {
    std::stable_sort(s.observations.begin(), s.observations.end(),
                     [](const RawObservationRecord& a, const RawObservationRecord& b) { return a.line < b.line; });
  }
  return setups;
}

std::string LandXmlText(const ExportData& data, const std::vector<RawSetup>& setups, const std::string& date,
                        const std::string& time) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xsi:schemaLocation=\"http://www.landxml.org/schema/LandXML-1.2"
         " http://www.landxml.org/schema/LandXML-1.2/LandXML-1.2.xsd\"";
  Attribute(out, "date", date);
  Attribute(out, "time", time);
  out += " version=\"1.2\" language=\"English\" readOnly=\"false\">\n";
  out += "  <Units>\n    <Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\""
         " temperatureUnit=\"celsius\" pressureUnit=\"milliBars\" angularUnit=\"grads\" directionUnit=\"grads\"/>\n"
         "  </Units>\n";
  // A local frame is no system another program knows.
  if (!data.localFrame) {
    out +=
        "  <CoordinateSystem name=\"Pulkovo 1942(58) / Stereo 70\" epsgCode=\"3844\""
        " horizontalDatum=\"Pulkovo 1942(58)\"/>\n";
  }
  std::string project = data.fieldBook;
  // The project name is the field book's name up to its first dot: "nord.txt" gives "nord".
  if (const size_t dot = project.find('.'); dot != std::string::npos) project.erase(dot);
  out += "  <Project";
  Attribute(out, "name", project);
  out += "/>\n";
  out += "  <Application name=\"VELMORA\" manufacturer=\"VELMORA\"/>\n";

  // Names written as CgPoints. Setups and targets later use this set to choose between a pntRef
  // and a plain name.
  std::unordered_set<std::string> known;
  out += "  <CgPoints>\n";
  for (const ExportPoint& p : data.points) {
    // A name listed twice (a side shot named like a network point) is
    // listed once, as the network has it.
    if (!known.insert(p.name).second) continue;
    out += "    <CgPoint";
    Attribute(out, "name", p.name);
    Attribute(out, "code", std::string(PointKindName(p.kind)));
    if (const char* type = SurveyPointType(p.kind)) Attribute(out, "pntSurv", type);
    out += '>';
    // Four decimals each, x then y, with z only when the point has a height.
    AppendFixed(out, p.x, 0, 4);
    out += ' ';
    AppendFixed(out, p.y, 0, 4);
    if (p.z != NO_VALUE) {
      out += ' ';
      AppendFixed(out, p.z, 0, 4);
    }
    out += "</CgPoint>\n";
  }
  out += "  </CgPoints>\n";

  out += "  <Survey>\n    <SurveyHeader";
  Attribute(out, "name", project);
  Attribute(out, "desc", "carnet de teren " + data.fieldBook);
  out += "/>\n";
  for (const RawSetup& s : setups) {
    // The setup's id is built from its field-book line, and each of its readings repeats that id
    // as setupID.
    const std::string id = "setup" + FormatInt(s.line);
    out += "    <InstrumentSetup";
    Attribute(out, "id", id);
    Attribute(out, "stationName", s.station);
    // The schema wants a height; a setup without one stands at 0.
    NumberAttribute(out, "instrumentHeight", s.instrumentHeight == NO_VALUE ? 0.0 : s.instrumentHeight);
    out += ">\n";
    // A station that is not among the CgPoints gets no InstrumentPoint, so no pntRef is left
    // pointing at a missing point.
    if (known.count(s.station) != 0) {
      out += "      <InstrumentPoint";
      Attribute(out, "pntRef", s.station);
      out += "/>\n";
    }
    for (const RawObservationRecord& o : s.observations) {
      out += "      <RawObservation";
      Attribute(out, "setupID", id);
      Attribute(out, "purpose", Purpose(o.sighting));
      NumberAttribute(out, "targetHeight", o.targetHeight);
      NumberAttribute(out, "horizAngle", o.direction);
      NumberAttribute(out, "zenithAngle", o.zenith);
      // Face-right readings are flagged, because the angles above are written as they were read on
      // that face.
      if (o.faceRight) out += " directFace=\"false\"";
      // Only slope or horizontal distances are written, each under its own attribute. A reading of
      // any other kind carries no distance.
      if (o.measurement == DistanceKind::kSlope) NumberAttribute(out, "slopeDistance", o.distance);
      if (o.measurement == DistanceKind::kHorizontal) NumberAttribute(out, "horizDistance", o.distance);
      out += ">\n        <TargetPoint";
      // A target that is not a CgPoint, such as an unlisted side shot, is named rather than
      // referenced.
      Attribute(out, known.count(o.target) != 0 ? "pntRef" : "name", o.target);
      out += "/>\n        <FieldNote>linia " + FormatInt(o.line) + "</FieldNote>\n";
      out += "      </RawObservation>\n";
    }
    out += "    </InstrumentSetup>\n";
  }
  out += "  </Survey>\n</LandXML>\n";
  return out;
}

}  // namespace geo
