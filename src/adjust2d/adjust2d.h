#pragma once
#include "network/model.h"
#include "textfile/console.h"

namespace geo {

// One iteration of the plane adjustment ("Compensare 2D").
void Adjust2DIteration(ModuleState& state, Console& console, MessageBoxes& messages);

}  // namespace geo
