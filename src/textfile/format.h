#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace geo {

// The fixed form of a real: d decimals, right-aligned in at least w
// characters; at most 15 significant digits, half-up rounding after the
// enlargement of the fractional part by (1 + 2^-52); 10^36 and above in the
// scientific form; "Nan", "+Inf", "-Inf".
std::string FormatFixed(double value, int w, int d);
// Appends the same characters to out (no temporary string: hot paths).
void AppendFixed(std::string& out, double value, int w, int d);
// Writes the same characters at p, which has room for max(w, 0) + kFixedRoom
// of them; returns their end.
constexpr size_t kFixedRoom = 64;
char* PutFixed(char* p, double value, int w, int d);
// PutFixed of value at p and of -value at q, the digits formed once; p and q
// move to the ends.
void PutFixedPair(char*& p, char*& q, double value, int w, int d);

// Decimal digits of the integer, "-" in front when negative, blanks in front
// up to w characters (w = 0: no width).
std::string FormatInt(int32_t value, int w = 0);
void AppendInt(std::string& out, int64_t value);

// Text to real. status is 0 on success, else the 1-based position of the
// first character that does not fit (1 for an empty text); on any error the
// value is 0. A number too large for a double is an error too; one too small
// reads as 0.
double TextToNumber(std::string_view text, int& status);
// The same, status ignored: a malformed number reads as 0.
double TextToNumber(std::string_view text);

}  // namespace geo
