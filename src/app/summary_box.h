#pragma once
#include <string>
#include <vector>

#include "adjustment/iteration.h"
#include "adjustment/statistics.h"
#include "network/network.h"

namespace geo {

// A message box's text and whether it warns (a failed check, no solution,
// a sign of gross errors).
struct BoxText {
  std::string text;
  bool warning = false;
};

// What the statistical tests say, line by line, for the box after a click:
// the verdict with its reason, the flagged observations and the worst one
// (the largest |w| or |tau|) with its field-book line.
std::vector<std::string> TestsBoxLines(const AdjustmentTests& tests, const Network& network);
// Whether the tests point at the data: a gross error flagged, or s0 above
// its interval. s0 below it is no fault of the data.
bool TestsWarn(const AdjustmentTests& tests);

// The box after an adjustment click ("Compensare 2D", "Compensare 1D"): the
// iteration and the check's verdict with the lines under it (not converged
// yet, diverging), the convergence line (the largest correction of the
// coordinates or heights), then the tests; or why there is no solution. It
// warns when the check failed or the iteration diverges. network: the one
// the iteration left (the state's).
BoxText IterationBox(const std::string& name, const IterationResult& result, const std::string& convergence,
                     const Network& network);

}  // namespace geo
