/*
 * Routes division, square root and conversions to a 32-bit integer through checks, so a NaN, an
 * infinity or an out-of-range integer throws RunError.
 */
#include "textfile/checked.h"

#include <cmath>

#include "textfile/errors.h"

namespace geo {

double Checked(double x) {
  if (std::isnan(x)) throw RunError(kInvalidFloatOp);
  if (std::isinf(x)) throw RunError(kFloatOverflow);
  return x;
}

double CheckedDiv(double a, double b) {
  // A zero divisor with a zero or NaN dividend is an invalid operation, and any other is a
  // division by zero.
  if (b == 0) throw RunError(a == 0 || std::isnan(a) ? kInvalidFloatOp : kDivisionByZero);
  return Checked(a / b);
}

double CheckedSqrt(double x) {
  if (x < 0 || std::isnan(x)) throw RunError(kInvalidFloatOp);
  return Checked(std::sqrt(x));
}

namespace {

// -2^31 <= t <= 2^31 - 1 for an integral t.
int32_t ToInt32(double t) {
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) throw RunError(kInvalidFloatOp);
  return static_cast<int32_t>(t);
}

}  // namespace

int32_t CheckedTrunc(double x) {
  if (std::isnan(x)) throw RunError(kInvalidFloatOp);
  return ToInt32(std::trunc(x));
}

int32_t CheckedRound(double x) {
  if (std::isnan(x)) throw RunError(kInvalidFloatOp);
  double t = std::trunc(x);
  double rest = std::fabs(x - t);  // exact
  // Rounds half to even: 2.5 keeps t = 2, 3.5 has an odd t = 3 and becomes 4, and -3.5 steps down
  // to -4.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(t, 2.0) != 0)) t += x < 0 ? -1.0 : 1.0;
  return ToInt32(t);
}

}  // namespace geo
