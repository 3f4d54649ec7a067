/*
 * Computes the Stereo 70 distance coefficient from the offsets to the false origin and the height,
 * passing each step through Checked.
 */
#include "geodesy/stereo70.h"

#include "textfile/checked.h"

namespace geo {

double Stereo70DistanceCoefficient(double mx, double my, double mz) {
  const double R = 6378956.681;
  const double ex = mx - 500000.0;
  const double ey = my - 500000.0;
  const double d2 = Checked(ex * ex + ey * ey);
  return Checked((1.0 + CheckedDiv(d2, 4.0 * R * R)) * (0.99975 * (1.0 - CheckedDiv(mz, R))));
}

}  // namespace geo
