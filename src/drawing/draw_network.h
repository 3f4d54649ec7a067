#pragma once
#include "drawing/drawing_window.h"
#include "network/module_state.h"

namespace geo {

// "Desen": draws the network plan into the drawing window and waits for a key.
// When a RunError stops the drawing, the window is left open, so that the error
// box shows over the picture so far; whoever shows the box closes the window
// afterwards (CloseDrawingWindow on a closed window does nothing).
void DrawNetwork(const ModuleState& state, DrawingWindow& window);

}  // namespace geo
