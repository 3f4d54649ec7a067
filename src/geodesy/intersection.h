#pragma once
// Fixing a point from directions to known points.
#include <optional>

#include "geodesy/plane.h"

namespace geo {

// Forward intersection of the rays from A along bearing a and from B along
// bearing b (grads): with ta = tan a, tb = tan b,
//   x = (ta xA - tb xB - yA + yB) / (ta - tb),  y = yA + ta (x - xA).
// None for parallel rays or a tangent that cannot be formed; guardFailed
// (when given) tells the latter.
std::optional<PlanePoint> IntersectRays(const PlanePoint& A, double a, const PlanePoint& B, double b,
                                        bool* guardFailed = nullptr);

// The difference of the bearings a and b (grads) brought into 0..200: the
// angle at which lines along them cross, near 0 or near 200 when they are
// nearly parallel.
double CuttingAngle(double a, double b);

// Resection by Cassini's method from three known points K1, K2, K3 and the
// directions d1, d2, d3 (grads) read to them at the unknown point P. With the
// clockwise angles alpha = d2 - d1 and gamma = d3 - d2 at P:
//   P1 = cot(alpha) (x1 - x2) - (y1 - y2)   Q1 = cot(alpha) (y1 - y2) + (x1 - x2)
//   P2 = cot(gamma) (x3 - x2) + (y3 - y2)   Q2 = cot(gamma) (y3 - y2) - (x3 - x2)
// (P1, Q1) is the vector from K2 to C1, the point of the circle K1 K2 P
// opposite K2, turned by 100 grads; (P2, Q2) the vector from C3 (opposite K2
// on the circle K2 K3 P) to K2, turned likewise. P is the foot of the
// perpendicular from K2 on the line C1 C3:
//   f = (P2 Q1 - Q2 P1) / ((P1 + P2)^2 + (Q1 + Q2)^2),
//   x = x2 + (P1 + P2) f,  y = y2 + (Q1 + Q2) f.
// None when all four points lie on one circle (zero denominator) or a
// cotangent cannot be formed; guardFailed (when given) tells the latter.
// strength (when given) tells how far from that danger circle P lies: the
// denominator |C1 C3|^2 relative to (|K2 C1| + |K2 C3|)^2, in 0..1; for
// circles of one size it is sin^2(phi / 2), phi the angle at which they
// cut at P.
std::optional<PlanePoint> ResectCassini(const PlanePoint& K1, double d1, const PlanePoint& K2, double d2,
                                        const PlanePoint& K3, double d3, bool* guardFailed = nullptr,
                                        double* strength = nullptr);

}  // namespace geo
