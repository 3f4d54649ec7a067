#include "network/line_fields.h"

#include "textfile/format.h"

namespace geo {

std::string NextField(std::string& line, char sep, bool& noSeparatorLeft) {
  const size_t start = line.find_first_not_of(sep);
  if (start == std::string::npos) {
    // Nothing but separators: they are all taken, and so is the line.
    noSeparatorLeft = line.empty();
    line.clear();
    return std::string();
  }
  const size_t end = line.find(sep, start);
  noSeparatorLeft = end == std::string::npos;
  if (noSeparatorLeft) {
    line.erase(0, start);
    return line;
  }
  std::string field = line.substr(start, end - start);
  line.erase(0, end + 1);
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

std::string_view LineFields::Take() {
  const size_t start = line_.find_first_not_of(sep_);
  if (start == std::string_view::npos) {
    done_ = line_.empty();
    line_ = {};
    return {};
  }
  const size_t end = line_.find(sep_, start);
  done_ = end == std::string_view::npos;
  if (done_) {
    line_.remove_prefix(start);
    return line_;
  }
  const std::string_view field = line_.substr(start, end - start);
  line_.remove_prefix(end + 1);
  return field;
}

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
