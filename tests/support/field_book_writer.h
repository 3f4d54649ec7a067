#pragma once
// Field books and control lists as text, for the tests and the benchmarks:
// lines written as a total station writes them, and the observations of
// known true points.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace geo::test {

// A field book, line by line, each line ending in CR LF. Numbers are written
// with the decimals asked for (angles in grads, lengths in metres).
class FieldBookWriter {
 public:
  FieldBookWriter& Setup(std::string_view station, double instrumentHeight, int decimals = 3);
  FieldBookWriter& BacksightPoint(std::string_view point);
  // tag: "BS      ", "FS      " or "SS      ".
  FieldBookWriter& Sight(std::string_view tag, std::string_view point, double targetHeight, int decimals = 3);
  FieldBookWriter& Slope(double direction, double zenith, double distance, int angleDecimals = 4,
                         int distanceDecimals = 3);
  FieldBookWriter& Horizontal(double direction, double zenith, double distance, int angleDecimals = 4,
                              int distanceDecimals = 3);
  FieldBookWriter& AnglesOnly(double direction, double zenith, int angleDecimals = 4);
  FieldBookWriter& Line(std::string_view line);
  const std::string& Text() const { return text_; }

 private:
  FieldBookWriter& Measurement(std::string_view tag, double direction, double zenith, double distance,
                               int angleDecimals, int distanceDecimals);
  std::string text_;
};

// What an instrument at `from` (instrument height ih) reads to a target at
// `to` (target height th): the direction for the given orientation (bearing
// minus reading, grads), the zenith angle, the slope and the horizontal
// distance.
struct Reading {
  double direction;
  double zenith;
  double slope;
  double horizontal;
};
Reading Observe(double fromX, double fromY, double fromZ, double ih, double toX, double toY, double toZ, double th,
                double orientation);

// Known points and the setups that measure them.
struct TruePoint {
  std::string name;
  double x = 0;
  double y = 0;
  double z = 0;
  bool control = false;
};
struct TrueSighting {
  int32_t point;
  double targetHeight = 1.5;
};
struct TrueSetup {
  int32_t station;
  double instrumentHeight = 1.5;
  double orientation = 0;  // grads: bearing minus reading
  std::vector<TrueSighting> sightings;
  bool backsightPoint = false;  // a "BKB" line and the first sighting a backsight
};
// The errors added to each reading, drawn in turn: direction and zenith
// (grads), slope distance (m). None by default.
using ReadingNoise = std::function<Reading(Reading)>;

// The field book of the setups: each sighting an "FS" (or "BS") line with an
// "SD" line, or an "HV" line when anglesOnly.
std::string SurveyFieldBook(const std::vector<TruePoint>& points, const std::vector<TrueSetup>& setups,
                            const ReadingNoise& noise = {}, bool anglesOnly = false);
// The control points: name, x, y, z separated by blanks.
std::string ControlListText(const std::vector<TruePoint>& points);

}  // namespace geo::test
