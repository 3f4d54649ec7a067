#pragma once
#include <string>
#include <vector>

#include "network/module_state.h"
#include "network/network.h"

namespace geo {

// The side shots of the network (of points outside it) from its positions,
// each from its setup's orientation: the mean of that setup's sightings of
// placed points. Horizontal distances (not height differences) are
// multiplied by k.
std::vector<RadiatedPoint> ComputeSideShots(const Network& network, double k);

// "Calcul radiate": the side shots from the stations' current coordinates
// (<base>.PRO: a hand edit is taken and said in the report), reduced with the provisional computation's distance coefficient; appends
// its section to the report and writes <base>.RAD, and keeps the points
// (as <base>.RAD holds them) for the drawing and the exports. Returns the
// message box's text.
std::string ComputeRadiatedPoints(ModuleState& state);

}  // namespace geo
