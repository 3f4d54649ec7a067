#pragma once
#include <string>
#include <string_view>

namespace geo {

// Takes the next field off the front of line (separator sep): separators in
// a row and in front are skipped; when no separator is left the rest of the
// line is the field and stays in the line, so that it is returned again.
std::string NextField(std::string& line, char sep);
// The same; noSeparatorLeft tells that the last search found no separator, so
// the field is the rest of the line and no further field exists.
std::string NextField(std::string& line, char sep, bool& noSeparatorLeft);
// The text with every occurrence of c removed.
std::string RemoveChar(std::string_view text, char c);

// The fields of a field-book or coordinate line, in the order NextField takes
// them. A field the line does not have is absent: NextField hands the last
// field out again once no separator is left, and that repetition is not a
// field. Linear in the line's length.
class LineFields {
 public:
  LineFields(std::string_view line, char sep) : line_(line), sep_(sep) {}

  // The first field, used as it is (it may be empty).
  std::string Name();
  // The next field; false when the line has none (an empty field is none).
  bool Next(std::string& field);
  // The next field as a number with its blanks removed; false when absent,
  // also when it holds nothing but blanks. A malformed number reads as 0.
  bool Number(double& value);
  double NumberOr(double absent);

 private:
  // NextField on the part of the line not yet taken.
  std::string_view Take();

  std::string_view line_;
  char sep_;
  bool done_ = false;
};

}  // namespace geo
