/*
 * Parses GSI data. A block is a line of blank-separated words. Each word holds a two-digit index,
 * four characters of additional information whose last is the unit, a sign, and 8 (GSI-8) or 16
 * (GSI-16) characters of data. ParseGsiBlock splits and checks the words; GsiAngle, GsiLength and
 * GsiPointName then turn a word found by index into grads, metres or a name. Every failure throws
 * RunError naming the file, the line and the word.
 */
#include "network/gsi.h"

#include "network/line_fields.h"
#include "textfile/errors.h"

namespace geo {

namespace {

constexpr size_t kHead = 7;  // word index, additional information, sign

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Blank(char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void Fail(const std::string& word, const std::string& why, const std::string& file, int32_t line) {
  throw RunError(kInvalidInput, file, line, "Cuvantul GSI " + QuotedField(word) + " " + why);
}

GsiWord ParseWord(std::string_view text, const std::string& file, int32_t line) {
  const std::string word(text);
  // Only 15 or 23 characters pass: the 7-character head and 8 or 16 of data.
  if (text.size() != kHead + 8 && text.size() != kHead + 16) {
    Fail(word,
         "are " + std::to_string(text.size()) +
             " caractere; un cuvant are 15 (GSI-8) sau 23 (GSI-16): indexul, 4 caractere de informatie, semnul "
             "si 8 sau 16 caractere de date.",
         file, line);
  }
  if (!Digit(text[0]) || !Digit(text[1])) Fail(word, "nu incepe cu indexul cuvantului (doua cifre).", file, line);
  for (size_t k = 2; k < 6; ++k) {
    // Positions 3 to 6 may hold digits or dots; the last of them, text[5], is taken as the unit.
    if (!Digit(text[k]) && text[k] != '.') {
      Fail(word, "are in pozitiile 3-6 " + QuotedField(text.substr(2, 4)) + "; acolo stau cifre sau puncte.", file,
           line);
    }
  }
  if (text[6] != '+' && text[6] != '-') Fail(word, "nu are semnul (+ sau -) in pozitia 7.", file, line);
  GsiWord w;
  w.index = (text[0] - '0') * 10 + (text[1] - '0');
  w.unit = text[5];
  w.negative = text[6] == '-';
  // The data keeps its leading zeros and blanks; each converter checks it for its own use.
  w.data = text.substr(kHead);
  w.text = word;
  return w;
}

// The data as a whole number: GSI numbers have no decimal point.
uint64_t Digits(const GsiWord& word, const char* what, const std::string& file, int32_t line) {
  uint64_t n = 0;
  for (char c : word.data) {
    if (!Digit(c)) {
      Fail(word.text, std::string("(") + what + ") nu are un numar dupa semn (numai cifre, fara punct zecimal).", file,
           line);
    }
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

GsiValue Signed(const GsiWord& word, double value, int decimals) {
  // A minus sign on a zero value is dropped, so no -0 is returned.
  return {word.negative && value != 0 ? -value : value, decimals};
}

// 1 US survey foot = 1200/3937 m.
constexpr double kFootNumerator = 1200.0;
constexpr double kFootDenominator = 3937.0;

}  // namespace

const GsiWord* GsiBlock::Find(int32_t index) const {
  // If a block repeats an index, the first word with it wins; nullptr when none has it.
  for (const GsiWord& w : words) {
    if (w.index == index) return &w;
  }
  return nullptr;
}

GsiBlock ParseGsiBlock(std::string_view text, const std::string& file, int32_t line) {
  GsiBlock block;
  block.line = line;
  size_t at = 0;
  while (at < text.size() && Blank(text[at])) ++at;
  // Only one '*' is skipped, and only before the first word.
  if (at < text.size() && text[at] == '*') ++at;  // a GSI-16 block
  while (at < text.size()) {
    if (Blank(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !Blank(text[end])) ++end;
    // Each word ends at the next blank or tab; a line of only blanks gives a block with no words.
    block.words.push_back(ParseWord(text.substr(at, end - at), file, line));
    at = end;
  }
  return block;
}

GsiValue GsiAngle(const GsiWord& word, const char* what, const std::string& file, int32_t line) {
  const uint64_t n = Digits(word, what, file, line);
  const auto v = static_cast<double>(n);
  switch (word.unit) {
    case '2':  // gon, 5 decimals: written as read
      // e.g. 10000000 is 100.00000 g.
      return Signed(word, v / 1e5, 5);
    case '3':  // decimal degrees, 5 decimals; 360 degrees are 400 grads
      // Degrees with 5 decimals times 400/360: e.g. 9000000 is 90 degrees, 9000000 / 90000 = 100
      // g.
      return Signed(word, v / 90000.0, 7);
    case '4': {  // DDDMMSSs
      const uint64_t tenths = n % 10;
      const uint64_t seconds = n / 10 % 100;
      const uint64_t minutes = n / 1000 % 100;
      // In a GSI-16 word the degrees take every digit above the last five.
      const uint64_t degrees = n / 100000;
      if (minutes > 59 || seconds > 59) {
        Fail(word.text, std::string("(") + what + ") are minute sau secunde peste 59 (grade sexagesimale: gggmmsss).",
             file, line);
      }
      // Tenths of a second: 360 degrees are 12 960 000 of them.
      const uint64_t total = ((degrees * 60 + minutes) * 60 + seconds) * 10 + tenths;
      // 32400 tenths of a second per grad: e.g. 09000000 reads as 90 degrees 0 minutes 0.0
      // seconds, 3240000 tenths, 100 g.
      return Signed(word, static_cast<double>(total) / 32400.0, 7);
    }
    case '5':  // mil, 4 decimals; 6400 mil are 400 grads
      // 4 decimals and 16 mil per grad: e.g. 16000000 is 1600 mil, 100 g.
      return Signed(word, v / 160000.0, 7);
    default:
      Fail(word.text,
           std::string("(") + what + ") are unitatea " + QuotedField(std::string_view(&word.unit, 1)) +
               ", care nu este o unitate de unghi (2 gon, 3 grade zecimale, 4 grade sexagesimale, 5 mil).",
           file, line);
  }
}

GsiValue GsiLength(const GsiWord& word, const char* what, const std::string& file, int32_t line) {
  const auto v = static_cast<double>(Digits(word, what, file, line));
  switch (word.unit) {
    case '0':  // m, last digit 1 mm
      // e.g. 00012345 is 12.345 m.
      return Signed(word, v / 1e3, 3);
    case '6':  // m, last digit 0.1 mm
      return Signed(word, v / 1e4, 4);
    case '8':  // m, last digit 0.01 mm
      return Signed(word, v / 1e5, 5);
    case '1':  // feet, last digit 1/1000 ft (0.3 mm): written to 0.01 mm
      // e.g. 1000 is 1 ft, 1200/3937 = 0.30480 m, kept to 5 decimals.
      return Signed(word, v * kFootNumerator / (kFootDenominator * 1e3), 5);
    case '7':  // feet, last digit 1/10000 ft: written to 0.001 mm
      return Signed(word, v * kFootNumerator / (kFootDenominator * 1e4), 6);
    default:
      Fail(word.text,
           std::string("(") + what + ") are unitatea " + QuotedField(std::string_view(&word.unit, 1)) +
               ", care nu este o unitate de lungime (0, 6, 8 metri; 1, 7 picioare).",
           file, line);
  }
}

std::string GsiPointName(const GsiWord& word, const std::string& file, int32_t line) {
  // Leading zeros and blanks are dropped: 00000A12 gives A12, and an all-zero or all-blank field
  // gives "0".
  const size_t start = word.data.find_first_not_of("0 ");
  std::string name = start == std::string::npos ? "0" : word.data.substr(start);
  if (name.find(',') != std::string::npos) {
    Fail(word.text,
         "(numarul punctului) contine o virgula; in carnetul de teren virgula desparte campurile, deci nu poate "
         "sta intr-un nume.",
         file, line);
  }
  return name;
}

}  // namespace geo
