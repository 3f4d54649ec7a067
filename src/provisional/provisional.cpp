#include "provisional/provisional.h"

#include <filesystem>
#include <system_error>

#include "geodesy/stereo70.h"
#include "provisional/provisional_report.h"
#include "textfile/checked.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// Mean of the recorded coordinates that have a value; without any, the
// projection centre (for x, y) and the reference surface (for z).
double MeanOr(double sum, int32_t count, double none) { return count > 0 ? CheckedDiv(sum, double(count)) : none; }

}  // namespace

ProvisionalResult ComputeProvisional(const FieldBook& book, ControlList& controls, bool constrained, bool reduce,
                                     Console& console) {
  ProvisionalResult result;
  ControlPointData data;
  ReadStations(book, constrained, controls, result.network, data);
  result.controlPointCount = data.controlPointCount;
  if (data.controlPointCount > 0 && reduce) {
    result.coefficientComputed = true;
    result.coefficient = Stereo70DistanceCoefficient(MeanOr(data.controlSumX, data.countX, 500000.0),
                                                     MeanOr(data.controlSumY, data.countY, 500000.0),
                                                     MeanOr(data.controlSumZ, data.countZ, 0.0));
    WriteCoefficientLines(console, result);
  }
  ReadSightings(book, result.network);
  PassContext ctx(result.network, console, result.coefficient);
  RunPasses(ctx, data);
  result.fixes = std::move(ctx.fixes);
  result.passes = ctx.passCount;
  return result;
}

void ComputeProvisionalCoordinates(ModuleState& state, Console& console) {
  // The earlier network is gone whatever happens: a run that fails leaves
  // no network to adjust (and every file as it was).
  state.network = Network();
  state.plane = PlaneSummary();
  state.planeIterationCount = 0;
  const std::string& base = state.baseName;
  const FieldBook book = ReadFieldBook(MakeFileName(base, ".RAW"));
  ControlList controls(MakeFileName(base, ".REP"));
  ProvisionalResult result =
      ComputeProvisional(book, controls, state.constrainedAdjustment == 1, state.correctDistances == 1, console);
  WriteFixConsoleLines(console, result);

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
  WriteProvisionalReport(result, report);
  report.Close();
  WriteCoordinateList(result.network, MakeFileName(base, ".PRO"), 5);

  state.distanceCoefficient = result.coefficient;
  state.fixMethods.assign(static_cast<size_t>(result.network.Count()), FixMethod::kOther);
  for (const PointFix& fix : result.fixes) {
    state.fixMethods[static_cast<size_t>(fix.point)] = fix.resection ? FixMethod::kResection : FixMethod::kIntersection;
  }
  state.network = std::move(result.network);
}

}  // namespace geo
