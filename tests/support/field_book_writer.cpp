/*
 * Builds field-book and control-list text for tests from true coordinates. FieldBookWriter appends
 * CR LF-ended lines to one string, and each method returns the writer so calls chain.
 * SurveyFieldBook walks the setups in order. For each setup it writes a station line, an optional
 * backsight line, then a sight line and a measurement line per sighting. Each reading comes from
 * Observe and passes through the optional noise before it is written.
 */
#include "support/field_book_writer.h"

#include <cmath>
#include <numbers>

#include "textfile/format.h"

namespace geo::test {

namespace {

void Append(std::string& text, double v, int decimals) { AppendFixed(text, v, 0, decimals); }

// Brings any angle into [0, 400), one full turn per loop pass; for example -10 becomes 390 and 830
// becomes 30.
double Wrap400(double g) {
  while (g >= 400.0) g -= 400.0;
  while (g < 0.0) g += 400.0;
  return g;
}

// A half turn is pi radians or 200 grads, so pi/2 gives 100.
double ToGrad(double r) { return r * 200.0 / std::numbers::pi; }

}  // namespace

FieldBookWriter& FieldBookWriter::Setup(std::string_view station, double instrumentHeight, int decimals) {
  text_ += "STN     ";
  text_ += station;
  text_ += ',';
  Append(text_, instrumentHeight, decimals);
  text_ += "\r\n";
  return *this;
}

FieldBookWriter& FieldBookWriter::BacksightPoint(std::string_view point) {
  text_ += "BKB     ";
  text_ += point;
  text_ += "\r\n";
  return *this;
}

FieldBookWriter& FieldBookWriter::Sight(std::string_view tag, std::string_view point, double targetHeight,
                                        int decimals) {
  text_ += tag;
  text_ += point;
  text_ += ',';
  Append(text_, targetHeight, decimals);
  text_ += "\r\n";
  return *this;
}

FieldBookWriter& FieldBookWriter::Measurement(std::string_view tag, double direction, double zenith, double distance,
                                              int angleDecimals, int distanceDecimals) {
  text_ += tag;
  Append(text_, direction, angleDecimals);
  text_ += ',';
  Append(text_, zenith, angleDecimals);
  text_ += ',';
  Append(text_, distance, distanceDecimals);
  text_ += "\r\n";
  return *this;
}

// Slope and Horizontal differ only in the tag; the third number is written as the caller gives it.
FieldBookWriter& FieldBookWriter::Slope(double direction, double zenith, double distance, int angleDecimals,
                                        int distanceDecimals) {
  return Measurement("SD      ", direction, zenith, distance, angleDecimals, distanceDecimals);
}

FieldBookWriter& FieldBookWriter::Horizontal(double direction, double zenith, double distance, int angleDecimals,
                                             int distanceDecimals) {
  return Measurement("HD      ", direction, zenith, distance, angleDecimals, distanceDecimals);
}

// An angles-only line carries no distance, so it cannot go through Measurement.
FieldBookWriter& FieldBookWriter::AnglesOnly(double direction, double zenith, int angleDecimals) {
  text_ += "HV      ";
  Append(text_, direction, angleDecimals);
  text_ += ',';
  Append(text_, zenith, angleDecimals);
  text_ += "\r\n";
  return *this;
}

FieldBookWriter& FieldBookWriter::Line(std::string_view line) {
  text_ += line;
  text_ += "\r\n";
  return *this;
}

Reading Observe(double fromX, double fromY, double fromZ, double ih, double toX, double toY, double toZ, double th,
                double orientation) {
  const double dx = toX - fromX, dy = toY - fromY;
  const double hd = std::sqrt(dx * dx + dy * dy);
  // Height difference from the instrument axis to the signal, so both heights above ground count.
  const double dh = (toZ + th) - (fromZ + ih);
  // Direction is bearing minus orientation, wrapped again so a negative difference lands in range:
  // bearing 50, orientation 123.456 gives 326.544. A zenith of 100 means a level sight; targets
  // above read less.
  return {Wrap400(Wrap400(ToGrad(std::atan2(dy, dx))) - orientation), ToGrad(std::atan2(hd, dh)),
          std::sqrt(hd * hd + dh * dh), hd};
}

std::string SurveyFieldBook(const std::vector<TruePoint>& points, const std::vector<TrueSetup>& setups,
                            const ReadingNoise& noise, bool anglesOnly) {
  FieldBookWriter book;
  for (const TrueSetup& s : setups) {
    const TruePoint& st = points[static_cast<size_t>(s.station)];
    book.Setup(st.name, s.instrumentHeight, 10);
    // The sightings check keeps sightings[0] in range when a backsight setup has no sightings.
    if (s.backsightPoint && !s.sightings.empty()) {
      book.BacksightPoint(points[static_cast<size_t>(s.sightings[0].point)].name);
    }
    bool first = true;
    for (const TrueSighting& t : s.sightings) {
      const TruePoint& p = points[static_cast<size_t>(t.point)];
      Reading r = Observe(st.x, st.y, st.z, s.instrumentHeight, p.x, p.y, p.z, t.targetHeight, s.orientation);
      if (noise) r = noise(r);
      // Wrapped again because noise can push a direction just below 0 or past 400.
      r.direction = Wrap400(r.direction);
      // Only the first sighting of a backsight setup is tagged BS; every later one is FS.
      book.Sight(first && s.backsightPoint ? "BS      " : "FS      ", p.name, t.targetHeight, 10);
      if (anglesOnly) {
        book.AnglesOnly(r.direction, r.zenith, 10);
      } else {
        book.Slope(r.direction, r.zenith, r.slope, 10, 10);
      }
      first = false;
    }
  }
  return book.Text();
}

std::string ControlListText(const std::vector<TruePoint>& points) {
  std::string text;
  for (const TruePoint& p : points) {
    if (!p.control) continue;
    text += p.name;
    for (double v : {p.x, p.y, p.z}) {
      text += ' ';
      Append(text, v, 10);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace geo::test
