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

// From the bit length: t = floor(bits * log10(2)) is the digit count less
// one, or it less two when v is below 10^t.
int DigitCount(uint64_t v) {
  const int t = ((64 - std::countl_zero(v | 1)) * 1233) >> 12;
  return t + ((v | 1) >= kPow10[t] ? 1 : 0);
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

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes exactly k digits of v (leading zeros) at p, two at a time; returns
// the end.
char* PutDigitsFixed(char* p, uint64_t v, int k) {
  char* q = p + k;
  for (; q - p >= 2; v /= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (v % 100), 2);
  }
  if (q != p) *p = static_cast<char>('0' + v % 10);
  return p + k;
}

// The eight digits of v < 10^8, leading zeros included, as the bytes of one
// word, the first digit in the lowest: split into halves, quarters and
// single digits in the lanes of the word (the multiplications divide by 100
// and by 10 exactly below 10^4 and 10^2).
inline uint64_t EightDigits(uint64_t v) {
  uint64_t x = (v / 10000) | ((v % 10000) << 32);
  uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = q | ((x - q * 100) << 16);
  q = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  x = q | ((x - q * 10) << 8);
  return x + 0x3030303030303030ULL;
}

// The same digits at p.
inline void PutEightDigits(char* p, uint64_t v) {
  uint64_t x = EightDigits(v);
  // The lanes hold the digits in memory order on a little-endian machine.
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  std::memcpy(p, &x, 8);
}

// Copies up to 32 characters, from 8 on in a few moves of fixed size.
void CopyShort(char* dst, const char* src, size_t n) {
  if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else {
    std::memcpy(dst, src, n);
  }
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
  // The kept digits and, below them, the bit worth a half (shift >= 52).
  const uint64_t kept = static_cast<uint64_t>(product >> (shift - 1));
  return (kept >> 1) + (kept & 1);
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

// text right-aligned in at least w characters at p; returns the end.
char* PutPadded(char* p, const char* text, size_t len, int w) {
  const size_t pad = w > 0 && len < static_cast<size_t>(w) ? static_cast<size_t>(w) - len : 0;
  std::memset(p, ' ', pad);
  std::memcpy(p + pad, text, len);
  return p + pad + len;
}

void AppendPadded(std::string& out, const char* text, size_t len, int w) {
  const size_t pad = w > 0 && len < static_cast<size_t>(w) ? static_cast<size_t>(w) - len : 0;
  const size_t old = out.size();
  out.resize(old + pad + len);
  PutPadded(out.data() + old, text, len, w);
}

// Integer part of 10^15 or more: 15 digits kept, rounded by the 16th. The
// text, without padding, has at most 54 characters.
std::string LargeText(bool negative, double a, int d) {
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
  return text;
}

}  // namespace

namespace {

// The usual case of PutFixed, 0 < a < 10^15 with d <= 8 and w <= 24: the
// integer part and the k decimals kept (k < d past the 15th digit), rounded.
struct ShortParts {
  uint64_t whole;
  uint64_t frac;
  int k;
};

ShortParts SplitShort(double a, int d) {
  ShortParts s;
  s.whole = static_cast<uint64_t>(a);
  const double f = a - static_cast<double>(s.whole);  // exact
  s.k = s.whole < kPow10[kMaxDigits - d] ? d : kMaxDigits - DigitCount(s.whole);
  s.frac = f != 0 ? ScaleRoundHalfUp(f * kEnlarge, s.k) : 0;
  if (s.frac == kPow10[s.k]) {
    ++s.whole;
    s.frac = 0;
  }
  return s;
}

// The fields of seven decimals (the matrix dumps' numbers) on a
// little-endian machine, when the sign and the integer digits take at most 8
// characters and the field at most 16: the point and the decimals are one
// 8-byte word, the blanks, the sign and the integer digits before them
// another, and both are written as they are. Nothing goes through memory on
// the way, which would make the moves wait for smaller stores before them.
bool TakesSevenDecimals(const ShortParts& s, bool negative, int w, int d) {
  return std::endian::native == std::endian::little && d == 7 && w <= 16 &&
         s.whole < kPow10[negative ? 7 : 8];
}

char* PutSevenDecimals(char* p, const ShortParts& s, bool negative, int w) {
  const int digits = DigitCount(s.whole);
  const int len = (negative ? 1 : 0) + digits + 8;
  const int field = std::max(len, w);
  const int head = field - 8;  // 1 to 8 characters
  const int pad = field - len;
  // The first digit of the eight, a 0 (frac < 10^7), becomes the point.
  const uint64_t last = (EightDigits(s.frac) & ~uint64_t{0xFF}) | '.';
  const uint64_t whole = s.whole < 10 ? '0' + s.whole : EightDigits(s.whole) >> (8 * (8 - digits));
  uint64_t first = negative ? ('-' | whole << 8) : whole;
  if (pad > 0) first = first << (8 * pad) | 0x2020202020202020ULL >> (8 * (8 - pad));
  if (head < 8) first |= last << (8 * head);
  std::memcpy(p, &first, 8);
  std::memcpy(p + head, &last, 8);
  return p + field;
}

// The other fields: the digits put together right to left in a buffer from
// whole groups of digits, ending at `end` with 33 characters of room before
// them; returns their start.
char* ShortDigits(char* end, const ShortParts& s, int d) {
  char* q = end;
  if (d > 0) {
    // The decimals past the 15th digit are zeros; leading zeros of the
    // group land where the point and the integer digits go next.
    std::memset(end - 8, '0', 8);
    PutEightDigits(end - (d - s.k) - 8, s.frac);
    q -= d;
    *--q = '.';
  }
  if (s.whole < 10) {
    *--q = static_cast<char>('0' + s.whole);
  } else {
    PutEightDigits(q - 8, s.whole % kPow10[8]);
    if (s.whole >= kPow10[8]) PutEightDigits(q - 16, s.whole / kPow10[8]);
    q -= DigitCount(s.whole);
  }
  return q;
}

// The field of the digits [q, end) with their sign, right-aligned in at
// least w (<= 24) characters, at p; the 33 characters before q may be
// overwritten.
char* PutShortField(char* p, char* q, char* end, bool negative, int w) {
  if (negative) *--q = '-';
  std::memset(q - 32, ' ', 32);
  const size_t len = static_cast<size_t>(end - q);
  const size_t field = std::max(len, static_cast<size_t>(std::max(w, 0)));
  CopyShort(p, end - field, field);
  return p + field;
}

// At most 16 + 1 + 8 digits and a point, 33 characters before them.
constexpr size_t kShortRoom = 72;

bool TakesShortWay(double a, int w, int d) { return d <= 8 && w <= 24 && a < 1e15 && a != 0; }

}  // namespace

char* PutFixed(char* p, double value, int w, int d) {
  d = std::clamp(d, 0, kMaxDigits);
  const double a = std::fabs(value);
  // Not taken by zeros, NaN and infinities.
  if (TakesShortWay(a, w, d)) {
    const ShortParts parts = SplitShort(a, d);
    const bool negative = std::signbit(value);
    if (TakesSevenDecimals(parts, negative, w, d)) return PutSevenDecimals(p, parts, negative, w);
    char buf[kShortRoom];
    char* const end = buf + kShortRoom;
    return PutShortField(p, ShortDigits(end, parts, d), end, negative, w);
  }
  if (std::isnan(value)) return PutPadded(p, "Nan", 3, w);
  if (std::isinf(value)) return PutPadded(p, value > 0 ? "+Inf" : "-Inf", 4, w);
  const bool negative = std::signbit(value);
  if (value == 0 && !negative) {  // common in matrix dumps
    static constexpr char kZero[] = "0.000000000000000";
    return PutPadded(p, kZero, d > 0 ? static_cast<size_t>(d) + 2 : 1, w);
  }
  if (a >= 1e15) {
    const std::string text = LargeText(negative, a, d);
    return PutPadded(p, text.data(), text.size(), w);
  }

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
  // The length is known before the digits: the padding goes first.
  const int wholeDigits = DigitCount(whole);
  const int len = (negative ? 1 : 0) + wholeDigits + (d > 0 ? d + 1 : 0);
  if (len < w) {
    std::memset(p, ' ', static_cast<size_t>(w - len));
    p += w - len;
  }
  if (negative) *p++ = '-';
  p = PutDigitsFixed(p, whole, wholeDigits);
  if (d > 0) {
    *p++ = '.';
    p = PutDigitsFixed(p, frac, k);
    std::memset(p, '0', static_cast<size_t>(d - k));
    p += d - k;
  }
  return p;
}

void PutFixedPair(char*& p, char*& q, double value, int w, int d) {
  const int dd = std::clamp(d, 0, kMaxDigits);
  const double a = std::fabs(value);
  if (TakesShortWay(a, w, dd)) {
    const ShortParts parts = SplitShort(a, dd);
    const bool negative = std::signbit(value);
    if (TakesSevenDecimals(parts, true, w, dd)) {
      p = PutSevenDecimals(p, parts, negative, w);
      q = PutSevenDecimals(q, parts, !negative, w);
      return;
    }
    char buf[kShortRoom];
    char* const end = buf + kShortRoom;
    char* const digits = ShortDigits(end, parts, dd);
    p = PutShortField(p, digits, end, negative, w);
    q = PutShortField(q, digits, end, !negative, w);
    return;
  }
  p = PutFixed(p, value, w, d);
  q = PutFixed(q, -value, w, d);
}

void AppendFixed(std::string& out, double value, int w, int d) {
  const size_t old = out.size();
  out.resize(old + static_cast<size_t>(std::max(w, 0)) + kFixedRoom);
  char* end = PutFixed(out.data() + old, value, w, d);
  out.resize(static_cast<size_t>(end - out.data()));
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
