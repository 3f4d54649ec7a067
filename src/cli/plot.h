#pragma once
#include <memory>
#include <string>

#include "drawing/drawing_window.h"

namespace geo {

// "plot PNG": the drawing window painted off-screen; a finished picture (the
// drawing waits for its key) is saved as a PNG file.
class PngPlotter {
 public:
  enum class Outcome { kNothingDrawn, kSaved, kSaveFailed };
  virtual ~PngPlotter() = default;
  // A fresh drawing window whose picture goes to pngName.
  virtual DrawingWindow& Window(const std::string& pngName) = 0;
  // What became of the picture of the latest Window().
  virtual Outcome Result() const = 0;
};

// Whether this build can draw (it needs Qt).
bool PlotAvailable();
// Starts the off-screen graphics (the "offscreen" platform unless
// QT_QPA_PLATFORM says otherwise); nullptr when the build cannot draw.
// argc must live as long as the result.
std::unique_ptr<PngPlotter> StartPlotter(int& argc, char** argv);

}  // namespace geo
