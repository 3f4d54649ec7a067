/*
 * Unit tests of the dense matrix operations on small hand-checked matrices: sizing, transpose,
 * sum, negation, products including a diagonal operand, shrinking and bordering, and the inverse's
 * pivot rules on both the fast inverse and the plain loops. Errors are checked by their RunError
 * code and message, overflows as kFloatOverflow and shape mismatches as codes that end the
 * program. Make builds a matrix from a row-major list and SameBits compares shape and bytes, so
 * the sign of every zero is part of each expectation.
 */
#include "numeric/matrix.h"
#include "numeric/matrix_reference.h"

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


// The list replaces the zeros in row-major order; its length is not checked against rows * cols.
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
  // Resizing discards the old contents: 2 x 2 to 3 x 1 gives three +0.0, not the first elements.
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

  Matrice sum;
  MatrixAdd(a, Make(2, 3, {0.5, -2, 0, 0, 0, -6}), sum);
  EXPECT_TRUE(SameBits(sum, Make(2, 3, {1.5, 0, 3, 4, 5, 0})));

  Matrice m = Make(1, 3, {0.0, 1.5, -2.0});
  MatrixNegate(m);
  // Negation flips the sign bit, so +0.0 becomes -0.0 rather than staying +0.0 as 0.0 - x would.
  EXPECT_TRUE(SameBits(m, Make(1, 3, {-0.0, -1.5, 2.0})));
}

TEST(MatrixMultiply, SmallProductsAndEmptyInnerDimension) {
  Matrice r;
  MatrixMultiply(Make(2, 2, {1, 2, 3, 4}), Make(2, 1, {5, 6}), r);
  EXPECT_TRUE(SameBits(r, Make(2, 1, {17, 39})));

  Matrice a, b;
  MatrixSetSize(a, 2, 0);
  MatrixSetSize(b, 0, 3);
  // A 2 x 0 times 0 x 3 product is a 2 x 3 of +0.0, each an empty sum.
  MatrixMultiply(a, b, r);
  EXPECT_TRUE(SameBits(r, Make(2, 3, {0, 0, 0, 0, 0, 0})));

  // The diagonal operand counts as the full square matrix.
  DiagonalMatrix d{{2, -1, 0.5}};
  // Element by element, 0 * -1 would be -0.0; the full product's sum of +0.0 terms gives the +0.0
  // expected here.
  MatrixMultiply(Make(1, 3, {1, 0, 4}), d, r);
  EXPECT_TRUE(SameBits(r, Make(1, 3, {2, 0, 2})));
  MatrixMultiply(d, Make(3, 1, {1, 3, 4}), r);
  EXPECT_TRUE(SameBits(r, Make(3, 1, {2, -3, 2})));
}

TEST(MatrixOps, OverflowIsARunError) {
  Matrice r;
  const Matrice big = Make(1, 2, {1e308, 1e308});
  EXPECT_THROW(MatrixAdd(big, big, r), RunError);
  try {
    // 1e308 * 10 is already infinite, and adding 1e308 * -10 gives NaN; either way the sum is not
    // finite.
    MatrixMultiply(big, Make(2, 1, {10, -10}), r);
    ADD_FAILURE() << "no overflow";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kFloatOverflow);
  }
  // The pivot 1e-10 is accepted, and eliminating row 1 needs the factor 1e300 / 1e-10, beyond the
  // double range.
  EXPECT_THROW(MatrixInverse(Make(2, 2, {1e-10, 0, 1e300, 1}), r), RunError);
}

// Each shape mismatch is a programming error: an error with its own line that
// ends the program.
TEST(MatrixOps, ShapeMismatchEndsTheProgram) {
  const Matrice m32 = Make(3, 2, {1, 2, 3, 4, 5, 6});
  const Matrice m23 = Make(2, 3, {1, 2, 3, 4, 5, 6});
  const Matrice m22 = Make(2, 2, {1, 2, 3, 4});
  const DiagonalMatrix d3{{1, 2, 3}};
  struct Case {
    const char* name;
    int code;
    std::string message;
    std::function<void(Matrice&)> run;
  };
  const std::string product = "PRODUS MATRICEAL - Matrice incompatibile !";
  const std::string sum = "ADUNARE MATRICE - Matrice incompatibile !";
  const std::string square = "INVERSA MATRICE - Matrice nepatratica (nu pot calcula inversa) !";
  // In the MatrixMultiplyExtended case m23 gains one zero row and becomes 3 x 3, which the two
  // columns of m32 cannot meet.
  const std::vector<Case> cases = {
      {"3x2 * 3x2", kProductMismatch, product, [&](Matrice& r) { MatrixMultiply(m32, m32, r); }},
      {"reference 3x2 * 3x2", kProductMismatch, product, [&](Matrice& r) { reference::MatrixMultiply(m32, m32, r); }},
      {"3x2 * (2x3 + 1 row)", kProductMismatch, product, [&](Matrice& r) { MatrixMultiplyExtended(m32, m23, 1, 0, r); }},
      {"3x2 * diag 3", kProductMismatch, product, [&](Matrice& r) { MatrixMultiply(m32, d3, r); }},
      {"diag 3 * 2x3", kProductMismatch, product, [&](Matrice& r) { MatrixMultiply(d3, m23, r); }},
      {"2x2 + 2x3", kSumMismatch, sum, [&](Matrice& r) { MatrixAdd(m22, m23, r); }},
      {"2x2 + 3x2", kSumMismatch, sum, [&](Matrice& r) { MatrixAdd(m22, m32, r); }},
      {"inverse 2x3", kNotSquare, square, [&](Matrice& r) { MatrixInverse(m23, r); }},
      {"reference inverse 3x2", kNotSquare, square, [&](Matrice& r) { reference::MatrixInverse(m32, r); }},
  };
  for (const Case& c : cases) {
    Matrice r;
    try {
      c.run(r);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), c.code) << c.name;
      EXPECT_EQ(e.what(), c.message) << c.name;
      EXPECT_TRUE(EndsProgram(e.code())) << c.name;
    }
  }
}

TEST(MatrixShrinkExtend, LeadingBlockAndZeroBorder) {
  Matrice a;
  MatrixSetSize(a, 5, 5);
  for (int32_t i = 0; i < 25; ++i) a.data[i] = i + 1;
  Matrice s;
  // a holds 1 to 25 row by row; dropping 3 rows and 3 columns keeps the leading 2 x 2, {1, 2, 6,
  // 7}.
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
  // Extending by nothing and shrinking by columns only must keep each element's bits, -0.0 and
  // 1e-300 included.
  MatrixExtend(signs, e, 0, 0);
  EXPECT_TRUE(SameBits(e, signs));
  MatrixShrink(signs, e, 0, 2);
  EXPECT_TRUE(SameBits(e, Make(2, 1, {-0.0, 0.0})));

  try {
    // s is 2 x 2, so dropping 3 rows is out of range.
    MatrixShrink(s, e, 3, 0);
    ADD_FAILURE() << "dropped more rows than there are";
  } catch (const RunError& err) {
    EXPECT_EQ(err.code(), kRangeCheck);
  }
  EXPECT_THROW(MatrixExtend(s, e, 0, -3), RunError);
}

// The pivot rules, on both the fast inverse and the plain loops.
TEST(MatrixInverse, PivotCases) {
  struct Case {
    const char* name;
    Matrice a;
    bool isSingular;
    Matrice expected;  // the inverse, or the state left when singular
  };
  const double big = 1.0 / 1e-10;
  // Traces: in the diagonal case the final division gives r(1, 0) = 0 / -4 = -0.0. In the
  // dependent rows case column 0 leaves row 1 as w = [0, 0], r = [-2, 1], and column 1 then finds
  // no pivot. A candidate of exactly 1e-10 fails at column 0 before any step, leaving r the
  // identity.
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
      Matrice r;
      const bool inverted = fast ? MatrixInverse(c.a, r) : reference::MatrixInverse(c.a, r);
      const std::string name = std::string(c.name) + (fast ? "" : " (plain loops)");
      EXPECT_EQ(inverted, !c.isSingular) << name;
      EXPECT_TRUE(SameBits(r, c.expected)) << name;
    }
  }
}

TEST(MatrixInverse, FailedColumnAndEmptyMatrix) {
  Matrice r;
  int32_t column = -1;
  // Column 1 leaves w(2, 2) = 4 - 2 * 2 = 0 with no row below it, so column 2 is reported.
  EXPECT_FALSE(MatrixInverse(Make(3, 3, {1, 0, 0, 0, 1, 2, 0, 2, 4}), r, &column));
  EXPECT_EQ(column, 2);

  Matrice empty;
  // A 0 x 0 matrix has no column to fail and inverts to a 0 x 0 result.
  EXPECT_TRUE(MatrixInverse(empty, r));
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(r.cols, 0);
}

}  // namespace
}  // namespace geo
