#pragma once
#include <cstdint>
#include <string>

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
  double instrumentHeight = NO_VALUE;  // m, when the point was set up
  // Grads: bearing minus direction reading of the station's sightings.
  double orientation = NO_VALUE;
  // Corrections of x, y (plane adjustment) and z (height adjustment) found
  // by the latest iteration and not yet added, m.
  double dx = 0;
  double dy = 0;
  double dz = 0;
  // Correction of the orientation found by the latest plane iteration and
  // not yet added, grads.
  double orientationCorrection = 0;
};

// A plane position: both coordinates have a value.
inline bool HasPosition(const Statie& s) { return s.x != NO_VALUE && s.y != NO_VALUE; }

// What a station measured to a point.
// The observations stay as measured; the adjustments linearise at the
// current coordinates.
struct Legaturi {
  double direction = NO_VALUE;     // horizontal circle reading, grads
  double zenith = NO_VALUE;        // zenith angle, grads (100 is horizontal)
  double distance = NO_VALUE;      // slope distance as measured, m
  double targetHeight = NO_VALUE;  // signal above the sighted point, m
  // What the latest iteration's check found: the direction correction
  // (grads) and the horizontal distance correction (m) of the plane
  // adjustment, and the height difference residual (m) of the height
  // adjustment.
  double directionCorrection = 0;
  double distanceCorrection = 0;
  double heightDiffCorrection = 0;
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
