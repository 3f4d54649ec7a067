// The fast products and inverse against the plain loops, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "numeric/matrix.h"
#include "numeric/matrix_reference.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {


// Equal shape and equal bytes, so +0.0 and -0.0 count as different; with empty data the memcmp is
// skipped, since data() may then be a null pointer, which memcmp must not receive even for zero
// bytes.
bool SameBits(const Matrice& a, const Matrice& b) {
  return a.rows == b.rows && a.cols == b.cols && a.data.size() == b.data.size() &&
         (a.data.empty() || std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0);
}

// density: share of non-zero elements; some zeros are -0.0, some values tiny.
Matrice RandomSparse(std::mt19937_64& rng, int32_t rows, int32_t cols, double density) {
  // Each element draws p: below density it gets a value in [-10, 10), of which one in twenty is
  // scaled by 1e-160 so that a product of two such values underflows; the next tenth of the
  // remaining share becomes -0.0; the rest keeps the +0.0 MatrixSetSize leaves. With density 0.4:
  // 40% values, 6% -0.0, 54% +0.0.
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Matrice m;
  MatrixSetSize(m, rows, cols);
  for (double& x : m.data) {
    const double p = u(rng);
    if (p < density) {
      x = (u(rng) - 0.5) * 20.0;
      if (u(rng) < 0.05) x *= 1e-160;  // products underflow
    } else if (p < density + (1 - density) * 0.1) {
      x = -0.0;
    }
  }
  return m;
}

// x == 0.0 holds for both zeros; signbit then keeps only -0.0.
int CountNegativeZeros(const Matrice& m) {
  int count = 0;
  for (double x : m.data) count += x == 0.0 && std::signbit(x);
  return count;
}

// A fixed seed makes every run draw the same matrices, so a failure can be reproduced.
TEST(FastMultiply, MatchesPlainLoopsBitForBit) {
  std::mt19937_64 rng(20261217);
  struct Shape {
    int32_t m, k, n;
    double density;
  };
  // The larger shapes run on two threads.
  for (const Shape& s :
       {Shape{1, 1, 1, 0.5}, Shape{7, 5, 9, 0.4}, Shape{30, 60, 20, 0.1}, Shape{40, 40, 40, 0.9},
        Shape{300, 400, 250, 0.05}, Shape{250, 300, 300, 0.6}, Shape{131, 517, 203, 0.95}, Shape{64, 256, 8, 1.0}}) {
    for (int round = 0; round < 3; ++round) {
      Matrice a = RandomSparse(rng, s.m, s.k, s.density);
      Matrice b = RandomSparse(rng, s.k, s.n, s.density);
      // Rounds 1 and 2 negate one operand, which turns each of its +0.0 into -0.0 and changes
      // which products, and so which sums, are negative zeros.
      if (round == 1) MatrixNegate(a);
      if (round == 2) MatrixNegate(b);
      Matrice fast, plain;
      MatrixMultiply(a, b, fast);
      reference::MatrixMultiply(a, b, plain);
      EXPECT_TRUE(SameBits(fast, plain)) << s.m << "x" << s.k << "x" << s.n << " round " << round;
    }
  }
}

// The sparse form of m: every non-zero and -0.0, and about half of the +0.0
// elements stored.
SparseRows ToSparse(std::mt19937_64& rng, const Matrice& m) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  SparseRows s;
  s.rows = m.rows;
  s.cols = m.cols;
  for (int32_t i = 0; i < m.rows; ++i) {
    for (int32_t j = 0; j < m.cols; ++j) {
      // Every non-zero and every -0.0 is stored, and a +0.0 only on a coin toss, so the sparse
      // operands carry some explicit +0.0 entries and leave others out, and both must give the
      // dense result.
      if (m(i, j) != 0.0 || std::signbit(m(i, j)) || u(rng) < 0.5) {
        s.index.push_back(j);
        s.value.push_back(m(i, j));
      }
    }
    // start receives the running entry count once each row is done.
    s.start.push_back(s.index.size());
  }
  return s;
}

Matrice Dense(const SparseRows& s) {
  Matrice m;
  reference::MatrixFromSparse(s, m);
  return m;
}

TEST(SparseOperands, MatchDenseProductsBitForBit) {
  std::mt19937_64 rng(99);
  struct Shape {
    int32_t m, k, n;
    double density;
  };
  for (const Shape& s : {Shape{1, 1, 1, 1.0}, Shape{9, 4, 7, 0.3}, Shape{300, 120, 90, 0.04}, Shape{60, 80, 50, 0.7}}) {
    const Matrice a = RandomSparse(rng, s.m, s.k, s.density);
    const Matrice b = RandomSparse(rng, s.k, s.n, s.density);
    const SparseRows sa = ToSparse(rng, a);
    const SparseRows sb = ToSparse(rng, b);
    // The comparisons below go through Dense, so the sparse form must first give back a bit for
    // bit.
    ASSERT_TRUE(SameBits(Dense(sa), a));
    Matrice fast, plain;

    SparseRows st;
    MatrixTranspose(sa, st);
    MatrixTranspose(a, plain);
    EXPECT_TRUE(SameBits(Dense(st), plain)) << "transpose " << s.m;

    // The diagonal and the full square matrix hold the same elements, -0.0 at every seventh index
    // and alternating signs elsewhere, so the plain product with full is the expected a * P.
    DiagonalMatrix d;
    Matrice full;
    MatrixSetSize(full, s.k, s.k);
    for (int32_t i = 0; i < s.k; ++i) {
      d.diag.push_back(i % 7 == 0 ? -0.0 : (i % 2 ? -1.0 : 1.0) * (i + 0.25));
      full(i, i) = d.diag.back();
    }
    SparseRows sp;
    MatrixMultiply(sa, d, sp);
    reference::MatrixMultiply(a, full, plain);
    EXPECT_TRUE(SameBits(Dense(sp), plain)) << "a * P " << s.m;

    // The sparse*sparse and then the sparse*dense product are both held to the one plain a * b.
    MatrixMultiply(sa, sb, fast);
    reference::MatrixMultiply(a, b, plain);
    EXPECT_TRUE(SameBits(fast, plain)) << "sparse * sparse " << s.m;
    MatrixMultiply(sa, b, fast);
    EXPECT_TRUE(SameBits(fast, plain)) << "sparse * dense " << s.m;

    Matrice negated = a;
    MatrixNegate(negated);
    // The expected result is the product with the negated a, not the negated product: a zero sum
    // of +0.0 terms is +0.0 in (-a) * b, while negating a * b would make it -0.0.
    MatrixMultiplyNegated(a, b, fast);
    reference::MatrixMultiply(negated, b, plain);
    EXPECT_TRUE(SameBits(fast, plain)) << "negated " << s.m;

    // b without its last rows and columns, extended back by zeros.
    if (s.k > 3 && s.n > 2) {
      Matrice shrunk, extended;
      // MatrixShrink drops the last 3 rows and 2 columns of b and MatrixExtend puts them back as
      // zeros, so MatrixMultiplyExtended must equal a times the bordered matrix; the guard keeps
      // shrunk at least 1 x 1.
      MatrixShrink(b, shrunk, 3, 2);
      MatrixExtend(shrunk, extended, 3, 2);
      MatrixMultiplyExtended(a, shrunk, 3, 2, fast);
      reference::MatrixMultiply(a, extended, plain);
      EXPECT_TRUE(SameBits(fast, plain)) << "extended " << s.m;
    }
  }
}

TEST(SparseOperands, NonFiniteElementIsAnOverflow) {
  std::mt19937_64 rng(5);
  Matrice a = RandomSparse(rng, 6, 5, 0.5);
  const Matrice b = RandomSparse(rng, 5, 4, 0.5);
  // An infinite element is non-zero, so it is kept in the sparse form and every path meets it; the
  // reference throws because its sum is then not finite.
  a(2, 3) = INFINITY;
  const SparseRows sa = ToSparse(rng, a);
  const SparseRows sb = ToSparse(rng, b);
  Matrice r;
  EXPECT_THROW(reference::MatrixMultiply(a, b, r), RunError);
  EXPECT_THROW(MatrixMultiply(sa, sb, r), RunError);
  EXPECT_THROW(MatrixMultiply(sa, b, r), RunError);
  DiagonalMatrix d;
  d.diag.assign(4, 1.0);
  // A NaN in the diagonal operand must throw just as an infinite element does.
  d.diag[1] = NAN;
  SparseRows sp;
  EXPECT_THROW(MatrixMultiply(sb, d, sp), RunError);
}

TEST(FastMultiply, DiagonalOperandMatchesTheFullMatrix) {
  std::mt19937_64 rng(7);
  for (int32_t n : {1, 6, 300}) {
    const Matrice a = RandomSparse(rng, 40, n, 0.3);
    const Matrice b = RandomSparse(rng, n, 40, 0.3);
    DiagonalMatrix d;
    Matrice full;
    MatrixSetSize(full, n, n);
    for (int32_t i = 0; i < n; ++i) {
      // Indices with i % 5 == 0 hold -0.0 and those with i % 5 == 1 hold +0.0, so both zero signs
      // meet rows and columns of the other operand.
      d.diag.push_back(i % 5 == 0 ? -0.0 : i % 5 == 1 ? 0.0 : (i % 2 ? -1.0 : 1.0) * (i + 0.5));
      full(i, i) = d.diag.back();
    }
    Matrice fast, plain;
    MatrixMultiply(a, d, fast);
    reference::MatrixMultiply(a, full, plain);
    EXPECT_TRUE(SameBits(fast, plain)) << "a * P, n = " << n;
    MatrixMultiply(d, b, fast);
    reference::MatrixMultiply(full, b, plain);
    EXPECT_TRUE(SameBits(fast, plain)) << "P * b, n = " << n;
  }
}

// Normal matrices of a random network: banded, symmetric, positive definite.
Matrice RandomNormal(std::mt19937_64& rng, int32_t n, int32_t band) {
  // u < 0.2 holds with probability 0.6, so about 40% of the band's upper entries get a value,
  // mirrored below. Each row then has at most 2 * band off-diagonal entries under 1 in magnitude,
  // while the diagonal is at least 2.5 * band - 1; for the bands used here (3, 4, 9) that is
  // strictly larger, so the symmetric matrix with its positive diagonal is diagonally dominant and
  // positive definite.
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrice m;
  MatrixSetSize(m, n, n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < std::min(n, i + band + 1); ++j) {
      if (u(rng) < 0.2) continue;
      m(i, j) = m(j, i) = u(rng);
    }
    m(i, i) = band * 2.5 + u(rng);
  }
  return m;
}

// A normal matrix whose first unknowns are also tied to the last ones, as a
// long sighting ties far points: the elimination fills in far columns.
Matrice WithLongLinks(std::mt19937_64& rng, int32_t n, int32_t band) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrice m = RandomNormal(rng, n, band);
  // Rows 0, 2 and 4 get values in the last three columns, mirrored; j <= i is skipped so that for
  // small n no diagonal element is replaced.
  for (int32_t i = 0; i < std::min(n, 6); i += 2) {
    for (int32_t j = n - 3; j < n; ++j) {
      if (j <= i) continue;
      m(i, j) = m(j, i) = u(rng);
    }
  }
  return m;
}

// A bidiagonal matrix whose inverse's elements grow as ratio^k: they
// overflow some steps into the elimination (lower: in the result only).
Matrice Bidiagonal(int32_t n, double ratio, bool lower) {
  // The inverse of this unit bidiagonal has elements of magnitude ratio^k for k up to n - 1; with
  // ratio 1e3 they pass the double range (about 1.8e308) once k reaches 103.
  Matrice m;
  MatrixSetSize(m, n, n);
  for (int32_t i = 0; i < n; ++i) {
    m(i, i) = 1.0;
    if (i + 1 < n) (lower ? m(i + 1, i) : m(i, i + 1)) = ratio;
  }
  return m;
}

struct InverseOutcome {
  Matrice r;
  bool singular = false;
  bool overflow = false;
};

// Only a kFloatOverflow error is expected; r is then cleared so overflowing cases compare equal
// however far each version got, while a singular result keeps the state reached and is compared
// bit for bit.
InverseOutcome Invert(const Matrice& a, bool fast) {
  InverseOutcome out;
  try {
    out.singular = !(fast ? MatrixInverse(a, out.r) : reference::MatrixInverse(a, out.r));
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kFloatOverflow);
    out.overflow = true;
    out.r = Matrice{};
  }
  return out;
}

TEST(FastInverse, MatchesPlainLoopsBitForBit) {
  std::mt19937_64 rng(42);
  struct Case {
    std::string name;
    Matrice a;
  };
  std::vector<Case> cases;
  for (int32_t n : {1, 2, 5, 20, 80, 260, 333}) {
    const std::string size = std::to_string(n);
    cases.push_back({"normal " + size, RandomNormal(rng, n, 4)});
    cases.push_back({"long links " + size, WithLongLinks(rng, n, 9)});
    Matrice negated = RandomNormal(rng, n, 3);
    MatrixNegate(negated);  // every zero becomes -0.0
    cases.push_back({"negated normal " + size, negated});
    // Zero diagonals force row exchanges; -0.0 zeros sprinkled in.
    Matrice general = RandomSparse(rng, n, n, 0.3);
    // A zero on every third diagonal element makes the pivot search look for a row below.
    for (int32_t i = 0; i < n; i += 3) general(i, i) = 0.0;
    cases.push_back({"general " + size, general});
    Matrice negatedGeneral = RandomSparse(rng, n, n, 0.15);
    MatrixNegate(negatedGeneral);
    cases.push_back({"negated general " + size, negatedGeneral});
    // Singular: a row that is the sum of two others, and a zero column.
    if (n >= 5) {
      Matrice dependent = RandomNormal(rng, n, 3);
      // For n >= 5, n / 2 is at least 2, so the dependent row never replaces rows 0 or 1 it is
      // built from.
      for (int32_t j = 0; j < n; ++j) dependent(n / 2, j) = dependent(0, j) + dependent(1, j);
      cases.push_back({"dependent rows " + size, dependent});
      Matrice zeroColumn = RandomSparse(rng, n, n, 0.5);
      for (int32_t i = 0; i < n; ++i) zeroColumn(i, n - 2) = i % 2 ? 0.0 : -0.0;
      cases.push_back({"zero column " + size, zeroColumn});
    }
  }
  // Overflows within the first block of steps and far beyond it, also
  // before a column without a pivot.
  for (int32_t n : {30, 150, 300}) {
    for (bool lower : {true, false}) {
      const std::string name = (lower ? "lower " : "upper ") + std::to_string(n);
      Matrice m = Bidiagonal(n, 1e3, lower);
      cases.push_back({name, m});
      for (int32_t i = 0; i < n; ++i) m(i, n - 1) = 0.0;
      cases.push_back({name + " singular", m});
    }
  }
  int singular = 0, overflow = 0, withNegativeZeros = 0;
  for (const Case& c : cases) {
    const InverseOutcome fast = Invert(c.a, true);
    const InverseOutcome plain = Invert(c.a, false);
    EXPECT_EQ(fast.singular, plain.singular) << c.name;
    EXPECT_EQ(fast.overflow, plain.overflow) << c.name;
    EXPECT_TRUE(SameBits(fast.r, plain.r)) << c.name;
    singular += plain.singular;
    overflow += plain.overflow;
    // A case counts once if the plain inverse, or the state it left, holds at least one -0.0.
    withNegativeZeros += CountNegativeZeros(plain.r) > 0;
  }
  // The cases reach every outcome and results with signed zeros.
  EXPECT_GE(singular, 8);
  EXPECT_GE(overflow, 4);
  EXPECT_GE(withNegativeZeros, 4);
}

}  // namespace
}  // namespace geo
