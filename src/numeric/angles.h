#pragma once
#include "textfile/console.h"

namespace geo {

double RadToGrad(double r);  // 200 r / pi
double GradToRad(double g);  // g pi / 200
// One correction only: g - 400 when g >= 400, g + 400 when g < 0.
double NormalizeGrad(double g);
// Bearing of (dx, dy), clockwise from the x (north) axis, in (0, 2 pi].
double Bearing(double dx, double dy);
// sin/cos; an exactly zero cosine writes "EROARE TANGENTA !", waits for a
// line and gives -9999.0.
double SafeTan(double r, Console& console);
// cos/sin; an exactly zero sine writes "EROARE COTANGENTA !", waits for a
// line and gives -9999.0.
double SafeCot(double r, Console& console);

}  // namespace geo
