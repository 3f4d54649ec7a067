#include "provisional/radiate.h"

#include <cmath>

#include "geodesy/height.h"
#include "geodesy/plane.h"
#include "network/coordinate_list.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/output_files.h"
#include "textfile/report_text.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// Orientation of every placed station; NO_VALUE without a usable sighting.
std::vector<double> Orientations(const Network& network) {
  std::vector<double> orientation(static_cast<size_t>(network.Count()), NO_VALUE);
  for (int32_t i = 0; i < network.Count(); ++i) {
    const std::vector<OrientationTerm> terms = OrientationTerms(network, i);
    if (!terms.empty()) orientation[static_cast<size_t>(i)] = MeanOrientation(terms, 0.0);
  }
  return orientation;
}

std::string PointLine(const RadiatedPoint& p) { return CoordinateLine(p.name, p.x, p.y, p.z, 3); }

}  // namespace

std::vector<RadiatedPoint> ComputeSideShots(const Network& network, const FieldBook& book, double k) {
  const std::vector<double> orientation = Orientations(network);
  std::vector<RadiatedPoint> points;
  int32_t cur = NOT_FOUND;  // no station set up yet
  double ih = NO_VALUE;     // instrument height of the current setup
  for (const FieldBook::Event& e : book.events) {
    const FieldLine& line = book.LineOf(e);
    if (line.record == Record::kSetup) {
      cur = network.Find(line.name);
      ih = line.height;
      continue;
    }
    if (line.record != Record::kSideShot || cur == NOT_FOUND || network.Find(line.name) != NOT_FOUND) continue;
    const FieldLine* m = book.MeasurementOf(e);
    // "HV" fixes nothing.
    if (m == nullptr || m->record == Record::kAnglesOnly) continue;
    const Statie& st = network[cur];
    const double o = orientation[static_cast<size_t>(cur)];
    if (!HasPosition(st) || o == NO_VALUE) continue;
    const bool slope = m->record == Record::kSlopeDistance;
    if (m->direction == NO_VALUE || m->distance == NO_VALUE || (slope && m->zenith == NO_VALUE)) continue;

    double horizontal;
    double slopeDistance = NO_VALUE;
    if (slope) {
      slopeDistance = m->distance;
      horizontal = Checked(HorizontalFromSlope(m->distance, m->zenith) * k);
    } else {
      horizontal = Checked(m->distance * k);
      if (m->zenith != NO_VALUE) slopeDistance = CheckedDiv(m->distance, std::sin(GradToRad(m->zenith)));
    }
    RadiatedPoint p;
    p.name = line.name;
    p.station = cur;
    const PlanePoint pos = PolarPoint(st.x, st.y, NormalizeGrad(o + m->direction), horizontal);
    p.x = pos.x;
    p.y = pos.y;
    if (st.z != NO_VALUE && ih != NO_VALUE && slopeDistance != NO_VALUE && line.height != NO_VALUE) {
      p.z = TrigonometricHeight(st.z, ih, HeightDifference(slopeDistance, m->zenith), line.height);
    }
    points.push_back(std::move(p));
  }
  return points;
}

std::string ComputeRadiatedPoints(const ModuleState& state) {
  const std::string& base = state.baseName;
  const Network current = CurrentNetwork(state);
  const FieldBook book = ReadFieldBook(MakeFileName(base, ".RAW"));
  const std::vector<RadiatedPoint> points = ComputeSideShots(current, book, state.distanceCoefficient);

  const std::string count = "Puncte radiate calculate:" + FormatInt(static_cast<int32_t>(points.size()));
  OutputFiles files;
  TextFile report;
  files.Append(report, MakeFileName(base, ".RAP"));
  WriteHeading(report, "CALCUL PUNCTE RADIATE");
  for (const RadiatedPoint& p : points) report.WriteLine(PointLine(p) + "  (" + current[p.station].name + ")");
  report.EndLine();
  report.WriteLine(count);
  TextFile rad;
  files.Rewrite(rad, MakeFileName(base, ".RAD"));
  for (const RadiatedPoint& p : points) rad.WriteLine(PointLine(p));
  rad.Close();
  report.Close();
  files.Commit();
  return count;
}

}  // namespace geo
