/*
 * Splits a slope distance by its zenith angle, converted from grads to radians, into horizontal
 * and vertical parts, and forms the sighted height and the height misclosure, passing those two
 * results through Checked.
 */
#include "geodesy/height.h"

#include <cmath>

#include "numeric/angles.h"
#include "textfile/checked.h"

namespace geo {

double HorizontalFromSlope(double slope, double zenith) { return std::sin(GradToRad(zenith)) * slope; }

double HeightDifference(double slope, double zenith) { return slope * std::cos(GradToRad(zenith)); }

double TrigonometricHeight(double stationZ, double instrumentHeight, double heightDifference, double targetHeight) {
  return Checked(stationZ + heightDifference + instrumentHeight - targetHeight);
}

double HeightMisclosure(double stationZ, double instrumentHeight, double pointZ, double targetHeight,
                        double heightDifference) {
  // Example: point 102.50 + target 1.60 = 104.10, station 100.00 + instrument 1.50 = 101.50, dh
  // 2.55 gives a misclosure of 104.10 - 101.50 - 2.55 = 0.05 m.
  const double target = pointZ + targetHeight;
  const double instrument = stationZ + instrumentHeight;
  return Checked(target - instrument - heightDifference);
}

}  // namespace geo
