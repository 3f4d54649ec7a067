#include "textfile/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace geo {

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

constexpr int kMaxDigits = 15;
// The factor that lifts a fractional part stored just below a half.
constexpr double kEnlarge = 1.0 + 0x1p-52;

int DigitCount(uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10[n]) ++n;
  return n;
}

// Writes the decimal digits of v (at least one) at p; returns the end.
char* PutDigits(char* p, uint64_t v) {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

// Writes exactly k digits of v (leading zeros) at p; returns the end.
char* PutDigitsFixed(char* p, uint64_t v, int k) {
  for (int i = k - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + k;
}

// x * 10^k rounded half up, computed exactly from the binary value of x;
// 0 < x <= 1, 0 <= k <= 15.
uint64_t ScaleRoundHalfUp(double x, int k) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  int biased = static_cast<int>(bits >> 52);
  uint64_t m = bits & ((1ULL << 52) - 1);
  int shift;  // x = m * 2^-shift
  if (biased == 0) {
    shift = 1074;
  } else {
    m |= 1ULL << 52;
    shift = 1075 - biased;
  }
  // m * 10^k < 2^103, so a half of the last place is out of reach beyond.
  if (shift > 104) return 0;
  Uint128 product = static_cast<Uint128>(m) * kPow10[k];
  uint64_t kept = static_cast<uint64_t>(product >> shift);
  uint64_t half = static_cast<uint64_t>(product >> (shift - 1)) & 1;
  return kept + half;
}

// Decimal digits of the integral double a >= 2^64.
std::string BigIntegerDigits(double a) {
  uint64_t bits = std::bit_cast<uint64_t>(a);
  int e = static_cast<int>(bits >> 52) - 1075;
  uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
  // Little-endian 32-bit limbs of m * 2^e.
  std::vector<uint32_t> limbs(static_cast<size_t>((53 + e) / 32 + 2), 0);
  int word = e / 32, bit = e % 32;
  Uint128 shifted = static_cast<Uint128>(m) << bit;
  for (int i = 0; i < 3 && word + i < static_cast<int>(limbs.size()); ++i)
    limbs[static_cast<size_t>(word + i)] = static_cast<uint32_t>(shifted >> (32 * i));
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  std::vector<uint32_t> chunks;  // 9-digit groups, least significant first
  while (!limbs.empty()) {
    uint64_t rem = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
      uint64_t cur = (rem << 32) | limbs[i];
      limbs[i] = static_cast<uint32_t>(cur / 1000000000u);
      rem = cur % 1000000000u;
    }
    chunks.push_back(static_cast<uint32_t>(rem));
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  char buf[24];
  std::string digits(buf, PutDigits(buf, chunks.back()));
  for (size_t i = chunks.size() - 1; i-- > 0;) digits.append(buf, PutDigitsFixed(buf, chunks[i], 9));
  return digits;
}

void AppendPadded(std::string& out, const char* text, size_t len, int w) {
  size_t pad = w > 0 && len < static_cast<size_t>(w) ? static_cast<size_t>(w) - len : 0;
  size_t old = out.size();
  out.resize(old + pad + len);
  char* p = out.data() + old;
  std::memset(p, ' ', pad);
  std::memcpy(p + pad, text, len);
}

// Integer part of 10^15 or more: 15 digits kept, rounded by the 16th.
void AppendLarge(std::string& out, bool negative, double a, int w, int d) {
  std::string digits;
  if (a < 0x1p64) {
    char buf[24];
    digits.assign(buf, PutDigits(buf, static_cast<uint64_t>(a)));
  } else {
    digits = BigIntegerDigits(a);
  }
  size_t n = digits.size();
  bool up = digits[kMaxDigits] >= '5';
  digits.resize(kMaxDigits);
  if (up) {
    int i = kMaxDigits - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++n;
    }
  }
  std::string text;
  if (n >= 37) {
    // Scientific form: one digit, ".", 14 digits, "E", sign, exponent.
    text += negative ? '-' : ' ';
    text += digits[0];
    text += '.';
    text.append(digits, 1, std::string::npos);
    text += "E+";
    char buf[24];
    char* end = PutDigits(buf, n - 1);
    if (end - buf < 3) text.append(static_cast<size_t>(3 - (end - buf)), '0');
    text.append(buf, end);
  } else {
    if (negative) text += '-';
    text += digits;
    text.append(n - kMaxDigits, '0');
    if (d > 0) {
      text += '.';
      text.append(static_cast<size_t>(d), '0');
    }
  }
  AppendPadded(out, text.data(), text.size(), w);
}

}  // namespace

void AppendFixed(std::string& out, double value, int w, int d) {
  if (std::isnan(value)) return AppendPadded(out, "Nan", 3, w);
  if (std::isinf(value)) return AppendPadded(out, value > 0 ? "+Inf" : "-Inf", 4, w);
  d = std::clamp(d, 0, kMaxDigits);
  bool negative = std::signbit(value);
  if (value == 0 && !negative) {  // common in matrix dumps
    static constexpr char kZero[] = "0.000000000000000";
    return AppendPadded(out, kZero, d > 0 ? static_cast<size_t>(d) + 2 : 1, w);
  }
  double a = std::fabs(value);
  if (a >= 1e15) return AppendLarge(out, negative, a, w, d);

  uint64_t whole = static_cast<uint64_t>(a);
  double f = a - static_cast<double>(whole);  // exact
  int k = d;
  if (whole != 0) k = std::min(d, kMaxDigits - DigitCount(whole));
  uint64_t frac = 0;
  if (f != 0) {
    frac = ScaleRoundHalfUp(f * kEnlarge, k);
    if (frac == kPow10[k]) {
      ++whole;
      frac = 0;
    }
  }
  char buf[48];
  char* p = buf;
  if (negative) *p++ = '-';
  p = PutDigits(p, whole);
  if (d > 0) {
    *p++ = '.';
    p = PutDigitsFixed(p, frac, k);
    std::memset(p, '0', static_cast<size_t>(d - k));
    p += d - k;
  }
  AppendPadded(out, buf, static_cast<size_t>(p - buf), w);
}

std::string FormatFixed(double value, int w, int d) {
  std::string text;
  AppendFixed(text, value, w, d);
  return text;
}

void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  char* p = buf;
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0 - magnitude;
  }
  p = PutDigits(p, magnitude);
  out.append(buf, p);
}

std::string FormatInt(int32_t value, int w) {
  std::string digits;
  AppendInt(digits, value);
  std::string text;
  AppendPadded(text, digits.data(), digits.size(), w);
  return text;
}

double TextToNumber(std::string_view text, int& status) {
  status = 0;
  const size_t n = text.size();
  auto isDigit = [&](size_t i) { return i < n && text[i] >= '0' && text[i] <= '9'; };
  auto fail = [&](size_t i) {
    status = static_cast<int>(i) + 1;
    return 0.0;
  };
  size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t numberStart = i;
  const size_t intStart = i;
  while (isDigit(i)) ++i;
  const size_t intEnd = i;
  size_t fracStart = i, fracEnd = i;
  if (i < n && text[i] == '.') {
    fracStart = ++i;
    while (isDigit(i)) ++i;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) return fail(i);
  size_t expStart = 0, expEnd = 0;
  bool expNegative = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    expStart = i;
    while (isDigit(i)) ++i;
    expEnd = i;
    if (expEnd == expStart) return fail(i);
  }
  if (i < n) return fail(i);

  // A plain copy that from_chars reads: [-]digits[.digits][e[-]digits]; on
  // the stack unless the text is long.
  char small[96];
  std::vector<char> large;
  char* buf = small;
  size_t room = sizeof small;
  if (n + 32 > room) {
    large.resize(n + 32);
    buf = large.data();
    room = large.size();
  }
  char* p = buf;
  if (negative) *p++ = '-';
  if (intEnd == intStart) *p++ = '0';
  p = std::copy(text.data() + intStart, text.data() + intEnd, p);
  if (fracEnd > fracStart) {
    *p++ = '.';
    p = std::copy(text.data() + fracStart, text.data() + fracEnd, p);
  }
  long exponent = 0;
  for (size_t j = expStart; j < expEnd; ++j) exponent = std::min(exponent * 10 + (text[j] - '0'), 100000L);
  if (expNegative) exponent = -exponent;
  if (exponent != 0) {
    *p++ = 'e';
    p = std::to_chars(p, buf + room, exponent).ptr;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(buf, p, value);
  if (ec == std::errc::result_out_of_range) {
    // Place of the first non-zero digit decides: beyond the largest double
    // the number does not fit; below the smallest it underflows to zero.
    long place = 0;
    bool found = false;
    for (size_t j = intStart; j < intEnd && !found; ++j)
      if (text[j] != '0') {
        place = static_cast<long>(intEnd - j);
        found = true;
      }
    for (size_t j = fracStart; j < fracEnd && !found; ++j)
      if (text[j] != '0') {
        place = -static_cast<long>(j - fracStart);
        found = true;
      }
    if (place + exponent > 0) return fail(numberStart);
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || end != p) return fail(numberStart);
  return value;
}

double TextToNumber(std::string_view text) {
  int status;
  return TextToNumber(text, status);
}

}  // namespace geo
