#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/drawing_window.h"
#include "export/export_data.h"
#include "geodesy/plane.h"

namespace geo {

// The printed plan of the results: a page to scale laid out as drawing
// primitives in millimetres of the page, which a renderer paints (PDF, SVG)
// and the DXF writer takes its scale, grid and name positions from.

enum class PaperSize : uint8_t { kA4, kA3 };
enum class Orientation : uint8_t { kBest, kPortrait, kLandscape };

struct PageChoice {
  PaperSize paper = PaperSize::kA3;
  Orientation orientation = Orientation::kBest;  // kBest: the one that allows the more detailed scale
};

// "A4" or "A3", optionally followed by "P" (portrait) or "L" (landscape), in
// either case; false for anything else.
bool ParsePageChoice(std::string_view text, PageChoice& page);

struct PlanOptions {
  PageChoice page;
  std::string date;  // printed in the title block
};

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
};

// What a primitive belongs to, for whoever sorts them (layers, tests).
enum class PlanPart : uint8_t { kFrame, kGrid, kGridLabel, kSighting, kEllipse, kSymbol, kName, kPanel };

struct Primitive {
  enum class Shape : uint8_t { kPolyline, kPolygon, kCircle, kText };
  Shape shape = Shape::kPolyline;
  PlanPart part = PlanPart::kFrame;
  // Symbols, names and ellipses: the point's index in ExportData::points;
  // sightings: the sighting's index; -1 otherwise.
  int32_t item = -1;
  // Polyline and polygon: the vertices; circle: the centre; text: the left
  // end of its baseline.
  std::vector<PagePoint> points;
  double radius = 0;  // circle, mm
  Colour stroke;           // also the colour of a text
  double strokeWidth = 0;  // mm; 0: no outline
  bool filled = false;
  Colour fill;
  std::string text;
  double textSize = 0;  // mm: the font's em
  double angle = 0;     // text, degrees counter-clockwise about its point
};

// The plan's texts are set in a monospaced font (Liberation Mono): each
// character advances 1229/2048 em, capitals and digits rise 0.8 em at most, the
// descenders go 0.25 em below the baseline.
inline constexpr const char* kPlanFont = "Liberation Mono";
double TextWidth(std::string_view text, double size);
// The box of a horizontal text or of one turned by 90 degrees.
PageRect TextBox(const Primitive& text);

struct Plan {
  std::string pageName;    // "A3 orizontal", "A4 vertical"
  double width = 0;        // mm
  double height = 0;       // mm
  int64_t scale = 0;       // 1:scale
  int64_t ellipseFactor = 0;  // the absolute ellipses drawn magnified by it; 0: none drawn
  double gridStep = 0;     // m
  PageRect map;            // the framed area the network is drawn in
  double centreX = 0;      // the plane point at the map's centre, m
  double centreY = 0;
  std::vector<Primitive> primitives;  // in painting order

  // Plane coordinates (x north, y east) to the page and back: one scale on
  // both axes, north up.
  PagePoint ToPage(double x, double y) const;
  PlanePoint ToPlane(PagePoint p) const;
};

// The standard scales 1:500, 1:1000, 1:2000, 1:5000, 1:10000, ...: the most
// detailed at which spans of north and east metres fit into an area of
// width x height mm.
int64_t FittingScale(double spanNorth, double spanEast, double width, double height);

// The largest of 1, 2, 5, 10, 20, 50, ... with which the largest semi-major
// axis (m) is drawn at most 10 mm long at 1:scale; 1 when even that is longer.
int64_t EllipseFactor(double largestMajor, int64_t scale);

// The outline of a point's absolute error ellipse magnified by factor: n
// points (offsets north and east from the point, m), the first at the end of
// the major axis, counter-clockwise as seen on the plan.
std::vector<PlanePoint> EllipseOutline(const PointPrecision& p, double factor, int n);

// The plan of the results on the chosen page: the most detailed standard
// scale at which every point fits, a grid in round metres, the sightings, the
// magnified absolute ellipses, a symbol per kind of point, the names placed
// apart, and beside the map the north arrow, the scale bar, the legend and
// the title block.
Plan BuildPlan(const ExportData& data, const PlanOptions& options);

}  // namespace geo
