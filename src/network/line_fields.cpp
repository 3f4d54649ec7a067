/*
 * Splits a text line into fields at a separator and reads them as point names and numbers.
 * TakeField does all the splitting. LineFields keeps TakeField's no-separator-left flag as done_,
 * so the last field is handed out only once. CheckedFields checks each field it takes from its
 * LineFields and throws a RunError naming the file and line on the first problem.
 */
#include "network/line_fields.h"

#include "network/model.h"
#include "textfile/errors.h"
#include "textfile/format.h"

namespace geo {

namespace {

constexpr size_t kLongestName = 255;

// The next field of line: separators in front are skipped; the field ends at
// the next separator, which is taken with it. When none is left the field
// is the rest, and the line keeps it. Returns the field; line is what is left.
std::string_view TakeField(std::string_view& line, char sep, bool& noSeparatorLeft) {
  const size_t start = line.find_first_not_of(sep);
  if (start == std::string_view::npos) {
    // Nothing but separators: they are all taken, and so is the line.
    noSeparatorLeft = line.empty();
    line = {};
    return {};
  }
  const size_t end = line.find(sep, start);
  noSeparatorLeft = end == std::string_view::npos;
  if (noSeparatorLeft) {
    line.remove_prefix(start);
    // The view is not shortened, so this field comes back on every later call; LineFields stops
    // that through done_.
    return line;
  }
  const std::string_view field = line.substr(start, end - start);
  line.remove_prefix(end + 1);
  return field;
}

}  // namespace

std::string NextField(std::string& line, char sep, bool& noSeparatorLeft) {
  std::string_view rest(line);
  std::string field(TakeField(rest, sep, noSeparatorLeft));
  // The consumed count is the size difference, since rest views the tail of line. The field is
  // copied first because it points into line.
  line.erase(0, line.size() - rest.size());
  return field;
}

std::string NextField(std::string& line, char sep) {
  bool noSeparatorLeft;
  return NextField(line, sep, noSeparatorLeft);
}

std::string RemoveChar(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch != c) out.push_back(ch);
  }
  return out;
}

std::string_view LineFields::Take() { return TakeField(line_, sep_, done_); }

std::string LineFields::Name() {
  if (done_) return std::string();
  return std::string(Take());
}

bool LineFields::Next(std::string& field) {
  if (done_) return false;
  field = Take();
  // TakeField skips empty fields between separators, so an empty result only means none remain:
  // "A,,B" gives A, then B.
  return !field.empty();
}

LineFields::Kind LineFields::Number(double& value, std::string& text) {
  if (!Next(text)) return Kind::kAbsent;
  // Blanks inside the field are dropped before parsing, so " 12.5 " reads as 12.5, while text
  // keeps the blanks for messages.
  const std::string digits = RemoveChar(text, ' ');
  if (digits.empty()) return Kind::kAbsent;
  int status;
  value = TextToNumber(digits, status);
  return status == 0 ? Kind::kNumber : Kind::kMalformed;
}

std::string QuotedField(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string quoted = "\"";
  // A 50-character value shows as its first 40 characters plus "...", which is 43 characters
  // between the quotes.
  if (text.size() > kShown) {
    quoted.append(text.substr(0, kShown));
    quoted += "...";
  } else {
    quoted.append(text);
  }
  quoted += '"';
  return quoted;
}

std::string CheckedFields::Name(bool mayBeEmpty) {
  std::string name = fields_.Name();
  if (name.empty() && !mayBeEmpty) Fail("Lipseste numele punctului.");
  // Length is tested before blanks, so an overlong name that also holds a space reports its
  // length.
  if (name.size() > kLongestName) {
    Fail("Numele punctului " + QuotedField(name) + " are " + std::to_string(name.size()) +
         " de caractere; un nume are cel mult " + std::to_string(kLongestName) + ".");
  }
  for (char c : name) {
    if (c == ' ' || c == '\t') {
      Fail("Numele punctului " + QuotedField(name) + " contine " + (c == ' ' ? "un spatiu" : "un tab") +
           "; numele de puncte nu pot contine spatii sau tab-uri.");
    }
  }
  return name;
}

bool CheckedFields::Next(double& value, const char* what) {
  // Fail never returns, so the malformed case cannot fall through to kNumber.
  switch (fields_.Number(value, last_)) {
    case LineFields::Kind::kAbsent:
      return false;
    case LineFields::Kind::kMalformed:
      Fail(std::string("Campul ") + QuotedField(last_) + " (" + what +
           ") nu este un numar; numerele se scriu cu punct zecimal, de exemplu 123.4567.");
    case LineFields::Kind::kNumber:
      break;
  }
  return true;
}

double CheckedFields::Number(const char* what) {
  double value;
  return Next(value, what) ? value : NO_VALUE;
}

double CheckedFields::Required(const char* what, const std::string& record) {
  double value;
  if (!Next(value, what)) Fail(std::string("Lipseste ") + what + ": " + record + ".");
  return value;
}

void CheckedFields::AtMost(int n, const std::string& record) const {
  // Probes a copy, so the fields still to be read stay unread. With n = 3, "A,1,2,3" fails on "3",
  // the field at k == 3.
  LineFields probe = fields_;
  std::string field;
  for (int k = 0; probe.Next(field); ++k) {
    if (k == n) {
      Fail("Prea multe campuri (" + QuotedField(field) + " este in plus): " + record +
           (sep_ == ',' ? ", despartite prin virgula; zecimalele se scriu cu punct."
                        : "; un numar nu contine spatii."));
    }
  }
}

std::string CheckedFields::LastText() const { return QuotedField(last_); }

// file_ is a reference, so the name passed to the constructor must outlive this object.
void CheckedFields::Fail(const std::string& detail) const { throw RunError(kInvalidInput, file_, number_, detail); }

}  // namespace geo
