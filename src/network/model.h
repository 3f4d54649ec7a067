#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace geo {

// A field without value holds exactly this; every test is an exact comparison.
constexpr double NO_VALUE = -9999.0;
// A name that is not in the station table.
constexpr int32_t NOT_FOUND = -9999;

// One point of the network. Coordinates in metres in the projection plane:
// x north (the axis bearings are counted from, clockwise), y east, z height.
struct Statie {
  std::string name;
  int32_t isControl = 0;  // 1: listed in the control-point file
  double x = NO_VALUE;
  double y = NO_VALUE;
  double z = NO_VALUE;
  // A control point's coordinates as listed (the last line of its name),
  // which it keeps when the adjustment is constrained.
  double givenX = NO_VALUE;
  double givenY = NO_VALUE;
  double givenZ = NO_VALUE;
};

// A plane position: both coordinates have a value.
inline bool HasPosition(const Statie& s) { return s.x != NO_VALUE && s.y != NO_VALUE; }

// One "STN" record: the instrument set up over a point. A station set up
// twice (another day, the circle turned) has two setups, each with its own
// orientation.
struct Setup {
  int32_t station = 0;  // the point set up on
  int32_t line = 0;     // of the STN record in the field book, from 1
  double instrumentHeight = NO_VALUE;  // m
  // Grads: bearing minus direction reading of this setup's sightings.
  double orientation = NO_VALUE;
  // The orientation was given (the first setup of a local frame), not found
  // from known points: the provisional computation keeps it.
  bool orientationGiven = false;
  // The points of the "BKB" records that follow it.
  std::vector<int32_t> backsightPoints;
};

// What a measurement record holds besides the angles.
enum class DistanceKind : uint8_t {
  kNone,        // HV: direction and zenith angle only
  kSlope,       // SD
  kHorizontal,  // HD, kept as the slope distance it gives
};

// The record that made the sighting.
enum class SightingKind : uint8_t { kBacksight, kForesight, kSideShot };

// One measurement of a network point from a setup: a sighting (BS, FS, SS)
// and the SD, HD or HV record after it. Repeated measurements of a target are
// observations of their own; the values stay as measured, but for a reading
// taken face right, which is brought to face left.
struct Measurement {
  int32_t setup = 0;
  int32_t point = 0;         // the target
  int32_t sightingLine = 0;  // the BS, FS or SS record, from 1
  int32_t line = 0;          // the SD, HD or HV record, from 1
  SightingKind sighting = SightingKind::kForesight;
  DistanceKind kind = DistanceKind::kNone;
  double direction = NO_VALUE;  // horizontal circle reading, grads
  double zenith = NO_VALUE;     // grads, 100 horizontal
  // The slope distance, m: an HD's horizontal distance divided by the sine
  // of its zenith angle; NO_VALUE for HV.
  double distance = NO_VALUE;
  double written = NO_VALUE;  // the distance as the record gives it, m
  double targetHeight = NO_VALUE;  // signal above the point, m
  // Read face right (zenith angle over 200 g): direction and zenith angle
  // above are those of face left, the direction less 200 g and the zenith
  // angle 400 g less the reading.
  bool faceRight = false;
};

// A side shot ("SS") of a point outside the network, as read (a face-right
// reading brought to face left, as a measurement): its distance is slope (SD)
// or horizontal (HD) as the kind says.
struct SideShot {
  std::string name;
  int32_t setup = 0;
  int32_t sightingLine = 0;
  int32_t line = 0;
  DistanceKind kind = DistanceKind::kNone;
  double direction = NO_VALUE;
  double zenith = NO_VALUE;
  double distance = NO_VALUE;
  double targetHeight = NO_VALUE;
  SightingKind sighting = SightingKind::kSideShot;
  bool faceRight = false;
};

// One line of a coordinate list (the control points, the current
// coordinates): name, x, y, z in metres; NO_VALUE where the line has none.
struct Reper {
  std::string name;
  double x = NO_VALUE;
  double y = NO_VALUE;
  double z = NO_VALUE;
};

}  // namespace geo
