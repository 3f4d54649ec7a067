/*
 * Checks the angle helpers: conversion between radians and grads (400 to the turn), single-step
 * normalisation and half-turn wrapping, the quadrant-resolved bearing of a difference vector,
 * guarded tangent and cotangent, and the running circular mean in grads. Most checks compare
 * exactly, so they pin down each helper's rounding as well as its value. The mean tests fix when
 * values are unwrapped, that results stay in [0, 400), and that away from the wrap the mean is the
 * plain sum over the count.
 */
#include "numeric/angles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/test_support.h"

namespace geo {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Angles, ConversionsAndNormalisation) {
  EXPECT_EQ(RadToGrad(kPi), 200.0);
  EXPECT_EQ(GradToRad(100.0), kPi / 2);
  EXPECT_EQ(GradToRad(200.0), kPi);
  struct Case {
    double in, out;
  };
  // One correction only.
  for (const Case& c : {Case{400, 0}, Case{0, 0}, Case{-0.5, 399.5}, Case{450, 50}, Case{-30, 370}, Case{850, 450},
                        Case{-430, -30}, Case{399.75, 399.75}}) {
    // NormalizeGrad adds or subtracts 400 just once, so 850 gives 450 and -430 gives -30, both
    // outside [0, 400).
    EXPECT_EQ(NormalizeGrad(c.in), c.out) << c.in;
  }
}

TEST(Angles, BearingQuadrantsAndAxes) {
  struct Case {
    double dx, dy, expected;
  };
  // Bearing returns values in (0, 2π]: due east (dy 0 or -0.0) gives 2π rather than 0, and the
  // zero vector lands on 1.5π, like straight down.
  const Case cases[] = {
      {1, 1, kPi / 4},
      {-1, 1, -kPi / 4 + kPi},
      {-1, -1, kPi / 4 + kPi},
      {1, -1, -kPi / 4 + 2 * kPi},
      {5, 0, 2 * kPi},
      {5, -0.0, 2 * kPi},
      {-5, 0, kPi},
      {0, 5, kPi / 2},
      {0, -5, 1.5 * kPi},
      {0, 0, 1.5 * kPi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bearing(c.dx, c.dy), c.expected) << c.dx << ", " << c.dy;
  }
  // The same in grads, as the reports use them.
  EXPECT_NEAR(RadToGrad(Bearing(1, 1)), 50, 1e-12);
  EXPECT_NEAR(RadToGrad(Bearing(-1, 1)), 150, 1e-12);
  EXPECT_NEAR(RadToGrad(Bearing(-1, -1)), 250, 1e-12);
  EXPECT_NEAR(RadToGrad(Bearing(1, -1)), 350, 1e-12);
  // The east bearing is exactly 400 grads; only NormalizeGrad brings it to 0.
  EXPECT_EQ(RadToGrad(Bearing(5, 0)), 400.0);
  EXPECT_EQ(NormalizeGrad(RadToGrad(Bearing(5, 0))), 0.0);
}

TEST(Angles, GuardedTangentAndCotangent) {
  EXPECT_EQ(SafeTan(0.0), 0.0);
  EXPECT_EQ(SafeTan(kPi / 4), std::sin(kPi / 4) / std::cos(kPi / 4));
  // cos(pi/2) is about 6e-17, not zero: no guard.
  EXPECT_GT(SafeTan(kPi / 2), 1e15);
  EXPECT_EQ(SafeCot(kPi / 4), std::cos(kPi / 4) / std::sin(kPi / 4));
  // At zero the sine vanishes and SafeCot gives -9999 instead of an infinity.
  EXPECT_EQ(SafeCot(0.0), -9999.0);
}

TEST(Angles, WrapHalfTurnOneTurnAtMost) {
  struct Case {
    double in, out;
  };
  // At most one turn is removed: 200.5 becomes -199.5, but 650 only becomes 250, still past a half
  // turn; ±200 are kept as they are.
  for (const Case& c :
       {Case{200, 200}, Case{-200, -200}, Case{200.5, -199.5}, Case{-200.5, 199.5}, Case{399.9999, -0.0001},
        Case{-399.9999, 0.0001}, Case{0, 0}, Case{650, 250}, Case{12.25, 12.25}}) {
    EXPECT_NEAR(WrapHalfTurn(c.in), c.out, 1e-12) << c.in;
  }
}

TEST(CircularMeanGrad, ATinyNegativeMeanIsZeroNotAFullTurn) {
  CircularMeanGrad m;
  m.Add(1e-14);
  m.Add(std::nextafter(400.0, 0.0));  // unwrapped to about -5.7e-14
  EXPECT_EQ(m.Count(), 2);
  // The unwrapped mean is a tiny negative number; Mean reports 0 instead of a value just under
  // 400.
  EXPECT_EQ(m.Mean(), 0.0);
  CircularMeanGrad one;
  one.Add(-1e-15);
  EXPECT_EQ(one.Mean(), 0.0);
}

TEST(CircularMeanGrad, AveragesOnTheCircle) {
  struct Case {
    std::vector<double> values;
    double mean;
  };
  const std::vector<Case> cases = {
      {{399.9, 0.1}, 0.0},  {{0.1, 399.9}, 0.0},     {{399.0, 1.0, 3.0}, 1.0}, {{1.0, 399.0, 397.0}, 399.0},
      {{10.0, 20.0}, 15.0}, {{100.0, 300.0}, 200.0},  // exactly half a turn apart: no unwrapping
      {{250.0}, 250.0},
  };
  for (const auto& c : cases) {
    CircularMeanGrad m;
    for (double v : c.values) m.Add(v);
    const double got = m.Mean();
    EXPECT_GE(got, 0.0);
    EXPECT_LT(got, 400.0);
    // Distance on the circle.
    const double diff = std::fabs(std::remainder(got - c.mean, 400.0));
    EXPECT_LT(diff, 1e-9) << c.values.front() << " -> " << got;
  }
}

TEST(CircularMeanGrad, ValuesAwayFromTheWrapGiveThePlainMeanBitForBit) {
  std::mt19937_64 rng(7);
  for (int t = 0; t < 2000; ++t) {
    const double centre = std::uniform_real_distribution<double>(5.0, 395.0)(rng);
    const int n = 1 + int(rng() % 9);
    CircularMeanGrad m;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      // Values stay within 9.8 of each other and, once clamped, never cross the wrap, so nothing
      // is unwrapped and the exact check needs the same left-to-right sum.
      double v = centre + std::uniform_real_distribution<double>(-4.9, 4.9)(rng);
      v = std::min(std::max(v, 0.0), 399.999);
      m.Add(v);
      sum = sum + v;
    }
    ASSERT_EQ(m.Mean(), sum / n);
  }
}

TEST(CircularMeanGrad, NoValuesGiveZeroAndTheMeanStaysBelow400) {
  struct Case {
    std::vector<double> values;
    double mean;
  };
  // 300.5 lies over half a turn above 100 and counts as -99.5, giving 0.25; 299.5 does not, giving
  // 199.75.
  const std::vector<Case> cases = {
      {{}, 0},
      {{10, 20}, 15},
      {{399.9, 0.1}, 0},
      {{0.1, 399.9}, 0},
      {{399.8, 0.1, 0.2}, 0.1 / 3},
      {{150, 350}, 250},
      {{0.3, 399.9}, 0.1},
      {{100, 300.5}, 0.25},
      {{100, 299.5}, 199.75},
  };
  for (const Case& c : cases) {
    CircularMeanGrad mean;
    for (double v : c.values) mean.Add(v);
    const double got = mean.Mean();
    EXPECT_NEAR(got, c.mean, 1e-9) << ::testing::PrintToString(c.values);
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 400);
  }
}

}  // namespace
}  // namespace geo
