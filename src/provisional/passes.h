#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "network/model.h"
#include "network/readers.h"
#include "textfile/console.h"
#include "textfile/textfile.h"

namespace geo {

// The mean of an earlier pass's orientation and this pass's one, on the circle.
double CombineOrientation(double earlier, double current);

// Scale of the stereographic 1970 projection at the mean position (mx, my)
// times the reduction of a distance at height mz to the reference surface.
double DistanceCoefficient(double mx, double my, double mz);

// What the passes of one provisional computation work with.
struct PassContext {
  PassContext(ModuleState& s, Console& c, TextFile& r) : state(s), console(c), report(r) {}
  ModuleState& state;
  Console& console;
  TextFile& report;
  int32_t progressFlag = 0;
  int32_t fixedCount = 0;
  int32_t activatedCount = 0;
  int32_t passCount = 0;  // passes run, for the benchmarks
  // The measured cells of the link table: rows[i] the points station i
  // sighted, cols[j] the stations that sighted point j, both in index order.
  // An unmeasured cell takes part in no step, so the passes walk only these.
  std::vector<std::vector<int32_t>> rows;
  std::vector<std::vector<int32_t>> cols;
};

// Fills rows and cols from the cells written by the reader, or, without that
// list, from every cell of the table.
void IndexMeasuredCells(PassContext& ctx, const std::vector<std::pair<int32_t, int32_t>>* touched);

// The steps of one station's turn in a pass; S is the working copy of station i.
void OrientStation(PassContext& ctx, int32_t i, Statie& S);
void FixPolarPoints(PassContext& ctx, int32_t i, const Statie& S);
// Each fixes S (and station i in the table) and writes its console and report
// lines; false when the point could not be fixed that way.
bool IntersectPoint(PassContext& ctx, int32_t i, Statie& S);
bool ResectPoint(PassContext& ctx, int32_t i, Statie& S);
// Brings in the next control point of a free network; false when none is left.
bool FreeNetworkStart(PassContext& ctx, const ControlPointData& data);
// Repeats the passes until one ends without progress.
void RunPasses(PassContext& ctx, const ControlPointData& data);

// Sections 3 and 4 of the report and <base>.PRO; closes the report.
void WriteProvisionalReport(ModuleState& state, TextFile& report, int32_t fixedCount,
                            const std::vector<std::vector<int32_t>>* rows = nullptr);

}  // namespace geo
