#pragma once

namespace geo {

// The distance reduction of the stereographic 1970 projection (Stereo 70:
// scale 0.99975 at the centre, false coordinates 500000 m, 500000 m, sphere
// radius R = 6378956.681 m) at the position (mx, my) and height mz (m):
//   k = (1 + d^2 / (4 R^2)) (0.99975 (1 - mz / R))
// with d the distance from the projection centre: the projection's scale
// there, times the reduction of a distance measured at height mz to the
// reference surface.
double Stereo70DistanceCoefficient(double mx, double my, double mz);

}  // namespace geo
