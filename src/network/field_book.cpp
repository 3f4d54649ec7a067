#include "network/field_book.h"

#include <unordered_set>

#include "network/line_fields.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

Record RecordOf(std::string_view t) {
  if (t == tag::kSetup) return Record::kSetup;
  if (t == tag::kBacksightPoint) return Record::kBacksightPoint;
  if (t == tag::kBacksight) return Record::kBacksight;
  if (t == tag::kForesight) return Record::kForesight;
  if (t == tag::kSideShot) return Record::kSideShot;
  if (t == tag::kSlopeDistance) return Record::kSlopeDistance;
  if (t == tag::kHorizontalDistance) return Record::kHorizontalDistance;
  if (t == tag::kAnglesOnly) return Record::kAnglesOnly;
  return Record::kOther;
}

FieldLine ParseLine(std::string_view t, std::string_view rest, int32_t number) {
  FieldLine line;
  line.record = RecordOf(t);
  line.number = number;
  LineFields fields(rest, ',');
  switch (line.record) {
    case Record::kSetup:
      line.name = fields.Name();
      line.height = fields.NumberOr(NO_VALUE);
      break;
    case Record::kBacksightPoint:
      line.name = fields.Name();
      break;
    case Record::kBacksight:
    case Record::kForesight:
    case Record::kSideShot:
      line.name = fields.Name();
      line.height = fields.NumberOr(NO_VALUE);
      if (line.height == 0) line.height = NO_VALUE;  // a target height of 0 means none
      break;
    case Record::kSlopeDistance:
    case Record::kHorizontalDistance:
      line.direction = fields.NumberOr(NO_VALUE);
      line.zenith = fields.NumberOr(NO_VALUE);
      line.distance = fields.NumberOr(NO_VALUE);
      break;
    case Record::kAnglesOnly:
      line.direction = fields.NumberOr(NO_VALUE);
      line.zenith = fields.NumberOr(NO_VALUE);
      break;
    case Record::kOther:
      break;
  }
  return line;
}

}  // namespace

FieldBook ReadFieldBook(const std::string& fileName) {
  FieldBook book;
  TextFile file;
  file.OpenRead(fileName);
  int32_t number = 0;
  do {
    const std::string t = file.ReadField(8);
    const std::string rest = file.ReadLine();
    book.lines.push_back(ParseLine(t, rest, ++number));
  } while (!file.Eof());
  file.Close();

  std::unordered_set<std::string> network;
  for (const FieldLine& line : book.lines) {
    if (line.NamesStation()) network.insert(line.name);
  }
  const auto count = static_cast<int32_t>(book.lines.size());
  for (int32_t i = 0; i < count; ++i) {
    const FieldLine& line = book.lines[static_cast<size_t>(i)];
    if (line.IsSighting()) {
      book.events.push_back({i, i + 1 < count ? i + 1 : -1});
      const bool detail = line.record == Record::kSideShot && !network.contains(line.name);
      if (!detail) ++i;  // the line after the sighting is taken
    } else if (line.record == Record::kSetup || line.record == Record::kBacksightPoint) {
      book.events.push_back({i, -1});
    }
  }
  return book;
}

}  // namespace geo
