#pragma once
#include "drawing/drawing_window.h"
#include "network/model.h"

namespace geo {

// "Desen": draws the network plan into the drawing window and waits for a key.
void DrawNetwork(ModuleState& state, DrawingWindow& window);

}  // namespace geo
