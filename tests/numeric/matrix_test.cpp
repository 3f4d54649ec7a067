#include "numeric/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::FakeConsole;
using test::ProgramEnded;

Matrice Make(int32_t rows, int32_t cols, std::initializer_list<double> values) {
  Matrice m;
  MatrixSetSize(m, rows, cols);
  m.data.assign(values.begin(), values.end());
  return m;
}

bool SameBits(const Matrice& a, const Matrice& b) {
  return a.rows == b.rows && a.cols == b.cols && a.data.size() == b.data.size() &&
         std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

TEST(MatrixSetSize, ResizesToZerosAndRejectsNegativeCounts) {
  Matrice m = Make(2, 2, {1, 2, 3, 4});
  MatrixSetSize(m, 3, 1);
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.cols, 1);
  EXPECT_EQ(m.data, std::vector<double>(3, 0.0));

  for (auto [rows, cols] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{-5, 3}}) {
    try {
      MatrixSetSize(m, rows, cols);
      ADD_FAILURE() << rows << " x " << cols << " accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kRangeCheck);
      EXPECT_STREQ(e.what(), "Range check error");
    }
  }
}

TEST(MatrixOps, TransposeAddNegate) {
  const Matrice a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  Matrice t;
  MatrixTranspose(a, t);
  EXPECT_TRUE(SameBits(t, Make(3, 2, {1, 4, 2, 5, 3, 6})));

  FakeConsole console;
  Matrice sum;
  MatrixAdd(a, Make(2, 3, {0.5, -2, 0, 0, 0, -6}), sum, console);
  EXPECT_TRUE(SameBits(sum, Make(2, 3, {1.5, 0, 3, 4, 5, 0})));

  Matrice m = Make(1, 3, {0.0, 1.5, -2.0});
  MatrixNegate(m);
  EXPECT_TRUE(SameBits(m, Make(1, 3, {-0.0, -1.5, 2.0})));
  EXPECT_TRUE(console.lines.empty());
}

TEST(MatrixMultiply, SmallProductsAndEmptyInnerDimension) {
  FakeConsole console;
  Matrice r;
  MatrixMultiply(Make(2, 2, {1, 2, 3, 4}), Make(2, 1, {5, 6}), r, console);
  EXPECT_TRUE(SameBits(r, Make(2, 1, {17, 39})));

  Matrice a, b;
  MatrixSetSize(a, 2, 0);
  MatrixSetSize(b, 0, 3);
  MatrixMultiply(a, b, r, console);
  EXPECT_TRUE(SameBits(r, Make(2, 3, {0, 0, 0, 0, 0, 0})));

  // The diagonal operand counts as the full square matrix.
  DiagonalMatrix d{{2, -1, 0.5}};
  MatrixMultiply(Make(1, 3, {1, 0, 4}), d, r, console);
  EXPECT_TRUE(SameBits(r, Make(1, 3, {2, 0, 2})));
  MatrixMultiply(d, Make(3, 1, {1, 3, 4}), r, console);
  EXPECT_TRUE(SameBits(r, Make(3, 1, {2, -3, 2})));
  EXPECT_TRUE(console.lines.empty());
}

TEST(MatrixOps, OverflowIsARunError) {
  FakeConsole console;
  Matrice r;
  const Matrice big = Make(1, 2, {1e308, 1e308});
  EXPECT_THROW(MatrixAdd(big, big, r, console), RunError);
  try {
    MatrixMultiply(big, Make(2, 1, {10, -10}), r, console);
    ADD_FAILURE() << "no overflow";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kFloatOverflow);
  }
  int32_t flag = 0;
  EXPECT_THROW(MatrixInverse(Make(2, 2, {1e-10, 0, 1e300, 1}), r, console, flag), RunError);
  EXPECT_EQ(flag, 0);
}

// Each shape mismatch writes its line, then ends the program with status 0.
TEST(MatrixOps, ShapeMismatchEndsTheProgram) {
  const std::string product = "PRODUS MATRICEAL - Matrice incompatibile !";
  const std::string sum = "ADUNARE MATRICE - Matrice incompatibile !";
  const std::string square = "INVERSA MATRICE - Matrice nepatratica (nu pot calcula inversa) !";
  const Matrice m32 = Make(3, 2, {1, 2, 3, 4, 5, 6});
  const Matrice m23 = Make(2, 3, {1, 2, 3, 4, 5, 6});
  const Matrice m22 = Make(2, 2, {1, 2, 3, 4});
  const DiagonalMatrix d3{{1, 2, 3}};
  struct Case {
    const char* name;
    std::string message;
    std::function<void(Console&)> run;
  };
  const std::vector<Case> cases = {
      {"3x2 * 3x2", product,
       [&](Console& c) {
         Matrice r;
         MatrixMultiply(m32, m32, r, c);
       }},
      {"reference 3x2 * 3x2", product,
       [&](Console& c) {
         Matrice r;
         reference::MatrixMultiply(m32, m32, r, c);
       }},
      {"3x2 * diag 3", product,
       [&](Console& c) {
         Matrice r;
         MatrixMultiply(m32, d3, r, c);
       }},
      {"diag 3 * 2x3", product,
       [&](Console& c) {
         Matrice r;
         MatrixMultiply(d3, m23, r, c);
       }},
      {"2x2 + 2x3", sum,
       [&](Console& c) {
         Matrice r;
         MatrixAdd(m22, m23, r, c);
       }},
      {"2x2 + 3x2", sum,
       [&](Console& c) {
         Matrice r;
         MatrixAdd(m22, m32, r, c);
       }},
      {"inverse 2x3", square,
       [&](Console& c) {
         Matrice r;
         int32_t f = 0;
         MatrixInverse(m23, r, c, f);
       }},
      {"reference inverse 3x2", square,
       [&](Console& c) {
         Matrice r;
         int32_t f = 0;
         reference::MatrixInverse(m32, r, c, f);
       }},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    try {
      c.run(console);
      ADD_FAILURE() << c.name << ": the program went on";
    } catch (const ProgramEnded& e) {
      EXPECT_EQ(e.code, 0) << c.name;
    }
    EXPECT_EQ(console.lines, std::vector<std::string>{c.message}) << c.name;
  }
}

TEST(MatrixShrinkExtend, LeadingBlockAndZeroBorder) {
  Matrice a;
  MatrixSetSize(a, 5, 5);
  for (int32_t i = 0; i < 25; ++i) a.data[i] = i + 1;
  Matrice s;
  MatrixShrink(a, s, 3, 3);
  EXPECT_TRUE(SameBits(s, Make(2, 2, {1, 2, 6, 7})));

  Matrice e;
  MatrixExtend(s, e, 3, 3);
  Matrice expected;
  MatrixSetSize(expected, 5, 5);
  expected(0, 0) = 1;
  expected(0, 1) = 2;
  expected(1, 0) = 6;
  expected(1, 1) = 7;
  EXPECT_TRUE(SameBits(e, expected));

  const Matrice signs = Make(2, 3, {-0.0, 1e-300, -7, 0.0, 3, -0.0});
  MatrixExtend(signs, e, 0, 0);
  EXPECT_TRUE(SameBits(e, signs));
  MatrixShrink(signs, e, 0, 2);
  EXPECT_TRUE(SameBits(e, Make(2, 1, {-0.0, 0.0})));

  try {
    MatrixShrink(s, e, 3, 0);
    ADD_FAILURE() << "dropped more rows than there are";
  } catch (const RunError& err) {
    EXPECT_EQ(err.code(), kRangeCheck);
  }
  EXPECT_THROW(MatrixExtend(s, e, 0, -3), RunError);
}

// The pivot rules, on both the fast inverse and the plain loops.
TEST(MatrixInverse, PivotCases) {
  const std::string singular = "INVERSA MATRICE - Pivot zero ! Matrice singulara !";
  struct Case {
    const char* name;
    Matrice a;
    bool isSingular;
    Matrice expected;  // the inverse, or the state left when singular
  };
  const double big = 1.0 / 1e-10;
  const std::vector<Case> cases = {
      {"zero pivot, row exchange", Make(2, 2, {0, 1, 1, 0}), false, Make(2, 2, {0, 1, 1, 0})},
      // Row 1 is taken, not the larger row 2: the state left at column 2 shows it.
      {"first row over the threshold, not the largest", Make(3, 3, {0, 1, 1, 1, 0, 0, 2, 0, 0}), true,
       Make(3, 3, {0, 1, 0, 1, 0, 0, 0, -2, 1})},
      {"pivot of exactly 1e-10 is taken", Make(2, 2, {1e-10, 0, 0, 1}), false, Make(2, 2, {big, 0, 0, 1})},
      {"candidate of exactly 1e-10 is not", Make(2, 2, {0, 1, 1e-10, 1}), true, Make(2, 2, {1, 0, 0, 1})},
      {"column at most 1e-10 under a small pivot", Make(2, 2, {5e-11, 1, -1e-10, 1}), true, Make(2, 2, {1, 0, 0, 1})},
      {"dependent rows", Make(2, 2, {1, 2, 2, 4}), true, Make(2, 2, {1, 0, -2, 1})},
      {"diagonal", Make(2, 2, {2, 0, 0, -4}), false, Make(2, 2, {0.5, 0, -0.0, -0.25})},
  };
  for (const Case& c : cases) {
    for (bool fast : {true, false}) {
      FakeConsole console;
      int32_t flag = 0;
      Matrice r;
      if (fast) {
        MatrixInverse(c.a, r, console, flag);
      } else {
        reference::MatrixInverse(c.a, r, console, flag);
      }
      const std::string name = std::string(c.name) + (fast ? "" : " (plain loops)");
      EXPECT_EQ(flag, c.isSingular ? 1 : 0) << name;
      EXPECT_EQ(console.lines, c.isSingular ? std::vector<std::string>{singular} : std::vector<std::string>{}) << name;
      EXPECT_TRUE(SameBits(r, c.expected)) << name;
    }
  }
}

TEST(MatrixInverse, FlagStaysSetAndEmptyMatrixIsSilent) {
  FakeConsole console;
  int32_t flag = 0;
  Matrice r;
  MatrixInverse(Make(2, 2, {1, 2, 2, 4}), r, console, flag);
  EXPECT_EQ(flag, 1);
  MatrixInverse(Make(1, 1, {4}), r, console, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(SameBits(r, Make(1, 1, {0.25})));

  Matrice empty;
  flag = 0;
  MatrixInverse(empty, r, console, flag);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(r.cols, 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(console.lines.size(), 1u);
}

}  // namespace
}  // namespace geo
