#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/drawing_window.h"
#include "export/export_data.h"
#include "export/page.h"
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
  std::string date;     // printed in the title block
  int64_t scale = 0;    // 1:scale; 0: the most detailed standard scale at which the network fits
  bool sheets = false;  // a network that does not fit at `scale` goes on numbered sheets
};

// What a primitive belongs to, for whoever sorts them (layers, tests).
// kName: a point's label, its name or its number in the sheet's list;
// kLeader: the line from a point to its label moved away; kSheet: the
// sheets' frames and numbers (on the index and the whole drawing) and the
// neighbours' numbers on a sheet's frame; kList: the list of the numbered
// names.
enum class PlanPart : uint8_t {
  kFrame,
  kGrid,
  kGridLabel,
  kSighting,
  kEllipse,
  kSymbol,
  kName,
  kLeader,
  kSheet,
  kList,
  kPanel
};

struct Primitive {
  enum class Shape : uint8_t { kPolyline, kPolygon, kCircle, kText };
  Shape shape = Shape::kPolyline;
  PlanPart part = PlanPart::kFrame;
  // Symbols, labels, leaders and ellipses: the point's index in
  // ExportData::points;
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

// The box of a horizontal text or of one turned by 90 degrees.
PageRect TextBox(const Primitive& text);

// A sheet of a network split over several: the ground its map shows (the
// map's frame; neighbouring sheets overlap by 1 cm of paper) and the numbers
// of the sheets around it.
struct Sheet {
  int32_t number = 0;  // from 1, row by row from the north-west
  double south = 0;    // m
  double west = 0;
  double north = 0;
  double east = 0;
  // North, north-east, east, south-east, south, south-west, west,
  // north-west; 0 where no sheet is.
  int32_t neighbours[8] = {};
  bool landscape = true;  // the orientation of its page
};

struct Plan {
  std::string pageName;    // "A3 orizontal", "A4 vertical"
  double width = 0;        // mm
  double height = 0;       // mm
  int64_t scale = 0;       // 1:scale; 0 on a page without a map
  int64_t ellipseFactor = 0;  // the absolute ellipses drawn magnified by it; 0: none drawn
  double gridStep = 0;     // m
  PageRect map;            // the framed area the network is drawn in
  double centreX = 0;      // the plane point at the map's centre, m
  double centreY = 0;
  int32_t sheet = 0;       // the sheet's number; 0 for a plan of the whole network
  // The names replaced on the map by their numbers: the name of number k at
  // k - 1.
  std::vector<std::string> numberedNames;
  std::vector<Primitive> primitives;  // in painting order

  // Plane coordinates (x north, y east) to the page and back: one scale on
  // both axes, north up.
  PagePoint ToPage(double x, double y) const;
  PlanePoint ToPlane(PagePoint p) const;
};

// The standard scales 1:500, 1:1000, 1:2000, 1:2500, 1:5000, 1:10000,
// 1:25000, 1:50000, 1:100000, 1:250000, 1:500000, ...: the most detailed at
// which spans of north and east metres fit into an area of width x height
// mm.
int64_t FittingScale(double spanNorth, double spanEast, double width, double height);

// The largest of 1, 2, 5, 10, 20, 50, ... with which the largest ellipse's
// major axis, twice the semi-major axis `largestMajor` (m), is drawn at most
// 10 mm long at 1:scale; 1 when even that is longer.
int64_t EllipseFactor(double largestMajor, int64_t scale);

// The outline of a point's absolute error ellipse magnified by factor: n
// points (offsets north and east from the point, m), the first at the end of
// the major axis, counter-clockwise as seen on the plan.
std::vector<PlanePoint> EllipseOutline(const PointPrecision& p, double factor, int n);

// The plan of the results on one page of the chosen paper: at the chosen
// scale, or the most detailed standard one at which every point fits; a
// grid in round metres, the sightings, the magnified absolute ellipses, a
// symbol per kind of point, the labels placed apart (with the list of the
// numbered ones), and beside the map the north arrow, the scale bar, the
// legend and the title block. Throws RunError when the network does not fit
// at the chosen scale.
Plan BuildPlan(const ExportData& data, const PlanOptions& options);

// The sheets that a network needs at the chosen scale on the chosen paper:
// one when it fits on a page; only those with points on them.
std::vector<Sheet> DivideIntoSheets(const ExportData& data, const PlanOptions& options);

// The pages of a printed plan: the plan alone, or with sheets, the index
// sheet (the whole network with the sheets' frames) and then every sheet.
std::vector<Plan> BuildPlanPages(const ExportData& data, const PlanOptions& options);

// The whole network at the chosen scale on one drawing large enough for it,
// with the sheets' frames and numbers: the SVG and DXF of a plan on sheets.
Plan BuildWholeDrawing(const ExportData& data, const PlanOptions& options, const std::vector<Sheet>& sheets);

}  // namespace geo
