#include "provisional/radiate.h"

#include <cmath>
#include <string>
#include <vector>

#include "network/readers.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

struct Position {
  double x = NO_VALUE;
  double y = NO_VALUE;
  double z = NO_VALUE;
  bool Placed() const { return x != NO_VALUE && y != NO_VALUE; }
};

struct RadiatedPoint {
  std::string name;
  double x, y, z;
  int32_t station;
};

// The stations' positions as <base>.PRO lists them; the tables stay as they are.
std::vector<Position> CurrentPositions(const ModuleState& state) {
  const int32_t n = state.lastStationIndex + 1;
  std::vector<Position> pos(static_cast<size_t>(n));
  for (int32_t s = 0; s < n; ++s) pos[s] = {state.stations[s].x, state.stations[s].y, state.stations[s].z};
  for (const Reper& r : ReadCoordinateList(MakeFileName(state.baseName, ".PRO"))) {
    const int32_t s = FindStation(state, r.name);
    if (s != NOT_FOUND) pos[s] = {r.x, r.y, r.z};
  }
  return pos;
}

// Orientation of every placed station: the mean on the circle of bearing
// minus direction over its sightings of placed points; NO_VALUE without any.
std::vector<double> Orientations(const ModuleState& state, const std::vector<Position>& pos) {
  const int32_t n = state.lastStationIndex + 1;
  std::vector<double> orientation(static_cast<size_t>(n), NO_VALUE);
  for (int32_t i = 0; i < n; ++i) {
    if (!pos[i].Placed()) continue;
    CircularMeanGrad mean;
    for (int32_t j = 0; j < n; ++j) {
      const Legaturi& l = state.links[i][j];
      if (j == i || l.direction == NO_VALUE || !pos[j].Placed()) continue;
      double dx = pos[j].x - pos[i].x;
      double dy = pos[j].y - pos[i].y;
      if (dx == 0 && dy == 0) continue;  // no bearing to a point on the station
      mean.Add(NormalizeGrad(RadToGrad(Bearing(dx, dy)) - l.direction));
    }
    if (mean.Count() > 0) orientation[i] = mean.Mean();
  }
  return orientation;
}

std::string PointLine(const RadiatedPoint& p) { return CoordinateLine(p.name, p.x, p.y, p.z, 3); }

}  // namespace

void ComputeRadiatedPoints(ModuleState& state, Console& /*console*/, MessageBoxes& messages) {
  TextFile report;
  report.OpenAppend(MakeFileName(state.baseName, ".RAP"));

  const std::vector<Position> pos = CurrentPositions(state);
  const std::vector<double> orientation = Orientations(state, pos);
  const double k = state.distanceCoefficient;

  std::vector<RadiatedPoint> points;
  TextFile raw;
  raw.OpenRead(MakeFileName(state.baseName, ".RAW"));
  int32_t cur = NOT_FOUND;  // no station set up yet
  double ih = NO_VALUE;     // instrument height of the current setup
  do {
    const std::string tag = raw.ReadField(8);
    std::string rest = raw.ReadLine();
    if (tag == "STN     ") {
      LineFields fields(std::move(rest), ',');
      cur = FindStation(state, fields.Name());
      ih = fields.NumberOr(NO_VALUE);
      continue;
    }
    if (tag != "SS      " && tag != "BS      " && tag != "FS      ") continue;

    LineFields fields(std::move(rest), ',');
    const std::string target = fields.Name();
    double th = fields.ReadingOr(NO_VALUE);
    if (th == 0) th = NO_VALUE;  // a target height of 0 means none
    const bool known = FindStation(state, target) != NOT_FOUND;
    // A backsight or foresight of an unknown point is no sighting: its next
    // line is a record of its own. A side shot is radiated from here.
    if (!known && tag != "SS      ") continue;

    // The measurement line belongs to the sighting whatever its tag.
    const std::string mtag = raw.ReadField(8);
    std::string mrest = raw.ReadLine();
    if (known || cur == NOT_FOUND) continue;
    const bool sd = mtag == "SD      ";
    const bool hd = mtag == "HD      ";
    if (!sd && !hd) continue;  // "HV      " fixes nothing
    const Position& st = pos[cur];
    if (!st.Placed() || orientation[cur] == NO_VALUE) continue;

    LineFields m(std::move(mrest), ',');
    const double direction = m.NumberOr(NO_VALUE);
    const double zenith = m.NumberOr(NO_VALUE);
    const double distance = m.NumberOr(NO_VALUE);
    if (direction == NO_VALUE || distance == NO_VALUE || (sd && zenith == NO_VALUE)) continue;

    double horizontal;
    double slope = NO_VALUE;
    if (sd) {
      slope = distance;
      horizontal = Checked(distance * std::sin(GradToRad(zenith)) * k);
    } else {
      horizontal = Checked(distance * k);
      if (zenith != NO_VALUE) slope = CheckedDiv(distance, std::sin(GradToRad(zenith)));
    }
    const double theta = GradToRad(NormalizeGrad(orientation[cur] + direction));
    RadiatedPoint p;
    p.name = target;
    p.station = cur;
    p.x = Checked(st.x + horizontal * std::cos(theta));
    p.y = Checked(st.y + horizontal * std::sin(theta));
    p.z = NO_VALUE;
    if (st.z != NO_VALUE && ih != NO_VALUE && slope != NO_VALUE && th != NO_VALUE) {
      p.z = Checked(st.z + ih + slope * k * std::cos(GradToRad(zenith)) - th);
    }
    points.push_back(std::move(p));
  } while (!raw.Eof());
  raw.Close();

  const std::string count = "Puncte radiate calculate:" + FormatInt(static_cast<int32_t>(points.size()));
  report.EndLine();
  report.WriteLine("CALCUL PUNCTE RADIATE");
  report.WriteLine(std::string(21, '-'));
  for (const RadiatedPoint& p : points) {
    report.WriteLine(PointLine(p) + "  (" + state.stations[p.station].name + ")");
  }
  report.EndLine();
  report.WriteLine(count);

  TextFile rad;
  rad.OpenRewrite(MakeFileName(state.baseName, ".RAD"));
  for (const RadiatedPoint& p : points) rad.WriteLine(PointLine(p));
  rad.Close();
  report.Close();

  messages.ShowMessage(count);
}

}  // namespace geo
