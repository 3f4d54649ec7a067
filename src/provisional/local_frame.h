#pragma once
#include <cstdint>

#include "network/module_state.h"
#include "network/network.h"

namespace geo {

// Where a local frame started: the setup whose station it placed and the
// measurement whose bearing it made 0.
struct LocalFrameStart {
  bool started = false;  // false: no setup sights another point with a direction
  int32_t setup = 0;
  int32_t measurement = 0;
};

// Starts a network without control points in the frame: the station of the
// first setup (in field-book order) that sights another point with a
// direction stands at the frame's x, y and height as a given point, and that
// setup's orientation is given so that the bearing to its first such target
// is 0.
LocalFrameStart StartLocalFrame(Network& network, const LocalFrame& frame);

}  // namespace geo
