#include "network/readers.h"

#include <algorithm>
#include <cmath>

#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/errors.h"

namespace geo {

const std::vector<Reper>* ControlList::LinesOf(const std::string& name) {
  if (!loaded_) {
    std::unordered_map<std::string, int32_t> firstLine;
    int32_t line = 0;
    for (Reper& r : ReadCoordinateList(fileName_)) {
      ++line;
      if (r.name.empty()) continue;  // an empty line
      const auto [first, isNew] = firstLine.emplace(r.name, line);
      if (isNew) {
        named_.emplace_back(line, r.name);
        lines_[r.name].push_back(std::move(r));
        continue;
      }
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

std::vector<FieldBookWarning> ControlList::Warnings(const Network& network) const {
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
    if (!line.NamesStation() || network.Find(line.name) != NOT_FOUND) continue;
    const int32_t s = network.Add(line.name);
    LookUpControlPoint(network, s, constrained, list, data);
  }
}

void ReadSightings(const FieldBook& book, Network& network) {
  int32_t cur = NOT_FOUND;  // no station set up yet
  for (const FieldBook::Event& e : book.events) {
    const FieldLine& line = book.LineOf(e);
    if (line.record == Record::kSetup) {
      cur = network.Find(line.name);
      if (cur != NOT_FOUND) network[cur].instrumentHeight = line.height;
      continue;
    }
    if (!line.IsSighting()) continue;
    const int32_t j = network.Find(line.name);
    const FieldLine* m = book.MeasurementOf(e);
    // A sighting before any setup, of a point outside the network or without
    // a measurement stores nothing.
    if (j == NOT_FOUND || cur == NOT_FOUND || m == nullptr) continue;

    Legaturi& cell = network.Measure(cur, j);
    cell.targetHeight = line.height;
    cell.direction = m->direction;
    cell.zenith = m->zenith;
    if (m->record == Record::kAnglesOnly || m->distance == NO_VALUE) continue;
    double distance = m->distance;
    if (m->record == Record::kHorizontalDistance) {
      // The slope distance needs the zenith angle.
      if (cell.zenith == NO_VALUE) continue;
      distance = CheckedDiv(distance, std::sin(GradToRad(cell.zenith)));
    }
    cell.distance = distance;
  }
}

}  // namespace geo
