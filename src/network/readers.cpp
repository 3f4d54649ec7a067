#include "network/readers.h"

#include <cmath>

#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

bool IsStationRecord(const std::string& tag) {
  return tag == "STN     " || tag == "BKB     " || tag == "BS      " || tag == "FS      ";
}
bool IsSightingRecord(const std::string& tag) { return tag == "SS      " || tag == "BS      " || tag == "FS      "; }

void LoadControlPoints(const std::string& baseName, ControlPointData& data) {
  for (Reper& r : ReadCoordinateList(MakeFileName(baseName, ".REP"))) {
    auto& entries = data.lines[r.name];
    entries.push_back(std::move(r));
  }
  data.loaded = true;
}

}  // namespace

std::string LineFields::Name() {
  if (done_) return std::string();
  return NextField(line_, sep_, done_);
}

bool LineFields::Next(std::string& field) {
  if (done_) return false;
  field = NextField(line_, sep_, done_);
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

double LineFields::ReadingOr(double absent) {
  std::string field;
  return Next(field) ? TextToNumber(RemoveChar(field, ' ')) : absent;
}

std::vector<Reper> ReadCoordinateList(const std::string& fileName) {
  std::vector<Reper> lines;
  TextFile file;
  file.OpenRead(fileName);
  do {
    lines.push_back(ParseControlPointLine(file.ReadLine()));
  } while (!file.Eof());
  file.Close();
  return lines;
}

void LoadCoordinateList(ModuleState& state, const std::string& fileName) {
  for (const Reper& r : ReadCoordinateList(fileName)) {
    const int32_t s = FindStation(state, r.name);
    if (s == NOT_FOUND) continue;
    Statie& station = state.stations[size_t(s)];
    station.x = r.x;
    station.y = r.y;
    station.z = r.z;
  }
}

std::string CoordinateLine(const std::string& name, double x, double y, double z, int decimals) {
  std::string line = name;
  line += "  ";
  AppendFixed(line, x, 7, decimals);
  line += "  ";
  AppendFixed(line, y, 7, decimals);
  line += "  ";
  AppendFixed(line, z, 7, decimals);
  return line;
}

Reper ParseControlPointLine(const std::string& line) {
  LineFields fields(line, ' ');
  Reper r;
  r.name = fields.Name();
  r.x = r.y = r.z = NO_VALUE;
  // A coordinate the line does not have stays without value.
  double v;
  if (fields.Number(v)) {
    r.x = v;
    if (fields.Number(v)) {
      r.y = v;
      if (fields.Number(v)) r.z = v;
    }
  }
  return r;
}

void LookUpControlPoint(ModuleState& state, int32_t s, ControlPointData& data) {
  if (!data.loaded) LoadControlPoints(state.baseName, data);
  Statie& station = state.stations[size_t(s)];
  auto it = data.lines.find(station.name);
  if (it == data.lines.end()) return;
  for (const Reper& r : it->second) {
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
    if (state.constrainedAdjustment == 1) {
      station.x = r.x;
      station.y = r.y;
      station.z = r.z;
    }
    station.isControl = 1;
    ++data.controlPointCount;
  }
}

void ReadStations(ModuleState& state, ControlPointData& data) {
  ResetStations(state);
  TextFile file;
  file.OpenRead(MakeFileName(state.baseName, ".RAW"));
  do {
    const std::string tag = file.ReadField(8);
    std::string rest = file.ReadLine();
    if (!IsStationRecord(tag)) continue;
    const std::string name = LineFields(std::move(rest), ',').Name();
    if (FindStation(state, name) == NOT_FOUND) {
      const int32_t s = AddStation(state, name);
      LookUpControlPoint(state, s, data);
    }
  } while (!file.Eof());
  file.Close();
  state.stations.shrink_to_fit();
}

void ReadSightings(ModuleState& state, double k, std::vector<std::pair<int32_t, int32_t>>* touched) {
  TextFile file;
  file.OpenRead(MakeFileName(state.baseName, ".RAW"));
  int32_t cur = NOT_FOUND;  // no station set up yet
  do {
    const std::string tag = file.ReadField(8);
    std::string rest = file.ReadLine();
    if (tag == "STN     ") {
      LineFields fields(std::move(rest), ',');
      cur = FindStation(state, fields.Name());
      if (cur != NOT_FOUND) state.stations[size_t(cur)].instrumentHeight = fields.NumberOr(NO_VALUE);
      continue;
    }
    if (!IsSightingRecord(tag)) continue;

    LineFields fields(std::move(rest), ',');
    const std::string target = fields.Name();
    const double th = fields.ReadingOr(0.0);
    const int32_t j = FindStation(state, target);
    if (j == NOT_FOUND) continue;  // the next line is a record of its own

    // The measurement line belongs to the sighting whatever its tag.
    const std::string mtag = file.ReadField(8);
    std::string mrest = file.ReadLine();
    if (cur == NOT_FOUND) continue;  // a sighting before any setup is passed over
    const bool sd = mtag == "SD      ";
    const bool hd = mtag == "HD      ";
    if (!sd && !hd && mtag != "HV      ") continue;

    Legaturi& cell = state.links[size_t(cur)][size_t(j)];
    cell.targetHeight = th == 0.0 ? NO_VALUE : th;  // a target height of 0 means none
    LineFields m(std::move(mrest), ',');
    cell.direction = m.NumberOr(NO_VALUE);
    cell.zenith = m.NumberOr(NO_VALUE);
    double distance;
    if ((sd || hd) && m.Number(distance)) {
      bool store = true;
      if (hd) {
        // The slope distance needs the zenith angle.
        if (cell.zenith == NO_VALUE) {
          store = false;
        } else {
          distance = CheckedDiv(distance, std::sin(GradToRad(cell.zenith)));
        }
      }
      if (store) {
        if (distance != NO_VALUE) distance = Checked(distance * k);
        cell.distance = distance;
      }
    }
    if (touched) touched->emplace_back(cur, j);
  } while (!file.Eof());
  file.Close();
}

}  // namespace geo
