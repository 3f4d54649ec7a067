#pragma once
#include <cstdint>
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
  enum class Kind { kAbsent, kNumber, kMalformed };
  // The next field as a number with its blanks removed: absent when the line
  // has none or it holds nothing but blanks; malformed when it is not a
  // number (also nan, inf, hexadecimal, a comma, a value too large for a
  // double). text is the field as the line has it.
  Kind Number(double& value, std::string& text);

 private:
  // NextField on the part of the line not yet taken.
  std::string_view Take();

  std::string_view line_;
  char sep_;
  bool done_ = false;
};

// The fields of one line of a named file, read so that what is wrong stops
// the reading with RunError 106 naming the file, the line and the field.
class CheckedFields {
 public:
  CheckedFields(std::string_view line, char sep, const std::string& file, int32_t number)
      : fields_(line, sep), sep_(sep), file_(file), number_(number) {}

  // The first field as a point name: no blank or tab in it, at most 255
  // characters, and not empty unless allowed (an empty line of a coordinate
  // list names no point).
  std::string Name(bool mayBeEmpty = false);
  // The next field as a number; false when absent. what names the value in
  // an error ("directia").
  bool Next(double& value, const char* what);
  // The same, NO_VALUE (-9999) when absent.
  double Number(const char* what);
  // The same, where the value must be there; record says what the line holds.
  double Required(const char* what, const std::string& record);
  // The line holds at most n fields (checked before any is read, so that a
  // number split by a comma is told as such).
  void AtMost(int n, const std::string& record) const;
  // The field the last Number read, as the line has it (shortened when long).
  std::string LastText() const;
  [[noreturn]] void Fail(const std::string& detail) const;

 private:
  LineFields fields_;
  char sep_;
  const std::string& file_;
  int32_t number_;
  std::string last_;
};

// A value as the text of an error, quoted; a long one shortened.
std::string QuotedField(std::string_view text);

}  // namespace geo
