#pragma once
#include <memory>
#include <string>

#include "drawing/drawing_window.h"
#include "export/export_files.h"

namespace geo {

// What velmora-cli draws with Qt: "plot PNG", the drawing window painted
// off-screen, a finished picture (the drawing waits for its key) saved as a
// PNG file; and the plans' PDF and SVG.
class Graphics {
 public:
  enum class Outcome { kNothingDrawn, kSaved, kSaveFailed };
  virtual ~Graphics() = default;
  // A fresh drawing window whose picture goes to pngName.
  virtual DrawingWindow& Window(const std::string& pngName) = 0;
  // What became of the picture of the latest Window().
  virtual Outcome Result() const = 0;
  // The painter of the plans' PDF and SVG; nullptr when the build has none.
  virtual PlanRenderer* Plans() = 0;
};

// Whether this build can draw the PNG picture, and the plans' PDF and SVG
// (both need Qt, the latter Qt SVG too).
bool PlotAvailable();
bool PlanDocumentsAvailable();
// Starts the off-screen graphics (the "offscreen" platform unless
// QT_QPA_PLATFORM says otherwise); nullptr when the build cannot draw.
// argc must live as long as the result.
std::unique_ptr<Graphics> StartGraphics(int& argc, char** argv);

}  // namespace geo
