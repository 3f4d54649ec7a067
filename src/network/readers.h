#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "network/model.h"

namespace geo {

// What the control-point lookups of one provisional computation gather.
struct ControlPointData {
  // One entry per matching line of <base>.REP, in the order matched.
  std::vector<Reper> controlPoints;
  int32_t controlPointCount = 0;
  // Sums of the coordinates that have a value, and how many entered each sum
  // (a line without z or y leaves it out).
  double controlSumX = 0;
  double controlSumY = 0;
  double controlSumZ = 0;
  int32_t countX = 0;
  int32_t countY = 0;
  int32_t countZ = 0;

  // <base>.REP, read at the first lookup: the lines of each name in file order.
  bool loaded = false;
  std::unordered_map<std::string, std::vector<Reper>> lines;
};

// The fields of a field-book or coordinate line, taken off with NextField. A
// field the line does not have is absent: NextField hands the last field out
// again once no separator is left, and that repetition is not a field.
class LineFields {
 public:
  LineFields(std::string line, char sep) : line_(std::move(line)), sep_(sep) {}

  // The first field, used as it is (it may be empty).
  std::string Name();
  // The next field; false when the line has none (an empty field is none).
  bool Next(std::string& field);
  // The next field as a number with its blanks removed; false when absent,
  // also when it holds nothing but blanks. A malformed number reads as 0.
  bool Number(double& value);
  double NumberOr(double absent);
  // The next field as a number with its blanks removed, where a field of
  // blanks reads as 0 like any malformed number; `absent` only when the line
  // has no further field.
  double ReadingOr(double absent);

 private:
  std::string line_;
  char sep_;
  bool done_ = false;
};

// Reads one line of the control-point file: name, x, y, z separated by
// blanks. A coordinate the line does not have is NO_VALUE.
Reper ParseControlPointLine(const std::string& line);

// Every line of a coordinate list (<base>.PRO, <base>.REP) as ParseControlPointLine
// reads it. A line is read before the end is tested, so an empty file gives
// one empty line.
std::vector<Reper> ReadCoordinateList(const std::string& fileName);
// Gives every station named in the coordinate list its x, y and z; lines of
// other names are passed over.
void LoadCoordinateList(ModuleState& state, const std::string& fileName);

// One line of a coordinate list: the name, then x, y and z, each (7, decimals),
// two blanks apart.
std::string CoordinateLine(const std::string& name, double x, double y, double z, int decimals);

// Looks the new station s up in <base>.REP; every matching line is recorded;
// it makes the station a control point and, when the adjustment is
// constrained, gives it the listed coordinates.
void LookUpControlPoint(ModuleState& state, int32_t s, ControlPointData& data);

// First pass over <base>.RAW: one station per name of the setup, backsight
// and foresight records, in order of first occurrence, each looked up in the
// control-point file. Uses state.baseName and state.constrainedAdjustment.
void ReadStations(ModuleState& state, ControlPointData& data);

// Second pass over <base>.RAW: instrument heights and the cells of the link
// table (which must be sized already); distances are multiplied by k. When
// touched is given, every (station, point) cell written is appended to it.
void ReadSightings(ModuleState& state, double k, std::vector<std::pair<int32_t, int32_t>>* touched = nullptr);

}  // namespace geo
