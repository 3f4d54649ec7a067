#pragma once
// The example network computed as the README's run computes it, and small
// hand-made results, for the tests of the exports.
#include <string>

#include "export/export_data.h"
#include "provisional/radiate.h"
#include "support/survey_files.h"

namespace geo::test {

// examples/retea.RAW and .REP with the distances reduced: the provisional
// computation, `planeIterations` plane iterations, the side shots.
struct ExampleNetwork : SurveyFiles {
  explicit ExampleNetwork(int planeIterations = 2)
      : SurveyFiles("retea", ReadFile(std::string(VELMORA_SOURCE_DIR) + "/examples/retea.RAW"),
                    ReadFile(std::string(VELMORA_SOURCE_DIR) + "/examples/retea.REP")) {
    state.correctDistances = 1;
    Provisional();
    for (int i = 0; i < planeIterations; ++i) Plane();
    ComputeRadiatedPoints(state);
  }
  ExportData Data() const { return CollectExportData(state); }
};

inline ExportPoint Point(std::string name, double x, double y, double z, PointKind kind) {
  ExportPoint p;
  p.name = std::move(name);
  p.x = x;
  p.y = y;
  p.z = z;
  p.kind = kind;
  return p;
}

inline PointPrecision Precision(double sx, double sy, double major, double minor, double bearing) {
  return {true, sx, sy, major, minor, bearing};
}

}  // namespace geo::test
