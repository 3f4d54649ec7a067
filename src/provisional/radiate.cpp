/*
 * Computes side-shot points by polar radiation from placed, oriented setups and writes them out.
 * ComputeSideShots first gives each setup an orientation from its sightings. It then turns each
 * usable side shot into a plane position from the station, using bearing and horizontal distance,
 * and adds a trigonometric height when all height inputs are known. ComputeRadiatedPoints works on
 * a copy of the network reread from <base>.PRO and writes the report section and <base>.RAD
 * through one OutputFiles commit. It keeps the points rounded as listed, and adopts the copy into
 * the state only when the list was edited.
 */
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

std::string PointLine(const RadiatedPoint& p) { return CoordinateLine(p.name, p.x, p.y, p.z, 3); }

}  // namespace

std::vector<RadiatedPoint> ComputeSideShots(const Network& network, double k) {
  // Orientation of every setup on a placed station; NO_VALUE without a
  // usable sighting.
  std::vector<double> orientation(static_cast<size_t>(network.SetupCount()), NO_VALUE);
  for (int32_t s = 0; s < network.SetupCount(); ++s) {
    const std::vector<OrientationTerm> terms = OrientationTerms(network, s);
    // A setup with no orientation terms stays NO_VALUE, and its side shots are skipped below.
    if (!terms.empty()) orientation[static_cast<size_t>(s)] = MeanOrientation(terms, 0.0);
  }
  std::vector<RadiatedPoint> points;
  for (const SideShot& m : network.SideShots()) {
    // "HV" fixes nothing.
    if (m.kind == DistanceKind::kNone) continue;
    const Setup& setup = network.SetupAt(m.setup);
    const Statie& st = network[setup.station];
    const double o = orientation[static_cast<size_t>(m.setup)];
    // Needs both a placed station and an oriented setup; otherwise the point cannot be positioned.
    if (!HasPosition(st) || o == NO_VALUE) continue;
    const bool slope = m.kind == DistanceKind::kSlope;
    // A slope distance needs the zenith to reduce it; a horizontal distance does not.
    if (m.direction == NO_VALUE || m.distance == NO_VALUE || (slope && m.zenith == NO_VALUE)) continue;

    double horizontal;
    double slopeDistance = NO_VALUE;
    if (slope) {
      slopeDistance = m.distance;
      // Only the horizontal distance is scaled by k; slopeDistance stays as measured, so the
      // height difference is unscaled.
      horizontal = Checked(HorizontalFromSlope(m.distance, m.zenith) * k);
    } else {
      horizontal = Checked(m.distance * k);
      // Recovers a slope distance from a horizontal one for the height. For example, 100 m at a
      // zenith of 100 grads gives 100 m, since sin is 1.
      if (m.zenith != NO_VALUE) slopeDistance = CheckedDiv(m.distance, std::sin(GradToRad(m.zenith)));
    }
    RadiatedPoint p;
    p.name = m.name;
    p.station = setup.station;
    // The bearing is the setup orientation plus the read direction, normalized to a full turn.
    const PlanePoint pos = PolarPoint(st.x, st.y, NormalizeGrad(o + m.direction), horizontal);
    p.x = pos.x;
    p.y = pos.y;
    const double ih = setup.instrumentHeight;
    // If any height input is missing, p.z keeps its default.
    if (st.z != NO_VALUE && ih != NO_VALUE && slopeDistance != NO_VALUE && m.targetHeight != NO_VALUE) {
      p.z = TrigonometricHeight(st.z, ih, HeightDifference(slopeDistance, m.zenith), m.targetHeight);
    }
    points.push_back(std::move(p));
  }
  return points;
}

std::string ComputeRadiatedPoints(ModuleState& state) {
  const std::string& base = state.baseName;
  // Works on a copy so that state.network changes only when the coordinate list was found edited.
  Network current = state.network;
  const std::string listName = MakeFileName(base, ".PRO");
  const ListReading list = LoadCurrentCoordinates(current, listName, state.coordinateListDigest);
  std::vector<RadiatedPoint> points = ComputeSideShots(current, state.distanceCoefficient);

  const std::string count = "Puncte radiate calculate:" + FormatInt(static_cast<int32_t>(points.size()));
  OutputFiles files;
  TextFile report;
  files.Append(report, MakeFileName(base, ".RAP"));
  WriteHeading(report, "CALCUL PUNCTE RADIATE");
  report.WriteLine(OptionsLine(state));
  if (list.edited) report.WriteLine(EditedListLine(listName));
  for (const RadiatedPoint& p : points) report.WriteLine(PointLine(p) + "  (" + current[p.station].name + ")");
  report.EndLine();
  report.WriteLine(count);
  TextFile rad;
  files.Rewrite(rad, MakeFileName(base, ".RAD"));
  for (const RadiatedPoint& p : points) rad.WriteLine(PointLine(p));
  rad.Close();
  report.Close();
  // Commit follows both Close calls, so the report section and <base>.RAD are finalized together.
  files.Commit();

  // Rounds to the 3 decimals written to <base>.RAD, so the kept points match the file.
  for (RadiatedPoint& p : points) {
    p.x = AsListed(p.x, 3);
    p.y = AsListed(p.y, 3);
    p.z = AsListed(p.z, 3);
  }
  state.radiated = true;
  state.radiatedPoints = std::move(points);
  // The reloaded network and its digest replace the state only after an edit; otherwise the state
  // keeps its own.
  if (list.edited) {
    state.network = std::move(current);
    state.coordinateListDigest = list.digest;
  }
  return count;
}

}  // namespace geo
