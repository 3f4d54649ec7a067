#pragma once
// Trigonometric levelling: a slope distance s (m) at a zenith angle z (grads,
// 100 horizontal) has the horizontal component s sin z and the height
// difference s cos z.
namespace geo {

double HorizontalFromSlope(double slope, double zenith);
double HeightDifference(double slope, double zenith);

// The height of a sighted point (m): station height + instrument height +
// height difference - target height.
double TrigonometricHeight(double stationZ, double instrumentHeight, double heightDifference, double targetHeight);

// The misclosure of a measured height difference dh between station i and
// point j (m): (z_j + target height) - (z_i + instrument height) - dh.
double HeightMisclosure(double stationZ, double instrumentHeight, double pointZ, double targetHeight,
                        double heightDifference);

}  // namespace geo
