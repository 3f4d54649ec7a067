#include "provisional/provisional.h"

#include <filesystem>
#include <system_error>

#include "network/readers.h"
#include "provisional/passes.h"
#include "textfile/checked.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// Mean of the recorded coordinates that have a value; without any, the
// projection centre (for x, y) and the reference surface (for z).
double MeanOr(double sum, int32_t count, double none) { return count > 0 ? CheckedDiv(sum, double(count)) : none; }

}  // namespace

void ComputeProvisionalCoordinates(ModuleState& state, Console& console) {
  state.planeIterationCount = 0;
  const std::string base = state.baseName;
  {
    TextFile list;
    list.OpenRewrite(MakeFileName(base, ".TXT"));
    list.Close();
    // Side-shot results of an earlier network no longer belong to this one.
    std::error_code ignored;
    std::filesystem::remove(MakeFileName(base, ".RAD"), ignored);
  }
  TextFile report;
  report.OpenRewrite(MakeFileName(base, ".RAP"));

  ControlPointData data;
  ReadStations(state, data);

  double k = 1.0;
  if (data.controlPointCount > 0 && state.correctDistances == 1) {
    k = DistanceCoefficient(MeanOr(data.controlSumX, data.countX, 500000.0),
                            MeanOr(data.controlSumY, data.countY, 500000.0),
                            MeanOr(data.controlSumZ, data.countZ, 0.0));
    std::string coefficient = "Coeficientul de corectie a distantelor:";
    AppendFixed(coefficient, k, 3, 10);
    std::string count = "Numar de statii:";
    AppendInt(count, int64_t{state.lastStationIndex} + 1);
    count += " din care ";
    AppendInt(count, data.controlPointCount);
    count += " sunt puncte vechi.";
    console.WriteLine(coefficient);
    console.WriteLine(count);
    report.WriteLine("");
    report.WriteLine("-------------");
    report.WriteLine(coefficient);
    report.WriteLine(count);
  }
  state.distanceCoefficient = k;

  ResetLinks(state);
  std::vector<std::pair<int32_t, int32_t>> touched;
  ReadSightings(state, k, &touched);

  PassContext ctx(state, console, report);
  IndexMeasuredCells(ctx, &touched);
  touched = {};
  RunPasses(ctx, data);

  WriteProvisionalReport(state, report, ctx.fixedCount, &ctx.rows);
}

}  // namespace geo
