// The fast products and inverse against the plain loops, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "numeric/matrix.h"
#include "support/test_support.h"

namespace geo {
namespace {

using test::FakeConsole;

bool SameBits(const Matrice& a, const Matrice& b) {
  return a.rows == b.rows && a.cols == b.cols && a.data.size() == b.data.size() &&
         std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

// density: share of non-zero elements; some zeros are -0.0, some values tiny.
Matrice RandomSparse(std::mt19937_64& rng, int32_t rows, int32_t cols, double density) {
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

int CountNegativeZeros(const Matrice& m) {
  int count = 0;
  for (double x : m.data) count += x == 0.0 && std::signbit(x);
  return count;
}

TEST(FastMultiply, MatchesPlainLoopsBitForBit) {
  std::mt19937_64 rng(20261217);
  struct Shape {
    int32_t m, k, n;
    double density;
  };
  // The larger shapes run on two threads.
  for (const Shape& s : {Shape{1, 1, 1, 0.5}, Shape{7, 5, 9, 0.4}, Shape{30, 60, 20, 0.1}, Shape{40, 40, 40, 0.9},
                         Shape{300, 400, 250, 0.05}, Shape{250, 300, 300, 0.6}}) {
    for (int round = 0; round < 3; ++round) {
      Matrice a = RandomSparse(rng, s.m, s.k, s.density);
      Matrice b = RandomSparse(rng, s.k, s.n, s.density);
      if (round == 1) MatrixNegate(a);
      if (round == 2) MatrixNegate(b);
      FakeConsole console;
      Matrice fast, plain;
      MatrixMultiply(a, b, fast, console);
      reference::MatrixMultiply(a, b, plain, console);
      EXPECT_TRUE(SameBits(fast, plain)) << s.m << "x" << s.k << "x" << s.n << " round " << round;
    }
  }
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
      d.diag.push_back(i % 5 == 0 ? -0.0 : i % 5 == 1 ? 0.0 : (i % 2 ? -1.0 : 1.0) * (i + 0.5));
      full(i, i) = d.diag.back();
    }
    FakeConsole console;
    Matrice fast, plain;
    MatrixMultiply(a, d, fast, console);
    reference::MatrixMultiply(a, full, plain, console);
    EXPECT_TRUE(SameBits(fast, plain)) << "a * P, n = " << n;
    MatrixMultiply(d, b, fast, console);
    reference::MatrixMultiply(full, b, plain, console);
    EXPECT_TRUE(SameBits(fast, plain)) << "P * b, n = " << n;
  }
}

// Normal matrices of a random network: banded, symmetric, positive definite.
Matrice RandomNormal(std::mt19937_64& rng, int32_t n, int32_t band) {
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

struct InverseOutcome {
  Matrice r;
  int32_t flag = 0;
  std::vector<std::string> lines;
};

InverseOutcome Invert(const Matrice& a, bool fast) {
  InverseOutcome out;
  FakeConsole console;
  if (fast) {
    MatrixInverse(a, out.r, console, out.flag);
  } else {
    reference::MatrixInverse(a, out.r, console, out.flag);
  }
  out.lines = console.lines;
  return out;
}

TEST(FastInverse, MatchesPlainLoopsBitForBit) {
  std::mt19937_64 rng(42);
  struct Case {
    std::string name;
    Matrice a;
  };
  std::vector<Case> cases;
  for (int32_t n : {1, 2, 5, 20, 80, 260}) {
    const std::string size = std::to_string(n);
    cases.push_back({"normal " + size, RandomNormal(rng, n, 4)});
    Matrice negated = RandomNormal(rng, n, 3);
    MatrixNegate(negated);  // every zero becomes -0.0
    cases.push_back({"negated normal " + size, negated});
    // Zero diagonals force row exchanges; -0.0 zeros sprinkled in.
    Matrice general = RandomSparse(rng, n, n, 0.3);
    for (int32_t i = 0; i < n; i += 3) general(i, i) = 0.0;
    cases.push_back({"general " + size, general});
    Matrice negatedGeneral = RandomSparse(rng, n, n, 0.15);
    MatrixNegate(negatedGeneral);
    cases.push_back({"negated general " + size, negatedGeneral});
    // Singular: a row that is the sum of two others, and a zero column.
    if (n >= 5) {
      Matrice dependent = RandomNormal(rng, n, 3);
      for (int32_t j = 0; j < n; ++j) dependent(n / 2, j) = dependent(0, j) + dependent(1, j);
      cases.push_back({"dependent rows " + size, dependent});
      Matrice zeroColumn = RandomSparse(rng, n, n, 0.5);
      for (int32_t i = 0; i < n; ++i) zeroColumn(i, n - 2) = i % 2 ? 0.0 : -0.0;
      cases.push_back({"zero column " + size, zeroColumn});
    }
  }
  int singular = 0, withNegativeZeros = 0;
  for (const Case& c : cases) {
    const InverseOutcome fast = Invert(c.a, true);
    const InverseOutcome plain = Invert(c.a, false);
    EXPECT_EQ(fast.flag, plain.flag) << c.name;
    EXPECT_EQ(fast.lines, plain.lines) << c.name;
    EXPECT_TRUE(SameBits(fast.r, plain.r)) << c.name;
    singular += plain.flag;
    withNegativeZeros += CountNegativeZeros(plain.r) > 0;
  }
  // The cases reach both outcomes and results with signed zeros.
  EXPECT_GE(singular, 8);
  EXPECT_GE(withNegativeZeros, 4);
}

}  // namespace
}  // namespace geo
