#pragma once
#include "network/model.h"
#include "textfile/console.h"

namespace geo {

// One iteration of the height adjustment ("Compensare 1D").
void Adjust1DIteration(ModuleState& state, Console& console, MessageBoxes& messages);

}  // namespace geo
