#pragma once
#include "network/model.h"
#include "textfile/console.h"

namespace geo {

// "Coordonate provizorii": builds the tables from <base>.RAW and <base>.REP,
// fixes every reachable point, writes <base>.RAP, <base>.PRO and an empty
// <base>.TXT. Uses state.constrainedAdjustment, correctDistances, baseName.
void ComputeProvisionalCoordinates(ModuleState& state, Console& console);

}  // namespace geo
