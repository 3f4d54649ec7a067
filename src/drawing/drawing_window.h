#pragma once
#include <cstdint>
#include <string>

namespace geo {

struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

enum class TextAnchor { kLeft, kCentre };  // vertically always at the bottom edge

// The drawing window of the network plot: a 640 x 480 drawing area, black,
// starting colour white, solid 1-pixel pen, left anchoring. Coordinates are
// pixels of the drawing area (16-bit range).
class DrawingWindow {
 public:
  virtual ~DrawingWindow() = default;
  virtual void OpenDrawingWindow(int colours, int width, int height, const std::string& title) = 0;
  virtual int LastRow() = 0;
  virtual void UseColour(Colour c) = 0;
  virtual void UsePen(int width) = 0;  // solid
  virtual void PlotLine(int x1, int y1, int x2, int y2) = 0;
  virtual void PlotRectangle(int x1, int y1, int x2, int y2) = 0;
  virtual void PlotPixel(int x, int y, Colour c) = 0;
  virtual void PlotCircle(int x, int y, int radius) = 0;
  virtual void UseFill(Colour c) = 0;  // solid
  virtual void PlotDisc(int x, int y, int rx, int ry) = 0;
  virtual void UseFont(int size) = 0;  // "Arial", horizontal, 8 * size pixels high
  virtual void UseTextAnchor(TextAnchor anchor) = 0;
  virtual void PlotText(int x, int y, const std::string& text) = 0;
  virtual void WaitForKey() = 0;
  virtual void CloseDrawingWindow() = 0;
};

}  // namespace geo
