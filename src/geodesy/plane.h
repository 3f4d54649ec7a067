#pragma once
// Plane geometry in the projection plane: x north, y east (metres); angles in
// grads, bearings clockwise from north.
#include <cstdint>
#include <vector>

#include "network/network.h"

namespace geo {

struct PlanePoint {
  double x = 0;  // north, m
  double y = 0;  // east, m
};

// Bearing from (0, 0) to (dx, dy) in grads, in (0, 400]: due north is 400.
double BearingGrad(double dx, double dy);
// The same between two points.
double BearingGrad(const Statie& from, const Statie& to);
// sqrt(dx^2 + dy^2), m.
double HorizontalDistance(double dx, double dy);
double HorizontalDistance(const Statie& from, const Statie& to);

// The point at horizontal distance d (m) from `from` along the bearing (grads,
// used as it is: not brought into one turn).
PlanePoint PolarPoint(double fromX, double fromY, double bearing, double d);

// Orientation of a station: bearing - reading of its sightings of placed
// points, each value in 0..400, their mean taken on the circle. The reading
// is the direction as measured plus an offset that the caller chooses.
struct OrientationTerm {
  int32_t point;
  double bearing;  // grads, from the coordinates
  double reading;  // grads, the measured direction
  // bearing - (offset + reading), brought into 0..400.
  double Value(double offset) const;
};
// The measurements of a setup (in index order of their points) that have a
// direction and lead to a placed point other than the station's own spot;
// none when the station has no position.
std::vector<OrientationTerm> OrientationTerms(const Network& network, int32_t setup);
// Their mean on the circle (grads); count 0 gives 0.
double MeanOrientation(const std::vector<OrientationTerm>& terms, double offset);

}  // namespace geo
