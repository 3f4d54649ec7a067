/*
 * Turns a parsed field book and a control-point file into a Network. ReadStations runs first: it
 * adds each station named by the book once and copies its matching control-point line into it.
 * ReadSightings then walks the book's events. It opens a setup on each STN record and stores each
 * sighting that has a measurement record, either as a measurement or, for an unknown name, as a
 * side shot. ControlList reads its file on the first lookup and records repeated names for
 * Warnings.
 */
#include "network/readers.h"

#include <algorithm>
#include <cmath>

#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo {

namespace {

// A measurement's angles, face right (a zenith angle over 200 g) brought to
// face left: both faces then measure the same bearing in the same setup, and
// the sine of the zenith angle, which makes a distance horizontal, is
// positive.
struct FaceLeft {
  FaceLeft(double direction, double zenith) : direction(direction), zenith(zenith) {
    // An absent zenith, or one of 200 g or less, stays as read. With zenith 270 g and direction
    // 350 g, the zenith becomes 130 g and the direction is 350 less 200.
    if (zenith == NO_VALUE || zenith <= 200) return;
    this->direction = NormalizeGrad(direction - 200.0);
    this->zenith = 400.0 - zenith;
    faceRight = true;
  }
  double direction;
  double zenith;
  bool faceRight = false;
};

}  // namespace

const std::vector<Reper>* ControlList::LinesOf(const std::string& name) {
  if (!loaded_) {
    std::unordered_map<std::string, int32_t> firstLine;
    int32_t line = 0;
    std::vector<Reper> read;
    try {
      read = ReadCoordinateList(fileName_);
    } catch (const RunError& e) {
      // A missing file is accepted only when mayBeMissing_ is set, and it then reads as an empty
      // list; any other error propagates.
      if (!mayBeMissing_ || e.code() != kFileNotFound) throw;
    }
    for (Reper& r : read) {
      ++line;
      if (r.name.empty()) continue;  // an empty line
      const auto [first, isNew] = firstLine.emplace(r.name, line);
      if (isNew) {
        named_.emplace_back(line, r.name);
        lines_[r.name].push_back(std::move(r));
        continue;
      }
      // A repeat is compared with the first line of its name. Identical coordinates give only a
      // warning and are not stored, so lines_ holds one Reper per name.
      const Reper& earlier = lines_[r.name].front();
      const std::string at = std::to_string(first->second);
      if (r.x != earlier.x || r.y != earlier.y || r.z != earlier.z) {
        throw RunError(kInvalidInput, fileName_, line,
                       "Reperul " + r.name + " apare si la linia " + at +
                           ", cu alte coordonate; scrieti fiecare reper o singura data, cu coordonatele bune.");
      }
      repeated_.push_back({line, "reperul " + r.name + " este scris din nou, cu aceleasi coordonate (ca la linia " +
                                     at + "), si a fost luat o singura data."});
    }
    loaded_ = true;
  }
  const auto it = lines_.find(name);
  return it == lines_.end() ? nullptr : &it->second;
}

int32_t ControlList::LineOf(const std::string& name) const {
  for (const auto& [line, named] : named_) {
    if (named == name) return line;
  }
  // 0 means the name is not in the file, since lines count from 1.
  return 0;
}

std::vector<FieldBookWarning> ControlList::Warnings(const Network& network) const {
  // Before the first LinesOf call the file is unread, so the list gives no warnings.
  std::vector<FieldBookWarning> warnings = repeated_;
  for (const auto& [line, name] : named_) {
    if (network.Find(name) == NOT_FOUND) {
      warnings.push_back({line, "reperul " + name + " nu apare in carnetul de teren si a fost ignorat."});
    }
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const FieldBookWarning& a, const FieldBookWarning& b) { return a.line < b.line; });
  return warnings;
}

void LookUpControlPoint(Network& network, int32_t s, bool constrained, ControlList& list, ControlPointData& data) {
  Statie& station = network[s];
  const std::vector<Reper>* lines = list.LinesOf(station.name);
  if (lines == nullptr) return;
  for (const Reper& r : *lines) {
    data.controlPoints.push_back(r);
    // Sums and counts are kept per coordinate and skip NO_VALUE, so a line with x and y but no z
    // adds to countX and countY only.
    if (r.x != NO_VALUE) {
      data.controlSumX += r.x;
      ++data.countX;
    }
    if (r.y != NO_VALUE) {
      data.controlSumY += r.y;
      ++data.countY;
    }
    if (r.z != NO_VALUE) {
      data.controlSumZ += r.z;
      ++data.countZ;
    }
    // The given coordinates take the line's values even where they are NO_VALUE; when constrained,
    // the working coordinates take them too.
    station.givenX = r.x;
    station.givenY = r.y;
    station.givenZ = r.z;
    if (constrained) {
      station.x = r.x;
      station.y = r.y;
      station.z = r.z;
    }
    station.isControl = 1;
    ++data.controlPointCount;
  }
}

void ReadStations(const FieldBook& book, bool constrained, ControlList& list, Network& network,
                  ControlPointData& data) {
  for (const FieldLine& line : book.lines) {
    // Each name is added once, at its first naming record, so point indices follow first
    // occurrence in the book.
    if (!line.NamesStation() || network.Find(line.name) != NOT_FOUND) continue;
    const int32_t s = network.Add(line.name);
    LookUpControlPoint(network, s, constrained, list, data);
  }
}

void ReadSightings(const FieldBook& book, Network& network, std::vector<FieldBookWarning>& warnings) {
  int32_t setup = -1;  // none before the first STN
  for (const FieldBook::Event& e : book.events) {
    const FieldLine& line = book.LineOf(e);
    if (line.record == Record::kSetup) {
      // The station's index is used without a NOT_FOUND check, so ReadStations must already have
      // added the STN record's name.
      setup = network.AddSetup(network.Find(line.name), line.number, line.height);
      continue;
    }
    // Records before the first STN have no setup to belong to and are skipped.
    if (setup < 0) continue;
    const int32_t j = network.Find(line.name);
    if (line.record == Record::kBacksightPoint) {
      // A BKB record naming an unknown point is dropped without a warning.
      if (j != NOT_FOUND) network.SetupAt(setup).backsightPoints.push_back(j);
      continue;
    }
    if (!line.IsSighting()) continue;
    const FieldLine* m = book.MeasurementOf(e);
    // A sighting without a measurement stores nothing.
    if (m == nullptr) continue;
    const DistanceKind kind = m->record == Record::kSlopeDistance        ? DistanceKind::kSlope
                              : m->record == Record::kHorizontalDistance ? DistanceKind::kHorizontal
                                                                         : DistanceKind::kNone;
    const FaceLeft angles(m->direction, m->zenith);
    if (j == NOT_FOUND) {
      // Only a side shot names a point outside the network.
      network.AddSideShot({line.name, setup, line.number, m->number, kind, angles.direction, angles.zenith, m->distance,
                           line.height, SightingKind::kSideShot, angles.faceRight});
      continue;
    }
    Measurement q;
    q.setup = setup;
    q.point = j;
    q.sightingLine = line.number;
    q.line = m->number;
    q.kind = kind;
    q.sighting = line.record == Record::kBacksight ? SightingKind::kBacksight
                 : line.record == Record::kSideShot ? SightingKind::kSideShot
                                                    : SightingKind::kForesight;
    // written keeps the record's own distance, which is horizontal for HD, before any conversion.
    q.written = m->distance;
    q.direction = angles.direction;
    q.zenith = angles.zenith;
    q.faceRight = angles.faceRight;
    q.targetHeight = line.height;
    if (kind == DistanceKind::kSlope) {
      q.distance = m->distance;
    } else if (kind == DistanceKind::kHorizontal) {
      // HD becomes slope distance by dividing by the sine of the face-left zenith: 100 m at a
      // zenith of 90 g gives about 101.25 m.
      q.distance = CheckedDiv(m->distance, std::sin(GradToRad(q.zenith)));
    }
    network.AddMeasurement(q);
    // A sight of the setup's own station is still stored, along with a warning.
    if (j == network.SetupAt(setup).station) {
      warnings.push_back({line.number, "statia " + line.name + " se vizeaza pe ea insasi; masuratoarea nu intra in "
                                                                 "compensare."});
    }
  }
}

}  // namespace geo
