#pragma once
#include "network/model.h"
#include "textfile/console.h"

namespace geo {

// "Calcul radiate": computes the side-shot points from the stations' current
// coordinates, appends its section to the report, writes <base>.RAD and shows
// the count in a message box.
void ComputeRadiatedPoints(ModuleState& state, Console& console, MessageBoxes& messages);

}  // namespace geo
