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
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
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
    if (n > 1) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    ++i;
    if (n == 0) {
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

std::string CoordinatesCsv(const ExportData& data) {
  std::string out = "point,x,y,z,kind,sx,sy,sz\r\n";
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
    if (p.precision.present) {
      AppendValue(out, p.precision.sx, 4);
      out += ',';
      AppendValue(out, p.precision.sy, 4);
    } else {
      out += ',';
    }
    out += ",\r\n";  // no precision of heights yet
  }
  return out;
}

std::string CoordinatesGeoJson(const ExportData& data, Stereo70ToWgs84& transform) {
  std::vector<Stereo70ToWgs84::LonLat> lonLat;
  lonLat.reserve(data.points.size());
  for (const ExportPoint& p : data.points) lonLat.push_back(transform.Transform(p.x, p.y));

  std::string features;
  const auto position = [&](int32_t i) {
    const Stereo70ToWgs84::LonLat& g = lonLat[static_cast<size_t>(i)];
    features += '[';
    AppendFixed(features, g.lon, 0, 10);
    features += ", ";
    AppendFixed(features, g.lat, 0, 10);
    features += ']';
  };
  bool first = true;
  const auto next = [&] {
    features += first ? "\n" : ",\n";
    first = false;
  };
  for (size_t i = 0; i < data.points.size(); ++i) {
    const ExportPoint& p = data.points[i];
    next();
    features += R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": )";
    position(static_cast<int32_t>(i));
    features += "}, \"properties\": {";
    AppendKey(features, "name");
    AppendJsonString(features, p.name);
    features += ", ";
    AppendKey(features, "kind");
    AppendJsonString(features, std::string(PointKindName(p.kind)));
    const struct {
      const char* key;
      double value;
      int decimals;
    } numbers[] = {{"x", p.x, 3},
                   {"y", p.y, 3},
                   {"z", p.z, 3},
                   {"sx", p.precision.present ? p.precision.sx : NO_VALUE, 4},
                   {"sy", p.precision.present ? p.precision.sy : NO_VALUE, 4},
                   {"ellipse_major", p.precision.present ? p.precision.major : NO_VALUE, 4},
                   {"ellipse_minor", p.precision.present ? p.precision.minor : NO_VALUE, 4},
                   {"ellipse_bearing_grad", p.precision.present ? p.precision.bearing : NO_VALUE, 4}};
    for (const auto& n : numbers) {
      features += ", ";
      AppendKey(features, n.key);
      AppendJsonNumber(features, n.value, n.decimals);
    }
    features += "}}";
  }
  for (const ExportSighting& s : data.sightings) {
    next();
    features += R"({"type": "Feature", "geometry": {"type": "LineString", "coordinates": [)";
    position(s.from);
    features += ", ";
    position(s.to);
    features += "]}, \"properties\": {";
    AppendKey(features, "from");
    AppendJsonString(features, data.points[static_cast<size_t>(s.from)].name);
    features += ", ";
    AppendKey(features, "to");
    AppendJsonString(features, data.points[static_cast<size_t>(s.to)].name);
    features += s.bothWays ? ", \"both_ways\": true" : ", \"both_ways\": false";
    features += s.flagged ? ", \"flagged\": true}}" : ", \"flagged\": false}}";
  }

  std::string out = "{\n\"type\": \"FeatureCollection\",\n\"properties\": {";
  AppendKey(out, "source_crs");
  AppendJsonString(out, "EPSG:3844 (Pulkovo 1942(58) / Stereo 70)");
  out += ", ";
  AppendKey(out, "target_crs");
  AppendJsonString(out, "EPSG:4326 (WGS 84), longitude and latitude in degrees");
  std::string names;
  double accuracy = 0;
  bool accuracyKnown = !transform.OperationsUsed().empty();
  for (const Stereo70ToWgs84::Operation& op : transform.OperationsUsed()) {
    if (!names.empty()) names += "; ";
    names += op.name;
    accuracyKnown = accuracyKnown && op.accuracy >= 0;
    accuracy = std::max(accuracy, op.accuracy);
  }
  out += ", ";
  AppendKey(out, "transformation");
  AppendJsonString(out, names);
  out += ", ";
  AppendKey(out, "transformation_accuracy_m");
  AppendJsonNumber(out, accuracyKnown ? accuracy : NO_VALUE, 1);
  out += ", ";
  AppendKey(out, "heights");
  AppendJsonString(out, "z as measured, not transformed; positions taken at height 0 on the ellipsoid");
  out += ", ";
  AppendKey(out, "coordinates");
  AppendJsonString(out, data.planeIterations > 0 ? "plane adjustment, iteration " + FormatInt(data.planeIterations)
                                                 : "provisional");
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

}  // namespace geo
