#pragma once
// Quantiles of the distributions the statistical tests use, from Boost.Math.

namespace geo {

// The p-quantile of the standard normal distribution.
double NormalQuantile(double p);
// The p-quantile of the chi-squared distribution with f degrees of freedom.
double ChiSquaredQuantile(double f, double p);
// The critical value of Pope's tau test for a redundancy of f at the level
// alpha (two-sided): tau = t sqrt(f) / sqrt(f - 1 + t^2), t the 1 - alpha/2
// quantile of Student's t with f - 1 degrees of freedom. f must exceed 1.
double TauCritical(double f, double alpha);

}  // namespace geo
