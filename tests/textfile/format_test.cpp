/*
 * Checks number formatting and parsing. FormatFixed, AppendFixed, PutFixed and PutFixedPair are
 * compared with a hand-made table and, over tens of thousands of seeded random values, with
 * Reference, a slow formatter that works on the exact decimal expansion of each double, built by
 * ExactDecimal from MulSmall and Increment. FormatInt and AppendInt are checked for width and
 * sign, and TextToNumber for the values it returns and the status it reports on text it cannot
 * read.
 */
#include "textfile/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace geo {
namespace {

// Value, minimum width w, number of decimals d and the exact expected text.
struct FixedCase {
  double value;
  int w, d;
  const char* text;
};

TEST(FormatFixed, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  // The width is a minimum: text is padded on the left and never cut, so 523456.789 takes ten
  // characters at width 7. Past 15 significant digits only zeros follow, and from 10^36 up an
  // exponent form is used.
  const FixedCase cases[] = {
      {12.3456, 10, 3, "    12.346"},
      {12.3456, 7, 4, "12.3456"},
      {523456.7891, 7, 3, "523456.789"},
      {1.23456, 10, 5, "   1.23456"},
      {0.0012345, 4, 5, "0.00123"},
      {-3.25, 4, 5, "-3.25000"},
      {400, 4, 5, "400.00000"},
      {1.23456789, 5, 7, "1.2345679"},
      {0.999987654321, 3, 10, "0.9999876543"},
      {0.5, 10, 7, " 0.5000000"},
      {-123.456, 10, 7, "-123.4560000"},
      {0, 7, 3, "  0.000"},
      {-0.0004, 7, 3, " -0.000"},
      {0.00005, 7, 4, " 0.0001"},
      {99.99996, 7, 4, "100.0000"},
      {123456789012.3456, 0, 4, "123456789012.3460"},
      {1234567890123456789.0, 7, 3, "1234567890123460000.000"},
      {1e36, 0, 2, " 1.00000000000000E+036"},
      // The enlargement lifts only what is stored just below a half.
      {0.125, 0, 2, "0.13"},
      {0.285, 0, 2, "0.29"},
      {2.675, 0, 2, "2.67"},
      {5.55, 0, 1, "5.5"},
      // Signs, special values, decimals beyond 15, no decimals.
      {-0.0, 0, 3, "-0.000"},
      {-0.0, 3, 0, " -0"},
      {0.49, 0, 0, "0"},
      {2.5, 0, 0, "3"},
      {-2.5, 4, 0, "  -3"},
      {0.1, 0, 18, "0.100000000000000"},
      {1.0 / 3.0, 0, 20, "0.333333333333333"},
      {std::nan(""), 5, 2, "  Nan"},
      {inf, 0, 2, "+Inf"},
      {-inf, 6, 2, "  -Inf"},
      // Carries: into a new integer digit, through 15 digits, into 10^36.
      {999999999999999.5, 0, 2, "1000000000000000.00"},
      {9999999999999999.0, 0, 1, "10000000000000000.0"},
      {9.999999999999999e35, 0, 0, " 1.00000000000000E+036"},
      {9.99999999999999e35, 0, 0, "999999999999999000000000000000000000"},
      {-1.5e100, 30, 3, "        -1.50000000000000E+100"},
      {1.7976931348623157e308, 0, 0, " 1.79769313486232E+308"},
      {4.9e-324, 0, 15, "0.000000000000000"},
  };
  // Each case is also appended after an existing "x" to show AppendFixed keeps what the string
  // already held.
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.w, c.d), c.text) << c.value << " (" << c.w << ", " << c.d << ")";
    std::string out = "x";
    AppendFixed(out, c.value, c.w, c.d);
    EXPECT_EQ(out, std::string("x") + c.text);
  }
}

// ---- An independent slow reference: exact decimal strings. ----

// Digits of a non-negative big integer, most significant first.
using Digits = std::string;

Digits MulSmall(const Digits& a, int m) {
  // Twelve spare digits leave room for the carry of a product by a small m; leading zeros are then
  // stripped, and zero comes back as "0".
  Digits r(a.size() + 12, '0');
  int carry = 0;
  size_t k = r.size();
  for (size_t i = a.size(); i-- > 0;) {
    int v = (a[i] - '0') * m + carry;
    r[--k] = static_cast<char>('0' + v % 10);
    carry = v / 10;
  }
  while (carry) {
    r[--k] = static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  size_t first = r.find_first_not_of('0');
  return first == std::string::npos ? "0" : r.substr(first);
}

// The exact value of a finite x >= 0 as integer digits and fraction digits.
void ExactDecimal(double x, Digits& whole, Digits& frac) {
  int e;
  double m = std::frexp(x, &e);
  // frexp gives x = m·2^e with m in [0.5, 1); m·2^53 is an exact integer of at most 53 bits, so x
  // = digits·2^(e−53) with no rounding.
  Digits digits = std::to_string(static_cast<unsigned long long>(std::ldexp(m, 53)));
  e -= 53;
  for (; e > 0; --e) digits = MulSmall(digits, 2);
  int places = 0;
  // Each halving is done as a multiplication by 5 plus one more decimal place, since 2^−1 = 5/10;
  // this keeps every digit exact.
  for (; e < 0; ++e, ++places) digits = MulSmall(digits, 5);
  // Leading zeros are added so that at least one integer digit is left, for example when the value
  // is below 1.
  if (static_cast<int>(digits.size()) <= places) digits.insert(0, places + 1 - digits.size(), '0');
  whole = digits.substr(0, digits.size() - places);
  frac = digits.substr(digits.size() - places);
  size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
}

// Adds one to the last digit; a carry may lengthen the text.
Digits Increment(Digits s) {
  // Trailing nines become zeros and the first other digit goes up; "999" becomes "1000".
  size_t i = s.size();
  while (i > 0 && s[i - 1] == '9') s[--i] = '0';
  if (i == 0) return "1" + s;
  ++s[i - 1];
  return s;
}

std::string Reference(double value, int w, int d) {
  std::string text;
  // Decimals are clamped to 0..15, so d = 18 gives 15 decimals, as in the table.
  d = std::min(std::max(d, 0), 15);
  bool negative = std::signbit(value);
  double a = std::fabs(value);
  Digits whole, frac;
  ExactDecimal(a, whole, frac);
  // n counts only integer digits, so a fraction's leading zeros do not use up the 15 significant
  // digits: 0.0012345 with five decimals gives 0.00123.
  int n = whole == "0" ? 0 : static_cast<int>(whole.size());
  Digits body;  // integer digits, then d decimals, without the point
  if (n > 15) {
    Digits kept = whole.substr(0, 15);
    // Only the 16th digit decides, so a tie rounds away from zero.
    if (whole[15] >= '5') kept = Increment(kept);
    // A carry out of 15 nines lengthens the number by one digit: 9.999999999999999e35 has 36
    // digits but rounds to 37, so it goes to the exponent form E+036.
    int len = n + (kept.size() > 15 ? 1 : 0);
    kept.resize(15);
    if (len >= 37) {
      std::string exp = std::to_string(len - 1);
      while (exp.size() < 3) exp = "0" + exp;
      text = std::string(negative ? "-" : " ") + kept[0] + "." + kept.substr(1) + "E+" + exp;
      if (static_cast<int>(text.size()) < w) text.insert(0, w - text.size(), ' ');
      return text;
    }
    // Below 10^36 the 15 kept digits are followed by zeros up to the real length and then by d
    // zero decimals.
    body = kept + std::string(len - 15, '0') + std::string(d, '0');
  } else {
    // k is how many decimals fit in 15 significant digits; with n = 12 and d = 4, k = 3, so three
    // decimals are rounded and a zero follows, as in the table's 123456789012.3460.
    int k = n == 0 ? d : std::min(d, 15 - n);
    // Subtracting the integer part of a double is exact, so f is the stored fraction itself.
    double f = a - std::trunc(a);
    Digits fw, ff;
    // Multiplying by 1 + 2^−52 lifts a fraction stored just below a half of the last kept place
    // over it; fw becomes "1" only if the lift carries to a whole unit.
    ExactDecimal(f * (1 + std::ldexp(1.0, -52)), fw, ff);
    if (fw == "1") whole = Increment(whole);
    // Zeros pad the fraction so that the digit after the kept ones always exists.
    ff.resize(std::max(ff.size(), static_cast<size_t>(k) + 1), '0');
    body = whole + ff.substr(0, k);
    // The tie rounds up, and the carry may reach the integer part: 99.99996 with (7, 4) becomes
    // 100.0000.
    if (ff[k] >= '5') body = Increment(body);
    body += std::string(d - k, '0');
  }
  Digits intPart = body.substr(0, body.size() - d);
  size_t first = intPart.find_first_not_of('0');
  intPart = first == std::string::npos ? "0" : intPart.substr(first);
  // The sign comes from signbit, so -0.0, and a negative value that rounds to zero, keep the minus
  // sign.
  text = (negative ? "-" : "") + intPart;
  if (d > 0) text += "." + body.substr(body.size() - d);
  if (static_cast<int>(text.size()) < w) text.insert(0, w - text.size(), ' ');
  return text;
}

// Decimals up to 17 also test the clamp at 15; ASSERT stops at the first difference, and hexfloat
// prints the exact bits of the value that failed.
TEST(FormatFixed, MatchesExactDecimalReference) {
  std::mt19937_64 rng(20261217);
  std::uniform_int_distribution<int> decimals(0, 17);
  std::uniform_int_distribution<int> width(0, 25);
  for (int i = 0; i < 20000; ++i) {
    double value;
    switch (i % 4) {
      case 0: {  // any bit pattern of a moderate magnitude
        std::uniform_real_distribution<double> exp(-25, 40);
        value = std::pow(10.0, exp(rng)) * (rng() % 2 ? -1 : 1);
        break;
      }
      case 1: {  // few decimals: halves of the last place are common
        std::uniform_int_distribution<long long> mant(0, 99999999);
        value = static_cast<double>(mant(rng)) / std::pow(10.0, static_cast<double>(rng() % 9));
        break;
      }
      case 2: {  // within a few units of the last bit of a half
        double base = (static_cast<double>(rng() % 100000) + 0.5) / std::pow(10.0, static_cast<double>(rng() % 6));
        // nextafter moves one representable step down, toward 0, or up, toward 1e300.
        value = std::nextafter(base, (rng() % 2) ? 0.0 : 1e300);
        if (rng() % 2) value = std::nextafter(value, (rng() % 2) ? 0.0 : 1e300);
        break;
      }
      default: {  // large integers near 15 and 16 digits, and beyond
        std::uniform_real_distribution<double> exp(13, 40);
        value = std::round(std::pow(10.0, exp(rng)));
        break;
      }
    }
    int w = width(rng), d = decimals(rng);
    ASSERT_EQ(FormatFixed(value, w, d), Reference(value, w, d))
        << std::hexfloat << value << " (" << w << ", " << d << ")";
  }
}

// The dump field (10, 7) and its neighbours over the magnitudes the matrices
// hold (the inverse of a singular normal matrix reaches 10^14): PutFixed gives the reference's characters, writes nothing past them,
// and AppendFixed the same.
TEST(FormatFixed, DumpFieldsMatchExactDecimalReference) {
  // Most draws use the dump field (10, 7); every seventh varies the width and every fifth varies
  // the decimals.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-14, 16);
  for (int i = 0; i < 20000; ++i) {
    double value;
    switch (i % 4) {
      case 0:
        value = std::pow(10.0, exponent(rng));
        break;
      case 1: {  // a few units of the last bit from a half of the 7th decimal
        value = (static_cast<double>(rng() % 1000000000) + 0.5) * 1e-7 * std::pow(10.0, static_cast<double>(rng() % 3));
        for (int n = static_cast<int>(rng() % 5); n > 0; --n) value = std::nextafter(value, (rng() % 2) ? 0.0 : 1e300);
        break;
      }
      case 2:  // carries into a new integer digit
        // Multiplying by 1 − k·1e-16 puts the value just below a power of ten, so rounding carries
        // into one more integer digit.
        value = std::pow(10.0, static_cast<double>(rng() % 16)) * (1 - static_cast<double>(rng() % 3) * 1e-16);
        break;
      default:  // any bit pattern from 10^-20 to 10^16
        do {
          const uint64_t bits = rng();
          std::memcpy(&value, &bits, sizeof value);
        } while (!(std::fabs(value) < 1e16 && std::fabs(value) > 1e-20));
        break;
    }
    if (rng() % 2) value = -value;
    const int w = i % 7 == 0 ? static_cast<int>(rng() % 20) : 10;
    const int d = i % 5 == 0 ? static_cast<int>(rng() % 10) : 7;
    const std::string expected = Reference(value, w, d);
    char buf[128];
    // The '#' filling lets the second assertion show that PutFixed wrote nothing past the end it
    // returns.
    std::memset(buf, '#', sizeof buf);
    char* end = PutFixed(buf, value, w, d);
    ASSERT_EQ(std::string(buf, end), expected) << std::hexfloat << value << " (" << w << ", " << d << ")";
    ASSERT_EQ(std::string(end, buf + sizeof buf), std::string(buf + sizeof buf - end, '#')) << value;
    std::string out = "x";
    AppendFixed(out, value, w, d);
    ASSERT_EQ(out, "x" + expected);
  }
}

// The pair of a value and its negation, the digits formed once, on the
// magnitudes of the dumps and the special values.
TEST(FormatFixed, PairIsTheValueAndItsNegation) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> exponent(-12, 16);
  std::vector<double> values = {0.0,  -0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                                1e36, -2.5e20, 9999999.99999996, 0.00000005};
  for (int i = 0; i < 5000; ++i) values.push_back((rng() % 2 ? -1 : 1) * std::pow(10.0, exponent(rng)));
  for (double value : values) {
    for (const auto& [w, d] : {std::pair{10, 7}, std::pair{0, 7}, std::pair{12, 3}, std::pair{30, 12}}) {
      char a[128], b[128];
      char* p = a;
      char* q = b;
      // Both pointers are moved past their own text; the negation of -0.0 is 0.0, and NaN is
      // checked too.
      PutFixedPair(p, q, value, w, d);
      ASSERT_EQ(std::string(a, p), FormatFixed(value, w, d)) << value << " (" << w << ", " << d << ")";
      ASSERT_EQ(std::string(b, q), FormatFixed(-value, w, d)) << value << " (" << w << ", " << d << ")";
    }
  }
}

TEST(FormatInt, WidthAndSign) {
  // Like FormatFixed, the width is a minimum and never cuts: 123456789 at width 7 keeps all nine
  // digits.
  EXPECT_EQ(FormatInt(1250, 7), "   1250");
  EXPECT_EQ(FormatInt(-5), "-5");
  EXPECT_EQ(FormatInt(123456789, 7), "123456789");
  EXPECT_EQ(FormatInt(INT32_MIN), "-2147483648");
  std::string out = "n=";
  AppendInt(out, INT64_MIN);
  AppendInt(out, 0);
  // AppendInt adds no separator, so INT64_MIN followed by 0 gives its digits with an extra 0 at
  // the end.
  EXPECT_EQ(out, "n=-92233720368547758080");
}

struct NumberCase {
  const char* text;
  double value;
  int status;
};

// Status 0 means success. Otherwise it is the 1-based position of the first character that cannot
// be read, one past the end when the text stops too soon ("1e" gives 3), and the start of the
// number when it is too large (" 1e400" gives 2). On failure the value is 0.
TEST(TextToNumber, ValuesAndStatuses) {
  const NumberCase cases[] = {
      {" 12.5", 12.5, 0},
      {"+3", 3, 0},
      {".5", 0.5, 0},
      {"5.", 5, 0},
      {"1e3", 1000, 0},
      {"1E+03", 1000, 0},
      {"\t-2.5e-1", -0.25, 0},
      {"0.1", 0.1, 0},
      {"-0", -0.0, 0},
      {"1e-400", 0, 0},  // an underflow is no failure
      {"12.5 ", 0, 5},
      {"1,5", 0, 2},
      {"e3", 0, 1},
      {".", 0, 2},
      {"", 0, 1},
      {"   ", 0, 4},
      {"-", 0, 2},
      {"1e", 0, 3},
      {"1e+", 0, 4},
      {"+-1", 0, 2},
      {"1.2.3", 0, 4},
      {"12a", 0, 3},
      {" 1e400", 0, 2},  // beyond the largest double
  };
  for (const NumberCase& c : cases) {
    int status = -1;
    double v = TextToNumber(c.text, status);
    EXPECT_EQ(status, c.status) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << '"' << c.text << '"';
    // The overload without a status returns the same value.
    EXPECT_EQ(TextToNumber(c.text), c.value);
  }
  int status = 0;
  // A long text is read whole, correctly rounded.
  EXPECT_EQ(TextToNumber(std::string(256, '1'), status), std::strtod(std::string(256, '1').c_str(), nullptr));
  EXPECT_EQ(status, 0);
  std::string longText = "0." + std::string(300, '0') + "7";
  EXPECT_EQ(TextToNumber(longText, status), 7e-301);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TextToNumber(std::string(400, '1'), status), 0);  // beyond the largest double
  EXPECT_EQ(status, 1);
  // 2^53 + 1 lies halfway between two doubles, so it rounds to the even 2^53; any nonzero digit
  // far beyond breaks the tie upward, so every digit must be read.
  EXPECT_EQ(TextToNumber("9007199254740993", status), 9007199254740992.0);
  EXPECT_EQ(TextToNumber("9007199254740993.0000000000000000001", status), 9007199254740994.0);
}

}  // namespace
}  // namespace geo
