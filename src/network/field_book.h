#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/model.h"

namespace geo {

// The record tags of a field book: the first eight characters of a line,
// compared whole, with case and trailing blanks.
namespace tag {
inline constexpr std::string_view kSetup = "STN     ";           // station, instrument height
inline constexpr std::string_view kBacksightPoint = "BKB     ";   // the setup's backsight point
inline constexpr std::string_view kBacksight = "BS      ";        // point, target height
inline constexpr std::string_view kForesight = "FS      ";        // point, target height
inline constexpr std::string_view kSideShot = "SS      ";         // point, target height
inline constexpr std::string_view kSlopeDistance = "SD      ";    // direction, zenith, slope distance
inline constexpr std::string_view kHorizontalDistance = "HD      ";  // direction, zenith, horizontal distance
inline constexpr std::string_view kAnglesOnly = "HV      ";       // direction, zenith
}  // namespace tag

enum class Record : uint8_t {
  kSetup,
  kBacksightPoint,
  kBacksight,
  kForesight,
  kSideShot,
  kSlopeDistance,
  kHorizontalDistance,
  kAnglesOnly,
  kOther,
};

// One line of the field book, its fields read by the one rule: fields are
// comma-separated; a numeric field loses its blanks and is absent (NO_VALUE)
// when the line does not have it or it holds nothing but blanks.
//
// What cannot be right stops the reading with an error that names the file,
// the line and the field: a point name that is empty, longer than 255
// characters or holds a blank or a tab (the coordinate lists separate their
// fields by blanks and could not hold it), a field that is not a number, a
// value outside its physical range (directions and zenith angles outside
// 0..400 g, a zenith angle of 0, 200 or 400 g with a distance, a distance not
// above 0 or over 100 km, an instrument or target height over 100 m either
// way), an SD or HD line without its three values, and a line with more
// fields than its record has (a comma written as the decimal mark splits a
// number in two). What no text file holds is refused by TextFile.
struct FieldLine {
  Record record = Record::kOther;
  int32_t number = 0;  // in the file, from 1
  std::string name;    // setup, backsight point and sightings: the point
  // Setup: the instrument height (m). Sightings: the target height (m), none
  // when it reads as 0.
  double height = NO_VALUE;
  // Measurements: the horizontal direction and the zenith angle (grads), the
  // distance (m, slope or horizontal as the tag says; none for HV).
  double direction = NO_VALUE;
  double zenith = NO_VALUE;
  double distance = NO_VALUE;

  bool NamesStation() const {
    return record == Record::kSetup || record == Record::kBacksightPoint || record == Record::kBacksight ||
           record == Record::kForesight;
  }
  bool IsSighting() const {
    return record == Record::kBacksight || record == Record::kForesight || record == Record::kSideShot;
  }
  bool IsMeasurement() const {
    return record == Record::kSlopeDistance || record == Record::kHorizontalDistance ||
           record == Record::kAnglesOnly;
  }
};

// A record that the computations pass over, for the report's warnings: its
// line (from 1) and what was passed over.
struct FieldBookWarning {
  int32_t line;
  std::string text;
};

// What the field book says, walked once. `lines` holds every line; `events`
// the setups, backsight points and sightings in order. The line after a
// sighting is its measurement (only SD, HD and HV lines measure) and belongs
// to it; it is no event of its own, except after a side shot of a point
// outside the network (a point that no STN, BKB, BS or FS line names), where
// it is read as a line of its own as well.
struct FieldBook {
  struct Event {
    int32_t line;         // index into lines
    int32_t measurement;  // sightings: index of the line after it, -1 at the end of the file
  };
  std::string fileName;  // as it was opened
  std::vector<FieldLine> lines;
  std::vector<Event> events;
  // Unknown tags, measurements without a sighting, sightings without a
  // measurement or before the first setup, in line order.
  std::vector<FieldBookWarning> warnings;

  const FieldLine& LineOf(const Event& e) const { return lines[static_cast<size_t>(e.line)]; }
  // The measurement of a sighting; nullptr when the line after it is none.
  const FieldLine* MeasurementOf(const Event& e) const {
    if (e.measurement < 0) return nullptr;
    const FieldLine& m = lines[static_cast<size_t>(e.measurement)];
    return m.IsMeasurement() ? &m : nullptr;
  }
};

// Reads the field book. A line is read before the end is tested, so an empty
// file holds one empty line. Errors as above (RunError 106 with the line and
// what is wrong there).
FieldBook ReadFieldBook(const std::string& fileName);

}  // namespace geo
