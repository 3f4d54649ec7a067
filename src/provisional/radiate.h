#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/field_book.h"
#include "network/module_state.h"

namespace geo {

// A side-shot point: the polar point of a side shot ("SS") of a point outside
// the network, from its station's current position and orientation.
struct RadiatedPoint {
  std::string name;
  double x = 0;
  double y = 0;
  double z = NO_VALUE;  // when the station's height, both heights and a zenith angle are known
  int32_t station = 0;
};

// The side shots of the field book from the network's positions; horizontal
// distances (not height differences) are multiplied by k.
std::vector<RadiatedPoint> ComputeSideShots(const Network& network, const FieldBook& book, double k);

// "Calcul radiate": the side shots from the stations' current coordinates
// (<base>.PRO over the network), reduced with the provisional computation's
// distance coefficient; appends its section to the report and writes
// <base>.RAD. Returns the message box's text.
std::string ComputeRadiatedPoints(const ModuleState& state);

}  // namespace geo
