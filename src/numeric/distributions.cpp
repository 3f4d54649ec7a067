/*
 * Wraps Boost.Math quantiles. TauCritical rescales the two-sided Student's t quantile with f - 1
 * degrees of freedom into Pope's tau bound.
 */
#include "numeric/distributions.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>

namespace geo {

double NormalQuantile(double p) { return boost::math::quantile(boost::math::normal_distribution<double>(), p); }

double ChiSquaredQuantile(double f, double p) {
  return boost::math::quantile(boost::math::chi_squared_distribution<double>(f), p);
}

double TauCritical(double f, double alpha) {
  const double t = boost::math::quantile(boost::math::students_t_distribution<double>(f - 1), 1 - alpha / 2);
  // At f = 2, tau = t sqrt 2 / sqrt(1 + t^2), which stays below sqrt 2 for any t.
  return t * std::sqrt(f) / std::sqrt(f - 1 + t * t);
}

}  // namespace geo
