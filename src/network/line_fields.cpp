#include "network/line_fields.h"

#include "textfile/format.h"

namespace geo {

namespace {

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
  return !field.empty();
}

bool LineFields::Number(double& value) {
  std::string field;
  if (!Next(field)) return false;
  field = RemoveChar(field, ' ');
  if (field.empty()) return false;
  value = TextToNumber(field);
  return true;
}

double LineFields::NumberOr(double absent) {
  double v;
  return Number(v) ? v : absent;
}

}  // namespace geo
