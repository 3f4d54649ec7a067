#pragma once
#include <string_view>

namespace geo {

// The plan's texts are set in a monospaced font (Liberation Mono): each
// character advances 1229/2048 em, capitals and digits rise 0.8 em at most, the
// descenders go 0.25 em below the baseline.
inline constexpr const char* kPlanFont = "Liberation Mono";
inline constexpr double kAdvance = 1229.0 / 2048.0;  // em
inline constexpr double kAscent = 0.8;               // em
inline constexpr double kDescent = 0.25;             // em
// The width of a text of `size` mm (the font's em).
double TextWidth(std::string_view text, double size);

// A position on the page, mm from its top left corner, y downwards.
struct PagePoint {
  double x = 0;
  double y = 0;
};

struct PageRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  // Boxes that only touch do not overlap.
  bool Overlaps(const PageRect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  bool Contains(const PageRect& o) const {
    return left <= o.left && o.right <= right && top <= o.top && o.bottom <= bottom;
  }
  bool Contains(PagePoint p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
  PageRect Grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
};

// The box of a horizontal text from the left end of its baseline.
PageRect HorizontalTextBox(PagePoint baseline, double width, double size);

// Whether the segment ab meets the box, its edges included.
bool SegmentMeetsBox(PagePoint a, PagePoint b, const PageRect& r);
// The part of the segment ab inside the box; false when none is.
bool ClipSegment(PagePoint& a, PagePoint& b, const PageRect& r);

}  // namespace geo
