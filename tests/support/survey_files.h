#pragma once
// A survey's field book and control points in a fresh folder, for the tests
// that run the computations on files. Header only: the test executables that
// include it link the provisional computation, the others need not.
#include <string>

#include "adjust1d/height_model.h"
#include "adjust2d/plane_model.h"
#include "network/module_state.h"
#include "provisional/provisional.h"
#include "support/test_support.h"

namespace geo::test {

// <base>.RAW and <base>.REP written into a fresh folder, the state's base
// name pointing at them. Options are set on state before Provisional().
struct SurveyFiles {
  SurveyFiles(const std::string& name, const std::string& raw, const std::string& rep) {
    state.baseName = dir.File(name);
    WriteFile(Path(".RAW"), raw);
    WriteFile(Path(".REP"), rep);
  }
  // The full name of <base> followed by suffix.
  std::string Path(const std::string& suffix) const { return state.baseName + suffix; }
  void Provisional() { ComputeProvisionalCoordinates(state, console); }
  // One iteration of each adjustment; its message box text is recorded.
  PlaneIteration Plane() {
    PlaneIteration it = Adjust2DIteration(state, console);
    if (!it.result.message.empty()) messages.ShowMessage(it.result.message);
    return it;
  }
  HeightIteration Height() {
    HeightIteration it = Adjust1DIteration(state, console);
    if (!it.result.message.empty()) messages.ShowMessage(it.result.message);
    return it;
  }

  TempDir dir;
  ModuleState state;
  FakeConsole console;
  FakeMessages messages;
};

}  // namespace geo::test
