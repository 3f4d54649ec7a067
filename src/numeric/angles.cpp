/*
 * Converts between radians and grads and keeps grads values within one turn, each correction
 * shifting by 400 at most. Bearing adds quadrant offsets to atan(dy/dx), and CircularMeanGrad
 * unwraps each value against the first before averaging.
 */
#include "numeric/angles.h"

#include <cmath>
#include <numbers>

#include "textfile/checked.h"

namespace geo {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kFailure = -9999.0;
}  // namespace

double RadToGrad(double r) { return Checked(200.0 * r / kPi); }

double GradToRad(double g) { return Checked(g * kPi / 200.0); }

double NormalizeGrad(double g) {
  if (g >= 400.0) return g - 400.0;
  if (g < 0.0) return g + 400.0;
  return g;
}

double WrapHalfTurn(double g) {
  if (g > 200.0) return g - 400.0;
  if (g < -200.0) return g + 400.0;
  return g;
}

// Along the positive x axis the result is 2 pi, not 0.
double Bearing(double dx, double dy) {
  // A purely vertical offset: dy > 0 gives pi/2, and dy <= 0, including the point (0, 0), gives 3
  // pi/2.
  if (dx == 0.0) return dy > 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
  const double t = std::atan(CheckedDiv(dy, dx));
  if (dx < 0.0) return t + kPi;
  if (dy > 0.0) return t;
  // Here dx > 0 and dy <= 0, so dy = 0 gives atan 0 + 2 pi = 2 pi.
  return t + 2.0 * kPi;
}

double SafeTan(double r) {
  const double cs = std::cos(r);
  if (cs != 0.0) return CheckedDiv(std::sin(r), cs);
  return kFailure;
}

double SafeCot(double r) {
  const double sn = std::sin(r);
  if (sn != 0.0) return CheckedDiv(std::cos(r), sn);
  return kFailure;
}

void CircularMeanGrad::Add(double value) {
  if (count_ == 0) {
    first_ = value;
  } else if (value - first_ > 200.0) {
    // For example, first 5 and value 395 becomes -5, so the mean of the two is 0.
    value -= 400.0;
  } else if (value - first_ < -200.0) {
    value += 400.0;
  }
  sum_ += value;
  ++count_;
}

double CircularMeanGrad::Mean() const {
  if (count_ == 0) return 0.0;
  double m = CheckedDiv(sum_, double(count_));
  if (m < 0.0) {
    m += 400.0;
    if (m >= 400.0) m = 0.0;  // a tiny negative mean rounds up to a full turn
  } else if (m >= 400.0) {
    m -= 400.0;
  }
  return m;
}

}  // namespace geo
