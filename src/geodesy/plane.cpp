/*
 * Plane bearings and distances between coordinates, the polar placing of a point, and the
 * orientation of a setup: OrientationTerms gathers the bearing-versus-reading pairs of its usable
 * sightings and MeanOrientation averages their differences on the circle, so values near 0 and
 * near 400 do not cancel out.
 */
#include "geodesy/plane.h"

#include <cmath>

#include "numeric/angles.h"
#include "textfile/checked.h"

namespace geo {

double BearingGrad(double dx, double dy) { return RadToGrad(Bearing(dx, dy)); }

double BearingGrad(const Statie& from, const Statie& to) { return BearingGrad(to.x - from.x, to.y - from.y); }

double HorizontalDistance(double dx, double dy) { return CheckedSqrt(Checked(dx * dx + dy * dy)); }

double HorizontalDistance(const Statie& from, const Statie& to) {
  return HorizontalDistance(to.x - from.x, to.y - from.y);
}

PlanePoint PolarPoint(double fromX, double fromY, double bearing, double d) {
  const double b = GradToRad(bearing);
  return {Checked(fromX + d * std::cos(b)), Checked(fromY + d * std::sin(b))};
}

// Example: bearing 10, offset 0, reading 395 gives 10 - 395 = -385, brought to 15.
double OrientationTerm::Value(double offset) const { return NormalizeGrad(bearing - (offset + reading)); }

std::vector<OrientationTerm> OrientationTerms(const Network& network, int32_t setup) {
  std::vector<OrientationTerm> terms;
  const int32_t i = network.SetupAt(setup).station;
  const Statie& s = network[i];
  // A station without a position gives an empty list, and MeanOrientation then returns 0.
  if (!HasPosition(s)) return terms;
  for (int32_t k : network.MeasurementsOf(setup)) {
    const Measurement& m = network.MeasurementAt(k);
    // Sightings of the station itself and those without a direction are skipped.
    if (m.point == i || m.direction == NO_VALUE) continue;
    const Statie& t = network[m.point];
    if (!HasPosition(t)) continue;
    // A point on the station's own spot has no bearing.
    if (t.x == s.x && t.y == s.y) continue;
    terms.push_back({m.point, BearingGrad(s, t), m.direction});
  }
  return terms;
}

double MeanOrientation(const std::vector<OrientationTerm>& terms, double offset) {
  CircularMeanGrad mean;
  for (const OrientationTerm& t : terms) mean.Add(t.Value(offset));
  return mean.Mean();
}

}  // namespace geo
