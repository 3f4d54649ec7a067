#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace geo {

struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

enum class TextAnchor { kLeft, kCentre };  // vertically always at the bottom edge

// The height of a text of font size s ("Arial", 8 * s pixels): its box
// reaches this far above its bottom edge, descenders and accents included.
inline int TextHeight(int fontSize) { return 9 * fontSize; }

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
  // The width in pixels of the text in font size fontSize. This estimate from
  // the widths of "Arial"'s letters is never narrower than the real text; a
  // window that draws the text measures it.
  virtual int TextWidth(const std::string& text, int fontSize) {
    int thousandths = 0;  // of the font's size
    for (char c : text) thousandths += LetterWidth(c);
    return (thousandths * 8 * fontSize + 999) / 1000;
  }
  virtual void WaitForKey() = 0;
  virtual void CloseDrawingWindow() = 0;

 private:
  // A letter's advance in "Arial", in thousandths of the font's size, rounded
  // up; 1000 for what the table does not know.
  static int LetterWidth(char c) {
    if (c >= '0' && c <= '9') return 560;
    if (c == 'M' || c == 'm') return 840;
    if (c == 'W') return 950;
    if (c == 'I') return 280;
    if (c >= 'A' && c <= 'Z') return 730;
    if (c == 'w') return 730;
    if (std::string_view("ijl").find(c) != std::string_view::npos) return 230;
    if (std::string_view("frt-").find(c) != std::string_view::npos) return 340;
    if (c >= 'a' && c <= 'z') return 560;
    if (std::string_view(" .,:;!'").find(c) != std::string_view::npos) return 280;
    return 1000;
  }
};

// The drawing window where nothing is to be seen: velmora-cli's commands
// that draw nothing.
class NoDrawingWindow : public DrawingWindow {
 public:
  void OpenDrawingWindow(int, int, int, const std::string&) override {}
  int LastRow() override { return 479; }
  void UseColour(Colour) override {}
  void UsePen(int) override {}
  void PlotLine(int, int, int, int) override {}
  void PlotRectangle(int, int, int, int) override {}
  void PlotPixel(int, int, Colour) override {}
  void PlotCircle(int, int, int) override {}
  void UseFill(Colour) override {}
  void PlotDisc(int, int, int, int) override {}
  void UseFont(int) override {}
  void UseTextAnchor(TextAnchor) override {}
  void PlotText(int, int, const std::string&) override {}
  void WaitForKey() override {}
  void CloseDrawingWindow() override {}
};

}  // namespace geo
