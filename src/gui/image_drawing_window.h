#pragma once
#include <memory>
#include <string>

#include "drawing/drawing_window.h"

class QImage;

namespace geo {

// The drawing window's operations painted into an off-screen 640 x 480 image
// with Qt (needs a QGuiApplication; the "offscreen" platform will do). The
// desktop window shows this image; velmora-cli saves it as a PNG. WaitForKey
// returns at once; windows that wait for a key build on top of it.
class ImageDrawingWindow : public DrawingWindow {
 public:
  ImageDrawingWindow();
  ~ImageDrawingWindow() override;

  void OpenDrawingWindow(int colours, int width, int height, const std::string& title) override;
  int LastRow() override;
  void UseColour(Colour c) override;
  void UsePen(int width) override;
  void PlotLine(int x1, int y1, int x2, int y2) override;
  void PlotRectangle(int x1, int y1, int x2, int y2) override;
  void PlotPixel(int x, int y, Colour c) override;
  void PlotCircle(int x, int y, int radius) override;
  void UseFill(Colour c) override;
  void PlotDisc(int x, int y, int rx, int ry) override;
  void UseFont(int size) override;
  void UseTextAnchor(TextAnchor anchor) override;
  void PlotText(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text, int fontSize) override;
  void WaitForKey() override;
  void CloseDrawingWindow() override;

  bool IsOpen() const;
  const QImage& Image() const;
  // Saves the picture as PNG; false when it cannot be written.
  bool SavePng(const std::string& fileName) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace geo
