#include "adjustment/iteration.h"

#include <gtest/gtest.h>

#include <vector>

namespace geo {
namespace {

TEST(LargestCorrection, LargestMagnitudeWithItsSign) {
  struct Case {
    std::vector<double> corrections;
    double expected;
  };
  for (const Case& c : {Case{{-0.5, 0.01}, -0.5}, Case{{0.01, -0.5, 0.3}, -0.5}, Case{{-0.2, -0.3}, -0.3},
                        Case{{0.2, -0.2}, 0.2}, Case{{0, 0.002, -0.001}, 0.002}, Case{{0.0}, 0.0},
                        Case{{}, -100000}}) {
    LargestCorrection largest;
    for (double v : c.corrections) largest.Add(v);
    EXPECT_EQ(largest.Value(), c.expected) << c.corrections.size();
  }
}

TEST(EquationLine, ShowsTheCoefficientsThatAreNotZero) {
  EXPECT_EQ(EquationLine("B2", 4, 0.01, {{" a(", 0, -1.0}, {" b(", 1, 1.0}}),
            "-cu B2: pij=4.0000000 lij=0.0100000 a(0)=-1.0000000 b(1)=1.0000000");
  EXPECT_EQ(EquationLine("P", 561438.51471, -0.0000123, {{" a(", 3, 0.0}, {" b(", 4, -0.0}, {" a(", 0, 2.5}}),
            "-cu P: pij=561438.5147100 lij=-0.0000123 a(0)=2.5000000");
}

}  // namespace
}  // namespace geo
