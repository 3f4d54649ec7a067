#include "numeric/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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
    EXPECT_EQ(NormalizeGrad(c.in), c.out) << c.in;
  }
}

TEST(Angles, BearingQuadrantsAndAxes) {
  struct Case {
    double dx, dy, expected;
  };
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
  EXPECT_EQ(RadToGrad(Bearing(5, 0)), 400.0);
  EXPECT_EQ(NormalizeGrad(RadToGrad(Bearing(5, 0))), 0.0);
}

TEST(Angles, GuardedTangentAndCotangent) {
  test::FakeConsole console;
  EXPECT_EQ(SafeTan(0.0, console), 0.0);
  EXPECT_EQ(SafeTan(kPi / 4, console), std::sin(kPi / 4) / std::cos(kPi / 4));
  // cos(pi/2) is about 6e-17, not zero: no guard.
  EXPECT_GT(SafeTan(kPi / 2, console), 1e15);
  EXPECT_EQ(SafeCot(kPi / 4, console), std::cos(kPi / 4) / std::sin(kPi / 4));
  EXPECT_TRUE(console.lines.empty());
  EXPECT_EQ(console.waits, 0);

  EXPECT_EQ(SafeCot(0.0, console), -9999.0);
  EXPECT_EQ(console.lines, std::vector<std::string>{"EROARE COTANGENTA !"});
  EXPECT_EQ(console.waits, 1);
}

}  // namespace
}  // namespace geo
