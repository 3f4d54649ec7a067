#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "network/field_book.h"
#include "network/model.h"
#include "network/network.h"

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
};

// The control-point file, read at the first lookup: one entry per name. A
// name listed again with the same coordinates is taken once (and warned of);
// with other coordinates it is an error naming both lines, since either could
// be the wrong one.
class ControlList {
 public:
  // mayBeMissing: a file that does not exist is an empty list (a network in
  // a local frame needs none).
  explicit ControlList(std::string fileName, bool mayBeMissing = false)
      : fileName_(std::move(fileName)), mayBeMissing_(mayBeMissing) {}
  // The entry of the name (a list of one), nullptr when the file has none.
  const std::vector<Reper>* LinesOf(const std::string& name);
  // The line of the name's entry (once read); 0 when the file has none.
  int32_t LineOf(const std::string& name) const;
  const std::string& FileName() const { return fileName_; }
  // For the report, in line order (once read): the lines whose name is no
  // station of the network (control points that match nothing) and the
  // repeated lines.
  std::vector<FieldBookWarning> Warnings(const Network& network) const;

 private:
  std::string fileName_;
  bool mayBeMissing_ = false;
  bool loaded_ = false;
  std::unordered_map<std::string, std::vector<Reper>> lines_;
  std::vector<std::pair<int32_t, std::string>> named_;  // line, name of every first line of a name
  std::vector<FieldBookWarning> repeated_;
};

// Looks the new station s up in the control list; every matching line is
// recorded; it makes the station a control point and, when the adjustment is
// constrained, gives it the listed coordinates.
void LookUpControlPoint(Network& network, int32_t s, bool constrained, ControlList& list, ControlPointData& data);

// One station per name of the setup, backsight and foresight lines (every
// such line, also one that follows a sighting), in order of first
// occurrence, each looked up in the control list.
void ReadStations(const FieldBook& book, bool constrained, ControlList& list, Network& network,
                  ControlPointData& data);

// The setups and their measurements: every STN record is a setup of its
// own; each sighting after one, with its measurement (SD, HD or HV), is a
// measurement of that setup (a horizontal distance becomes the slope
// distance), or a side shot when it names a point outside the network.
// Values are kept as measured, but a reading taken face right (zenith angle
// over 200 g), which is brought to face left: direction - 200 g, zenith angle
// 400 g - zenith. A sighting of the station itself is kept and warned of.
void ReadSightings(const FieldBook& book, Network& network, std::vector<FieldBookWarning>& warnings);

}  // namespace geo
