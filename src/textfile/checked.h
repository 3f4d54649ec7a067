#pragma once
#include <cstdint>

namespace geo {

// Arithmetic that can fail goes through these: a failure throws RunError
// ("Division by zero", "Invalid floating point operation", "Floating point
// overflow"), so no infinity or NaN ever reaches a result. An underflow is
// no failure.

// a / b; b == 0 is a division by zero (0 / 0 an invalid operation).
double CheckedDiv(double a, double b);
// sqrt(x); x < 0 is an invalid operation.
double CheckedSqrt(double x);
// x itself when finite; NaN is an invalid operation, an infinity an overflow.
double Checked(double x);
// Conversion to a 32-bit integer, cut toward zero / rounded half to even;
// a value out of range is an invalid operation.
int32_t CheckedTrunc(double x);
int32_t CheckedRound(double x);

}  // namespace geo
