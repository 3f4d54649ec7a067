/*
 * Fixes plane points from grad directions: the forward intersection of two rays, the cutting angle
 * of two bearings, and Cassini's three-point resection, which also reports how far P lies from the
 * danger circle.
 */
#include "geodesy/intersection.h"

#include <cmath>

#include "network/model.h"
#include "numeric/angles.h"
#include "textfile/checked.h"

namespace geo {

std::optional<PlanePoint> IntersectRays(const PlanePoint& A, double a, const PlanePoint& B, double b,
                                        bool* guardFailed) {
  const double ta = SafeTan(GradToRad(a));
  const double tb = SafeTan(GradToRad(b));
  // guardFailed reports only a tangent that could not be formed; parallel rays return none with
  // guardFailed false.
  if (guardFailed != nullptr) *guardFailed = ta == NO_VALUE || tb == NO_VALUE;
  if (ta == NO_VALUE || tb == NO_VALUE || ta - tb == 0.0) return std::nullopt;
  const double x = CheckedDiv(ta * A.x - tb * B.x - A.y + B.y, ta - tb);
  const double y = Checked(ta * (x - A.x) + A.y);
  return PlanePoint{x, y};
}

// a = 390 and b = 10 give |380| mod 200 = 180, the same crossing as an angle of 20.
double CuttingAngle(double a, double b) { return std::fmod(std::fabs(a - b), 200.0); }

std::optional<PlanePoint> ResectCassini(const PlanePoint& K1, double d1, const PlanePoint& K2, double d2,
                                        const PlanePoint& K3, double d3, bool* guardFailed, double* strength) {
  // The angles are normalized before the cotangent is taken, so a direction set that wraps past
  // 400 still gives the clockwise angle.
  const double alpha = GradToRad(NormalizeGrad(d2 - d1));
  const double gamma = GradToRad(NormalizeGrad(d3 - d2));
  const double ca = SafeCot(alpha);
  const double cc = SafeCot(gamma);
  if (guardFailed != nullptr) *guardFailed = ca == NO_VALUE || cc == NO_VALUE;
  if (ca == NO_VALUE || cc == NO_VALUE) return std::nullopt;
  const double P1 = ca * (K1.x - K2.x) - (K1.y - K2.y);
  const double Q1 = ca * (K1.y - K2.y) + (K1.x - K2.x);
  const double P2 = cc * (K3.x - K2.x) + (K3.y - K2.y);
  const double Q2 = cc * (K3.y - K2.y) - (K3.x - K2.x);
  const double sp = P1 + P2;
  const double sq = Q1 + Q2;
  const double den = Checked(sp * sp + sq * sq);
  // Zero only when C1 and C3 coincide, that is, when P lies on the circle through K1, K2 and K3.
  if (den == 0.0) return std::nullopt;
  const double f = CheckedDiv(P2 * Q1 - Q2 * P1, den);
  if (strength != nullptr) {
    // The strength's denominator is the squared sum of the lengths of (P1, Q1) and (P2, Q2).
    const double reach = std::hypot(P1, Q1) + std::hypot(P2, Q2);
    *strength = CheckedDiv(den, reach * reach);
  }
  return PlanePoint{Checked(K2.x + sp * f), Checked(K2.y + sq * f)};
}

}  // namespace geo
