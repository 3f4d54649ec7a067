#pragma once
// What the printed pages share: the colours, a painter that appends
// primitives, and the fitting of texts into their room.
#include <string>
#include <vector>

#include "export/plan.h"

namespace geo {

inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kGridGrey{175, 175, 175};
inline constexpr Colour kSightingBlue{0, 70, 160};
inline constexpr Colour kWarning{230, 40, 0};
inline constexpr Colour kEllipseMagenta{200, 0, 160};
inline constexpr Colour kSheetGreen{0, 120, 60};

// Appends primitives.
class Painter {
 public:
  explicit Painter(std::vector<Primitive>& out) : out_(out) {}

  void Line(PlanPart part, int32_t item, PagePoint a, PagePoint b, Colour colour, double width) {
    Polyline(part, item, {a, b}, colour, width);
  }
  void Polyline(PlanPart part, int32_t item, std::vector<PagePoint> points, Colour colour, double width) {
    Primitive p = Base(Primitive::Shape::kPolyline, part, item);
    p.points = std::move(points);
    p.stroke = colour;
    p.strokeWidth = width;
    out_.push_back(std::move(p));
  }
  void Polygon(PlanPart part, int32_t item, std::vector<PagePoint> points, Colour stroke, double width,
               bool filled = false, Colour fill = kWhite) {
    Primitive p = Base(Primitive::Shape::kPolygon, part, item);
    p.points = std::move(points);
    p.stroke = stroke;
    p.strokeWidth = width;
    p.filled = filled;
    p.fill = fill;
    out_.push_back(std::move(p));
  }
  void Rect(PlanPart part, const PageRect& r, Colour stroke, double width, bool filled = false,
            Colour fill = kWhite) {
    Polygon(part, -1, {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}, stroke, width,
            filled, fill);
  }
  void Circle(PlanPart part, int32_t item, PagePoint c, double radius, Colour stroke, double width, bool filled,
              Colour fill) {
    Primitive p = Base(Primitive::Shape::kCircle, part, item);
    p.points = {c};
    p.radius = radius;
    p.stroke = stroke;
    p.strokeWidth = width;
    p.filled = filled;
    p.fill = fill;
    out_.push_back(std::move(p));
  }
  // A text from the left end of its baseline.
  const Primitive& Text(PlanPart part, int32_t item, PagePoint at, std::string text, double size, double angle = 0,
                        Colour colour = kBlack) {
    Primitive p = Base(Primitive::Shape::kText, part, item);
    p.points = {at};
    p.text = std::move(text);
    p.textSize = size;
    p.angle = angle;
    p.stroke = colour;
    out_.push_back(std::move(p));
    return out_.back();
  }
  // A horizontal text centred on x, its baseline on y.
  void CentredText(PlanPart part, PagePoint at, std::string text, double size, Colour colour = kBlack) {
    const double w = TextWidth(text, size);
    Text(part, -1, {at.x - w / 2, at.y}, std::move(text), size, 0, colour);
  }
  // A horizontal text ending at x, its baseline on y.
  void RightText(PlanPart part, PagePoint at, std::string text, double size) {
    const double w = TextWidth(text, size);
    Text(part, -1, {at.x - w, at.y}, std::move(text), size);
  }

 private:
  static Primitive Base(Primitive::Shape shape, PlanPart part, int32_t item) {
    Primitive p;
    p.shape = shape;
    p.part = part;
    p.item = item;
    return p;
  }
  std::vector<Primitive>& out_;
};

std::string IntText(int64_t v);
// A text cut to at most width mm, ".." marking the cut.
std::string FitText(std::string text, double width, double size);
// A text broken at its blanks into lines of at most width mm; a word longer
// than that is cut.
std::vector<std::string> WrapText(const std::string& text, double width, double size);

}  // namespace geo
