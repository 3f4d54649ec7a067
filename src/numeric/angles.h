#pragma once
#include <cstdint>

namespace geo {

double RadToGrad(double r);  // 200 r / pi
double GradToRad(double g);  // g pi / 200
// One correction only: g - 400 when g >= 400, g + 400 when g < 0.
double NormalizeGrad(double g);
// A difference of two grads values brought into -200..200, by one turn at
// most (200 and -200 stay).
double WrapHalfTurn(double g);
// Bearing of (dx, dy), clockwise from the x (north) axis, in (0, 2 pi].
double Bearing(double dx, double dy);
// sin/cos; an exactly zero cosine gives -9999.0 (the caller, who knows the
// station and the sightings, says "EROARE TANGENTA !" and what it left out).
double SafeTan(double r);
// cos/sin; an exactly zero sine gives -9999.0 ("EROARE COTANGENTA !").
double SafeCot(double r);

// Mean of orientation values (grads) taken on the circle: each value is
// brought within 200 grads of the first one, the plain mean is taken and
// brought into 0..400 by one turn. Values that need no unwrapping give
// exactly sum / count; no values give 0.
class CircularMeanGrad {
 public:
  void Add(double value);
  int32_t Count() const { return count_; }
  double Mean() const;

 private:
  double first_ = 0;
  double sum_ = 0;
  int32_t count_ = 0;
};

}  // namespace geo
