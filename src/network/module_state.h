#pragma once
#include <cstdint>
#include <string>

#include "network/network.h"

namespace geo {

// What the window and the computations share: the chosen file, the two
// options, the counters and the network of the latest provisional
// computation.
struct ModuleState {
  std::string baseName;  // the chosen file's path without its extension
  int32_t constrainedAdjustment = 1;  // 1: the control points keep their coordinates
  int32_t correctDistances = 0;       // 1: distances reduced to the projection plane
  int32_t errorFlag = 0;              // 1: the latest adjustment found no solution
  int32_t planeIterationCount = 0;
  int32_t heightIterationCount = 0;
  double distanceCoefficient = 1.0;  // of the latest provisional computation
  Network network;

  // -1 without stations; the computations that need a network want it above 0.
  int32_t LastStationIndex() const { return network.Count() - 1; }
};

}  // namespace geo
