#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/field_book.h"
#include "network/module_state.h"

namespace geo {

// What a point is on the plan and in the exports. A point that is several
// things is the first that applies: a control point, then a point fixed by
// resection or intersection, then a station set up in the field book, then a
// point fixed polar; side shots come from "Calcul radiate".
enum class PointKind : uint8_t { kControl, kResection, kIntersection, kStation, kPolar, kSideShot };

// "control", "resection", "intersection", "station", "polar", "side shot".
std::string_view PointKindName(PointKind kind);

struct ExportPoint {
  std::string name;
  double x = 0;         // north, m
  double y = 0;         // east, m
  double z = NO_VALUE;  // m; NO_VALUE when the point has no height
  PointKind kind = PointKind::kPolar;
  PointPrecision precision;  // of the latest plane adjustment; absent otherwise
  double sz = NO_VALUE;      // m, of the latest height adjustment; NO_VALUE without one
};

// A pair of points of which at least one measured the other; `from` measured
// `to`, and `to` measured `from` too when bothWays.
struct ExportSighting {
  int32_t from = 0;  // indices into ExportData::points
  int32_t to = 0;
  bool bothWays = false;
  bool flagged = false;  // the statistics flag one of its observations
};

// The results as they leave the program: the points where the latest
// computation left them, the sightings between them, and what the latest
// plane adjustment said.
struct ExportData {
  std::string fieldBook;         // the field book's file name, without its folder
  int32_t planeIterations = 0;   // 0: provisional coordinates
  PlaneSummary plane;            // present only after a plane adjustment
  bool localFrame = false;       // the coordinates are in a local frame, not in Stereo 70
  std::vector<ExportPoint> points;  // the placed network points in table order, then the side shots
  std::vector<ExportSighting> sightings;
};

// Gathers the results of the state's latest computations: the network at
// its current coordinates (those of <base>.PRO), its setups and
// measurements, the side shots of the latest "Calcul radiate". Points without
// a plane position are left out.
ExportData CollectExportData(const ModuleState& state);


}  // namespace geo
