/*
 * Turns ExportData into text: a CSV of the points with a matching column-type line, and two
 * GeoJSON FeatureCollections, one of points and one of sightings. Numbers pass through AppendValue
 * or AppendJsonNumber, which write nothing or null for NO_VALUE. Names pass through
 * AppendJsonString, which keeps the output valid UTF-8. For GeoJSON each plane point is
 * transformed once into a longitude/latitude list indexed like data.points, and the sighting
 * features reuse that list through their from and to indices. The transformation's summary is
 * computed once and written into every feature and into both collections' properties.
 */
#include "export/coordinates.h"

#include <algorithm>

#include "adjustment/statistics.h"
#include "textfile/format.h"

namespace geo {

namespace {

// A field without value stays empty.
void AppendValue(std::string& out, double v, int decimals) {
  if (v != NO_VALUE) out += CsvNumber(v, decimals);
}

// The length of the UTF-8 sequence at s[i]; 0 when none starts there.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte decides the length: a byte below 0x80 is one byte, 110xxxxx starts two, 1110xxxx
  // three and 11110xxx four. Anything else, such as a lone continuation byte, gives 0.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms of ASCII, so they count as no
  // sequence. A sequence that would run past the end of the string also gives 0.
  if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    // Every byte after the lead must be a continuation byte of the form 10xxxxxx, or the whole
    // sequence is rejected.
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// A JSON string. Names from a field book of an older system may be in a
// one-byte code page: a byte that starts no UTF-8 sequence is taken as
// Latin-1, so that the file stays valid UTF-8.
void AppendJsonString(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = Utf8Length(text, i);
    // Valid multi-byte sequences are copied whole; only single bytes need escaping or recoding.
    if (n > 1) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    ++i;
    if (n == 0) {
      // The byte is written as the two-byte UTF-8 form of the same Latin-1 code point: 0xE9 gives
      // 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double v, int decimals) {
  if (v == NO_VALUE) {
    out += "null";
  } else {
    AppendFixed(out, v, 0, decimals);
  }
}

void AppendKey(std::string& out, const char* key) {
  AppendJsonString(out, key);
  out += ": ";
}

}  // namespace

std::string CoordinatesCsv(const ExportData& data, bool legacyHeader) {
  // The legacy header differs only in the names of the second and third columns; the rows are laid
  // out the same way.
  std::string out = legacyHeader ? "point,x,y,z,kind,sx,sy,sz\r\n" : "point,north_x,east_y,z,kind,sx,sy,sz\r\n";
  for (const ExportPoint& p : data.points) {
    out += CsvText(p.name);
    out += ',';
    AppendValue(out, p.x, 3);
    out += ',';
    AppendValue(out, p.y, 3);
    out += ',';
    AppendValue(out, p.z, 3);
    out += ',';
    out += PointKindName(p.kind);
    out += ',';
    // Without precision both sx and sy stay empty, so every row keeps eight fields: a polar point
    // P at 10, 20 with no height and no deviations reads "P,10.000,20.000,,polar,,,".
    if (p.precision.present) {
      AppendValue(out, p.precision.sx, 4);
      out += ',';
      AppendValue(out, p.precision.sy, 4);
    } else {
      out += ',';
    }
    out += ',';
    AppendValue(out, p.sz, 4);
    out += "\r\n";
  }
  return out;
}

// One quoted type per CSV column, in the same order as the header.
std::string CoordinatesCsvTypes() {
  return "\"String\",\"Real\",\"Real\",\"Real\",\"String\",\"Real\",\"Real\",\"Real\"\r\n";
}

namespace {

// The transformation's name and accuracy, as every feature and the
// collection carry them.
struct Transformation {
  std::string name;
  double accuracy = NO_VALUE;
};

Transformation TransformationOf(const Stereo70ToWgs84& transform) {
  Transformation t;
  // The accuracy is the largest of the operations' accuracies. It counts only when there is at
  // least one operation and none reports a negative value. Accuracies 1.0 and 2.5 give 2.5, while
  // one of -1 leaves NO_VALUE, which is written as null.
  double accuracy = 0;
  bool known = !transform.OperationsUsed().empty();
  for (const Stereo70ToWgs84::Operation& op : transform.OperationsUsed()) {
    // Several operations are joined with "; " in the order OperationsUsed lists them.
    if (!t.name.empty()) t.name += "; ";
    t.name += op.name;
    known = known && op.accuracy >= 0;
    accuracy = std::max(accuracy, op.accuracy);
  }
  if (known) t.accuracy = accuracy;
  return t;
}

void AppendTransformation(std::string& out, const Transformation& t) {
  out += ", ";
  AppendKey(out, "crs_transform");
  AppendJsonString(out, t.name);
  out += ", ";
  AppendKey(out, "crs_accuracy_m");
  AppendJsonNumber(out, t.accuracy, 1);
}

// Wraps the already joined feature text in a FeatureCollection. Its properties name the systems,
// the transformation and how the coordinates came about; after a plane adjustment they also give
// s0 and the global test's verdict.
std::string Collection(const ExportData& data, const Transformation& t, const std::string& features) {
  std::string out = "{\n\"type\": \"FeatureCollection\",\n\"properties\": {";
  AppendKey(out, "source_crs");
  AppendJsonString(out, "EPSG:3844 (Pulkovo 1942(58) / Stereo 70)");
  out += ", ";
  AppendKey(out, "target_crs");
  AppendJsonString(out, "EPSG:4326 (WGS 84), longitude and latitude in degrees");
  out += ", ";
  AppendKey(out, "transformation");
  AppendJsonString(out, t.name);
  out += ", ";
  AppendKey(out, "transformation_accuracy_m");
  AppendJsonNumber(out, t.accuracy, 1);
  out += ", ";
  AppendKey(out, "heights");
  AppendJsonString(out, "z as measured, not transformed; positions taken at height 0 on the ellipsoid");
  out += ", ";
  AppendKey(out, "coordinates");
  // An iteration count of 0 means the points still carry provisional coordinates.
  AppendJsonString(out, data.planeIterations > 0 ? "plane adjustment, iteration " + FormatInt(data.planeIterations)
                                                 : "provisional");
  // s0 is written only when the adjustment formed it, so a missing value leaves the key out rather
  // than writing null.
  if (data.plane.present && data.plane.s0Formed) {
    out += ", ";
    AppendKey(out, "s0");
    AppendJsonNumber(out, data.plane.s0, 5);
  }
  if (data.plane.present && !data.plane.verdict.empty()) {
    out += ", ";
    AppendKey(out, "global_test");
    AppendJsonString(out, data.plane.verdict);
  }
  out += "},\n\"features\": [";
  out += features;
  out += "\n]\n}\n";
  return out;
}

}  // namespace

GeoJsonFiles CoordinatesGeoJson(const ExportData& data, Stereo70ToWgs84& transform) {
  std::vector<Stereo70ToWgs84::LonLat> lonLat;
  lonLat.reserve(data.points.size());
  // Each point is transformed once; the feature loops below read lonLat by the same index as
  // data.points.
  for (const ExportPoint& p : data.points) lonLat.push_back(transform.Transform(p.x, p.y));
  // Taken only after every point has gone through Transform.
  const Transformation t = TransformationOf(transform);

  // Writes the [longitude, latitude] array of point i, with 10 decimals each.
  const auto position = [&](std::string& out, int32_t i) {
    const Stereo70ToWgs84::LonLat& g = lonLat[static_cast<size_t>(i)];
    out += '[';
    AppendFixed(out, g.lon, 0, 10);
    out += ", ";
    AppendFixed(out, g.lat, 0, 10);
    out += ']';
  };
  // A feature's start: its geometry's type and the opening of its
  // coordinates.
  const auto begin = [](std::string& out, bool first, const char* type) {
    // The first feature of a collection starts without a comma, so the features array has no
    // leading separator.
    out += first ? "\n" : ",\n";
    out += R"({"type": "Feature", "geometry": {"type": ")";
    out += type;
    out += R"(", "coordinates": )";
  };
  std::string points;
  for (size_t i = 0; i < data.points.size(); ++i) {
    const ExportPoint& p = data.points[i];
    begin(points, i == 0, "Point");
    position(points, static_cast<int32_t>(i));
    points += "}, \"properties\": {";
    AppendKey(points, "name");
    AppendJsonString(points, p.name);
    points += ", ";
    AppendKey(points, "kind");
    AppendJsonString(points, std::string(PointKindName(p.kind)));
    // Values a point lacks go in as NO_VALUE and come out as null; this includes every precision
    // figure when no precision is present. As a result every point feature carries the same keys.
    const struct {
      const char* key;
      double value;
      int decimals;
    } numbers[] = {{"x", p.x, 3},
                   {"y", p.y, 3},
                   {"z", p.z, 3},
                   {"sx", p.precision.present ? p.precision.sx : NO_VALUE, 4},
                   {"sy", p.precision.present ? p.precision.sy : NO_VALUE, 4},
                   {"sz", p.sz, 4},
                   {"ellipse_major", p.precision.present ? p.precision.major : NO_VALUE, 4},
                   {"ellipse_minor", p.precision.present ? p.precision.minor : NO_VALUE, 4},
                   {"ellipse_bearing_grad", p.precision.present ? p.precision.bearing : NO_VALUE, 4}};
    for (const auto& n : numbers) {
      points += ", ";
      AppendKey(points, n.key);
      AppendJsonNumber(points, n.value, n.decimals);
    }
    AppendTransformation(points, t);
    points += "}}";
  }
  std::string sightings;
  for (size_t k = 0; k < data.sightings.size(); ++k) {
    const ExportSighting& s = data.sightings[k];
    begin(sightings, k == 0, "LineString");
    sightings += '[';
    // from and to index data.points, so a line's ends are exactly the positions of the matching
    // point features.
    position(sightings, s.from);
    sightings += ", ";
    position(sightings, s.to);
    sightings += "]}, \"properties\": {";
    AppendKey(sightings, "from");
    AppendJsonString(sightings, data.points[static_cast<size_t>(s.from)].name);
    sightings += ", ";
    AppendKey(sightings, "to");
    AppendJsonString(sightings, data.points[static_cast<size_t>(s.to)].name);
    sightings += s.bothWays ? ", \"both_ways\": true" : ", \"both_ways\": false";
    sightings += s.flagged ? ", \"flagged\": true" : ", \"flagged\": false";
    AppendTransformation(sightings, t);
    sightings += "}}";
  }
  // Both collections carry the same transformation summary t.
  return {Collection(data, t, points), Collection(data, t, sightings)};
}

}  // namespace geo
