/*
 * Turns the exported network into printed plan pages made of primitives: one fitted page,
 * overlapping sheets led by an index page, or one large drawing. FitPage takes the page layout,
 * whose map does not depend on the scale, and picks the orientation and the standard scale from
 * the points' extent. DrawPage then maps plane coordinates (x north, y east) to page millimetres
 * and draws, in order, the grid, the sightings, the ellipses, the symbols, the names chosen from
 * several label styles, the sheet marks and the panel blocks. DivideIntoSheets tiles the extent
 * with overlapping sheet maps and numbers those that hold points. BuildPlanPages draws the index
 * and then every sheet.
 */
#include "export/plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <numeric>

#include "export/labels.h"
#include "export/painter.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/errors.h"
#include "textfile/format.h"

namespace geo {

namespace {

// Page layout, mm: a binding margin on the left, a frame, and inside it the
// map beside (landscape) or above (portrait) a panel of blocks.
constexpr double kMarginLeft = 20;
constexpr double kMargin = 10;
constexpr double kPad = 4;          // frame to its contents
constexpr double kGap = 4;          // between blocks, and between map and panel
constexpr double kBlockWidth = 58;  // at most
constexpr double kListWidth = 40;   // the least a list of names needs
constexpr double kLabelBand = 6;    // grid labels left of and below the map
constexpr double kInner = 12;       // around the points, for labels and ellipses
// Neighbouring sheets share this many millimetres of map, so a point near a sheet edge also shows
// on the next sheet.
constexpr double kOverlap = 10;     // between neighbouring sheets

constexpr double kNameSize = 2.2;
constexpr double kPanelSize = 2.2;
constexpr double kHeadingSize = 3.0;
constexpr double kGridLabelSize = 2.0;
constexpr double kSheetNumberSize = 2.6;

constexpr double kSymbol = 1.4;        // station circle radius, mm
constexpr double kMaxEllipse = 10.0;   // mm on paper, the largest major axis at most
constexpr int kEllipseVertices = 72;
constexpr double kBothWaysWidth = 0.3;
constexpr double kOneWayWidth = 0.13;
constexpr double kLeaderWidth = 0.1;

// The 1-2-5 series from 1 on: the smallest member not below v, the largest
// not above it.
double NiceAtLeast(double v) {
  // For 37 the decade base becomes 10, and 10 and 20 are too small, so 50 is returned; anything up
  // to 1 gives 1.
  double base = 1;
  while (base * 10 <= v) base *= 10;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * base >= v) return m * base;
  }
  return 10 * base;
}

double NiceAtMost(double v) {
  // 37 gives 20 (50 is too big), 9 gives 5 and 0.4 gives 1, so the result never drops below 1.
  if (v < 1) return 1;
  double base = 1;
  while (base * 10 <= v) base *= 10;
  for (double m : {5.0, 2.0}) {
    if (m * base <= v) return m * base;
  }
  return base;
}

// The standard scales: 500, then per decade 1, 2, 2.5, 5 for the thousands
// and 1, 2.5, 5 from ten thousand on.
double StandardScaleAtLeast(double v) {
  // Examples: 1800 gives 1:2000, 2600 gives 1:5000, 12000 gives 1:25000; only the thousands decade
  // has the 2 step.
  if (v <= 500) return 500;
  for (double decade = 1000;; decade *= 10) {
    const std::vector<double> steps = decade == 1000 ? std::vector<double>{1, 2, 2.5, 5} : std::vector<double>{1, 2.5, 5};
    for (double m : steps) {
      if (m * decade >= v) return m * decade;
    }
  }
}

struct Paper {
  double width;
  double height;
};

Paper PaperOf(PaperSize size, bool landscape) {
  // Portrait millimetres of A4 and A3; landscape swaps width and height.
  const Paper portrait = size == PaperSize::kA4 ? Paper{210, 297} : Paper{297, 420};
  return landscape ? Paper{portrait.height, portrait.width} : portrait;
}

// Where the parts of the page go; independent of the scale.
struct Layout {
  Paper paper{};
  bool landscape = false;
  PageRect frame;
  PageRect map;
  PageRect area;  // the points' room: the map less kInner all round
  std::vector<PageRect> blocks;
  bool list = false;  // the last block holds the numbered names
};

// The frame, the map and the panel's blocks. With a list, a block more for
// it: below the others beside a landscape map, beside them under a portrait
// one; the map stays the same.
Layout MakeLayout(Paper paper, bool landscape, const std::vector<double>& blockHeights, bool list) {
  // The heights come from BlockHeights, so they hold the north, legend and title blocks in that
  // order, which DrawPage relies on when it picks blocks by index.
  Layout l;
  l.paper = paper;
  l.landscape = landscape;
  l.frame = {kMarginLeft, kMargin, l.paper.width - kMargin, l.paper.height - kMargin};
  const PageRect inside{l.frame.left + kPad, l.frame.top + kPad, l.frame.right - kPad, l.frame.bottom - kPad};
  PageRect region = inside;
  if (landscape) {
    // Landscape: the blocks stack down a column kBlockWidth wide at the right, each as tall as
    // asked.
    const double left = inside.right - kBlockWidth;
    double top = inside.top;
    for (double h : blockHeights) {
      l.blocks.push_back({left, top, inside.right, top + h});
      top += h + kGap;
    }
    // The list only gets a block when at least 15 mm are left below the stacked blocks; otherwise
    // it gets none and list stays false.
    if (list && inside.bottom - top >= 15) {
      l.blocks.push_back({left, top, inside.right, inside.bottom});
      l.list = true;
    }
    region.right = left - kGap;
  } else {
    // Portrait: the blocks sit in a row along the bottom, all as tall as the tallest. BlockHeights
    // always yields three heights, so the maximum exists.
    const double height = *std::max_element(blockHeights.begin(), blockHeights.end());
    double n = static_cast<double>(blockHeights.size());
    double width = std::min(kBlockWidth, (inside.Width() - (n - 1) * kGap) / n);
    // The list beside the blocks where it has room, else all share it.
    const double left = inside.Width() - n * (width + kGap);
    if (list && left < kListWidth) {
      n += 1;
      width = (inside.Width() - (n - 1) * kGap) / n;
    }
    double x = inside.left;
    for (size_t i = 0; i < blockHeights.size(); ++i) {
      l.blocks.push_back({x, inside.bottom - height, x + width, inside.bottom});
      x += width + kGap;
    }
    if (list) {
      // Where the list got its own room it may be as wide as kBlockWidth, yet it never crosses the
      // inside's right edge.
      l.blocks.push_back({x, inside.bottom - height, std::min(inside.right, x + kBlockWidth), inside.bottom});
      l.list = true;
    }
    // The map's bottom depends only on the tallest block, never on the list, so the map is the
    // same with or without a list.
    region.bottom = inside.bottom - height - kGap;
  }
  // The band at the left and the bottom is left for the grid labels, and the points keep kInner
  // away from the map's edge so their labels and ellipses fit.
  l.map = {region.left + kLabelBand, region.top, region.right, region.bottom - kLabelBand};
  l.area = {l.map.left + kInner, l.map.top + kInner, l.map.right - kInner, l.map.bottom - kInner};
  return l;
}

// Half the size of a symbol's box, mm.
double SymbolReach(PointKind kind) {
  // Symbol boxes built from this reach are what names and sheet numbers keep off, so it must match
  // the drawn sizes in AddSymbol.
  switch (kind) {
    case PointKind::kControl:
      return 1.25 * kSymbol;
    case PointKind::kResection:
      return kSymbol;
    case PointKind::kIntersection:
      return 1.3 * kSymbol;
    case PointKind::kStation:
      return kSymbol;
    case PointKind::kPolar:
      return 0.5 * kSymbol;
    case PointKind::kSideShot:
      return 0.32 * kSymbol;
  }
  return kSymbol;
}

// Control point: triangle; resection: square; intersection: diamond;
// station: circle, each open with a dot at the point; polar points and side
// shots: discs of two sizes.
void AddSymbol(Painter& paint, PlanPart part, int32_t item, PointKind kind, PagePoint c, double scale = 1.0) {
  // scale shrinks the symbols when a smaller label style is chosen.
  const double r = SymbolReach(kind) * scale;
  constexpr double kOutline = 0.25;
  switch (kind) {
    case PointKind::kControl: {
      // An equilateral triangle with its corners r from the point: the apex r above it, the base
      // r/2 below.
      const double half = r * std::sqrt(3.0) / 2;
      paint.Polygon(part, item, {{c.x, c.y - r}, {c.x - half, c.y + r / 2}, {c.x + half, c.y + r / 2}}, kBlack,
                    kOutline, true, kWhite);
      break;
    }
    case PointKind::kResection:
      paint.Polygon(part, item, {{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}},
                    kBlack, kOutline, true, kWhite);
      break;
    case PointKind::kIntersection:
      paint.Polygon(part, item, {{c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}}, kBlack, kOutline,
                    true, kWhite);
      break;
    case PointKind::kStation:
      paint.Circle(part, item, c, r, kBlack, kOutline, true, kWhite);
      break;
    case PointKind::kPolar:
    case PointKind::kSideShot:
      // Discs are filled black and have no outline, and they return early so they get no centre
      // dot.
      paint.Circle(part, item, c, r, kBlack, 0, true, kBlack);
      return;
  }
  // Every open symbol gets a black dot of 0.22 mm (scaled) at the point itself.
  paint.Circle(part, item, c, 0.22 * scale, kBlack, 0, true, kBlack);
}

PageRect SymbolBox(PagePoint c, double reach) { return {c.x - reach, c.y - reach, c.x + reach, c.y + reach}; }

// The parts of a polyline inside the box, each a polyline of its own.
std::vector<std::vector<PagePoint>> ClipPolyline(const std::vector<PagePoint>& line, const PageRect& box) {
  std::vector<std::vector<PagePoint>> parts;
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    PagePoint a = line[k], b = line[k + 1];
    if (!ClipSegment(a, b, box)) continue;
    // A clipped segment continues the last part only when it starts exactly where that part ended;
    // a segment that leaves the box and a later one that comes back in start a new part.
    const bool continues = !parts.empty() && parts.back().back().x == a.x && parts.back().back().y == a.y;
    if (!continues) parts.push_back({a});
    parts.back().push_back(b);
  }
  return parts;
}

std::vector<std::string> TitleBlockLines(const ExportData& data, const PlanOptions& options, int64_t scale,
                                         int64_t factor, const std::string& sheetLine) {
  // Each line takes one kLineHeight row, so TitleHeight depends on how many lines come out here,
  // and BlockHeights calls this with a placeholder scale because the scale does not change the
  // count.
  std::vector<std::string> lines;
  lines.push_back("Fisier: " + data.fieldBook);
  if (!options.date.empty()) lines.push_back("Data: " + options.date);
  lines.push_back("Puncte: " + IntText(static_cast<int64_t>(data.points.size())));
  if (!sheetLine.empty()) lines.push_back(sheetLine);
  lines.push_back(data.planeIterations > 0 ? "Compensare 2D: iteratia " + IntText(data.planeIterations)
                                           : "Coordonate provizorii");
  if (data.plane.present && data.plane.s0Formed) lines.push_back("s0 = " + FormatFixed(data.plane.s0, 0, 5));
  if (data.plane.present && !data.plane.verdict.empty()) {
    lines.push_back("Testul global: " + data.plane.verdict);
    // The reason in the room of the narrowest block the paper may have.
    if (!data.plane.tests.reason.empty()) {
      // The wrap width must fit the narrowest title block that paper can get: 35 mm on A4
      // (kListWidth less 5) and 53 mm on A3.
      const double width = (options.page.paper == PaperSize::kA4 ? kListWidth : kBlockWidth) - 5;
      for (std::string& l : WrapText("(" + data.plane.tests.reason + ")", width, kPanelSize)) {
        lines.push_back(std::move(l));
      }
    }
  }
  lines.push_back("Scara 1:" + IntText(scale));
  if (factor > 0) lines.push_back("Elipse (1 sigma) x" + IntText(factor));
  lines.push_back(data.localFrame ? "Sistem local" : "Stereo 70 (EPSG:3844)");
  return lines;
}

struct LegendRow {
  enum class Mark { kSymbol, kLine, kEllipse, kSheet } mark;
  PointKind kind = PointKind::kStation;
  Colour colour = kBlack;
  double width = 0;
  std::string label;
};

std::vector<LegendRow> LegendRows(const ExportData& data, int64_t factor, bool sheets) {
  // Rows appear only for what the plan can show: a symbol per point kind present, in this fixed
  // order, then the line styles in use, the ellipses and the sheets.
  std::vector<LegendRow> rows;
  static constexpr struct {
    PointKind kind;
    const char* label;
  } kKinds[] = {{PointKind::kControl, "Punct de control (reper)"}, {PointKind::kResection, "Punct retrointersectat"},
                {PointKind::kIntersection, "Punct intersectat"},     {PointKind::kStation, "Punct de statie"},
                {PointKind::kPolar, "Punct polar"},                 {PointKind::kSideShot, "Punct radiat"}};
  for (const auto& k : kKinds) {
    const bool present =
        std::any_of(data.points.begin(), data.points.end(), [&](const ExportPoint& p) { return p.kind == k.kind; });
    if (present) rows.push_back({LegendRow::Mark::kSymbol, k.kind, kBlack, 0, k.label});
  }
  bool both = false, oneWay = false, flagged = false;
  for (const ExportSighting& s : data.sightings) {
    (s.bothWays ? both : oneWay) = true;
    flagged = flagged || s.flagged;
  }
  if (both) rows.push_back({LegendRow::Mark::kLine, {}, kSightingBlue, kBothWaysWidth, "Viza reciproca"});
  if (oneWay) rows.push_back({LegendRow::Mark::kLine, {}, kSightingBlue, kOneWayWidth, "Viza intr-un singur sens"});
  if (flagged) rows.push_back({LegendRow::Mark::kLine, {}, kWarning, kBothWaysWidth, "Posibila eroare grosiera"});
  if (factor > 0) {
    rows.push_back({LegendRow::Mark::kEllipse, {}, kEllipseMagenta, 0.2, "Elipsa absoluta x" + IntText(factor)});
  }
  if (sheets) rows.push_back({LegendRow::Mark::kSheet, {}, kSheetGreen, 0.35, "Foaie de plan si numarul ei"});
  return rows;
}

constexpr double kNorthBlockHeight = 38;
constexpr double kRowHeight = 5;
constexpr double kLineHeight = 4.2;
// The heading takes 9 mm, each row 5 mm and 2 mm stay free below, so four rows need a 31 mm block.
double LegendHeight(size_t rows) { return 9 + kRowHeight * static_cast<double>(rows) + 2; }
// 11 mm to the first baseline, 4.2 mm per further line and 3 mm below: 7 lines need 39.2 mm.
// TitleBlockLines always gives at least five lines, so lines - 1 never wraps around.
double TitleHeight(size_t lines) { return 11 + kLineHeight * static_cast<double>(lines - 1) + 3; }

void DrawNorthAndScale(Painter& paint, const PageRect& b, int64_t scale, double gridStep) {
  paint.Rect(PlanPart::kPanel, b, kBlack, 0.25);
  const double x = b.left + 9;
  paint.CentredText(PlanPart::kPanel, {x, b.top + 6.2}, "N", 3.5);
  paint.Polygon(PlanPart::kPanel, -1, {{x, b.top + 7}, {x + 2.5, b.top + 17}, {x, b.top + 14.5}, {x - 2.5, b.top + 17}},
                kBlack, 0.15, true, kBlack);
  paint.Line(PlanPart::kPanel, -1, {x, b.top + 14.5}, {x, b.top + 31}, kBlack, 0.35);

  const double left = b.left + 18;
  paint.Text(PlanPart::kPanel, -1, {left, b.top + 9}, "Scara 1:" + IntText(scale), 2.8);
  // A bar of a round length in four parts.
  const double metres = NiceAtMost((b.right - left - 8) * static_cast<double>(scale) / 1000.0);
  const double length = metres * 1000.0 / static_cast<double>(scale);
  const double top = b.top + 18;
  // Four quarters alternate black and white from the left.
  for (int k = 0; k < 4; ++k) {
    const double l = left + length * k / 4, r = left + length * (k + 1) / 4;
    paint.Polygon(PlanPart::kPanel, -1, {{l, top}, {r, top}, {r, top + 1.5}, {l, top + 1.5}}, kBlack, 0.15, true,
                  k % 2 == 0 ? kBlack : kWhite);
  }
  paint.CentredText(PlanPart::kPanel, {left, top + 5}, "0", 2);
  paint.CentredText(PlanPart::kPanel, {left + length, top + 5}, IntText(static_cast<int64_t>(metres)) + " m", 2);
  paint.Text(PlanPart::kPanel, -1, {left, b.top + 31},
             "Caroiaj " + IntText(static_cast<int64_t>(gridStep)) + " m", kPanelSize);
}

void DrawLegend(Painter& paint, const PageRect& b, const std::vector<LegendRow>& rows) {
  paint.Rect(PlanPart::kPanel, b, kBlack, 0.25);
  paint.Text(PlanPart::kPanel, -1, {b.left + 3, b.top + 6}, "LEGENDA", kHeadingSize);
  // Each row is centred on y, starting half a row below the 9 mm heading band.
  double y = b.top + 9 + kRowHeight / 2;
  for (const LegendRow& row : rows) {
    const PagePoint mark{b.left + 6, y};
    switch (row.mark) {
      case LegendRow::Mark::kSymbol:
        AddSymbol(paint, PlanPart::kPanel, -1, row.kind, mark);
        break;
      case LegendRow::Mark::kLine:
        paint.Line(PlanPart::kPanel, -1, {b.left + 2, y}, {b.left + 10, y}, row.colour, row.width);
        break;
      case LegendRow::Mark::kEllipse: {
        std::vector<PagePoint> outline;
        // The legend's sample ellipse has 36 vertices, 3.5 mm by 1.5 mm across.
        for (int k = 0; k < 36; ++k) {
          const double t = 2 * std::numbers::pi * k / 36;
          outline.push_back({mark.x + 3.5 * std::cos(t), y - 1.5 * std::sin(t)});
        }
        paint.Polygon(PlanPart::kPanel, -1, std::move(outline), row.colour, row.width);
        break;
      }
      case LegendRow::Mark::kSheet:
        paint.Rect(PlanPart::kPanel, {b.left + 2, y - 1.8, b.left + 10, y + 1.8}, row.colour, row.width);
        paint.CentredText(PlanPart::kPanel, {mark.x, y + 0.7}, "3", 2.0, row.colour);
        break;
    }
    const double left = b.left + 12;
    // Lowering the baseline by half of ascent less descent puts the middle of the text's box on
    // the row's line: 0.605 mm at 2.2 mm.
    paint.Text(PlanPart::kPanel, -1, {left, y + (kAscent - kDescent) * kPanelSize / 2},
               FitText(row.label, b.right - 1 - left, kPanelSize), kPanelSize);
    y += kRowHeight;
  }
}

void DrawTitleBlock(Painter& paint, const PageRect& b, const std::string& heading,
                    const std::vector<std::string>& lines) {
  paint.Rect(PlanPart::kPanel, b, kBlack, 0.25);
  paint.Text(PlanPart::kPanel, -1, {b.left + 3, b.top + 6}, heading, kHeadingSize);
  double y = b.top + 11;
  for (const std::string& line : lines) {
    paint.Text(PlanPart::kPanel, -1, {b.left + 3, y}, FitText(line, b.Width() - 5, kPanelSize), kPanelSize);
    y += kLineHeight;
  }
}

// The numbered names in columns; what does not fit is counted on the last
// line.
void DrawList(Painter& paint, const PageRect& b, const std::vector<std::string>& names) {
  paint.Rect(PlanPart::kList, b, kBlack, 0.25);
  paint.Text(PlanPart::kList, -1, {b.left + 3, b.top + 6}, "PUNCTE NUMEROTATE", kHeadingSize);
  constexpr double kSize = 2.0, kRow = 3.1;
  double widest = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    widest = std::max(widest, TextWidth(IntText(static_cast<int64_t>(k + 1)) + " " + names[k], kSize));
  }
  // A column is as wide as the widest numbered name plus a 3 mm gap, yet never wider than the
  // block's usable width.
  const double columnWidth = std::min(widest + 3, b.Width() - 5);
  // The 3 mm gap is added back because the last column needs none; at least one column is always
  // set.
  const size_t columns = std::max<size_t>(1, static_cast<size_t>((b.Width() - 5 + 3) / (columnWidth)));
  const size_t rows = std::max<size_t>(1, static_cast<size_t>((b.Height() - 10) / kRow));
  const size_t room = rows * columns;
  // When the names overflow, the last slot holds the count of the rest: with 10 rows, 2 columns
  // and 25 names, 19 are listed and the 20th slot reads "... inca 6".
  const size_t shown = names.size() <= room ? names.size() : room - 1;
  for (size_t k = 0; k < shown; ++k) {
    // The names fill one column top to bottom before the next: k / rows is the column and k % rows
    // the row.
    const double x = b.left + 3 + static_cast<double>(k / rows) * columnWidth;
    const double y = b.top + 10.5 + static_cast<double>(k % rows) * kRow;
    paint.Text(PlanPart::kList, -1, {x, y},
               FitText(IntText(static_cast<int64_t>(k + 1)) + " " + names[k], columnWidth - 1, kSize), kSize);
  }
  if (shown < names.size()) {
    const double x = b.left + 3 + static_cast<double>(shown / rows) * columnWidth;
    const double y = b.top + 10.5 + static_cast<double>(shown % rows) * kRow;
    paint.Text(PlanPart::kList, -1, {x, y},
               FitText("... inca " + IntText(static_cast<int64_t>(names.size() - shown)), columnWidth - 1, kSize),
               kSize);
  }
}

// Grid lines at the round multiples of the step across the map, labelled
// below it (east) and left of it (north, turned to read upwards); a label
// that would run into a kept box is left out.
void DrawGrid(Painter& paint, const Plan& plan, const std::vector<PageRect>& keep) {
  const PageRect& m = plan.map;
  // The map's corners in plane coordinates give the ranges: east grows to the right and north
  // grows upwards, so the north range runs from the bottom corner to the top.
  const PlanePoint topLeft = plan.ToPlane({m.left, m.top});
  const PlanePoint bottomRight = plan.ToPlane({m.right, m.bottom});
  const double step = plan.gridStep;
  const auto free = [&](const PageRect& box) {
    return std::none_of(keep.begin(), keep.end(), [&](const PageRect& k) { return k.Overlaps(box); });
  };
  // Only whole multiples of the step inside the map get lines, so with a 50 m step and an east
  // range of 120 to 330 the lines fall at 150, 200, 250 and 300.
  const int64_t firstEast = static_cast<int64_t>(std::ceil(topLeft.y / step));
  const int64_t lastEast = static_cast<int64_t>(std::floor(bottomRight.y / step));
  for (int64_t k = firstEast; k <= lastEast; ++k) {
    const double east = static_cast<double>(k) * step;
    const double x = plan.ToPage(topLeft.x, east).x;
    paint.Line(PlanPart::kGrid, -1, {x, m.top}, {x, m.bottom}, kGridGrey, 0.1);
    const std::string label = IntText(static_cast<int64_t>(east));
    const double w = TextWidth(label, kGridLabelSize);
    // The east label's baseline lies one millimetre plus its ascent below the map, so its top
    // clears the map's edge by 1 mm.
    const PagePoint at{x - w / 2, m.bottom + 1 + kAscent * kGridLabelSize};
    // A label is kept only when it lies within the map's width and its box meets none of the kept
    // boxes, so sheet numbers win over grid labels.
    if (x - w / 2 >= m.left && x + w / 2 <= m.right && free(HorizontalTextBox(at, w, kGridLabelSize))) {
      paint.Text(PlanPart::kGridLabel, -1, at, label, kGridLabelSize);
    }
  }
  const int64_t firstNorth = static_cast<int64_t>(std::ceil(bottomRight.x / step));
  const int64_t lastNorth = static_cast<int64_t>(std::floor(topLeft.x / step));
  for (int64_t k = firstNorth; k <= lastNorth; ++k) {
    const double north = static_cast<double>(k) * step;
    const double y = plan.ToPage(north, topLeft.y).y;
    paint.Line(PlanPart::kGrid, -1, {m.left, y}, {m.right, y}, kGridGrey, 0.1);
    const std::string label = IntText(static_cast<int64_t>(north));
    const double w = TextWidth(label, kGridLabelSize);
    const double x = m.left - 1 - kDescent * kGridLabelSize;
    // The turned text reads upwards, so its box is the ascent wide to the left of the baseline and
    // the descent wide to its right, and it spans the text's width centred on the line.
    const PageRect box{x - kAscent * kGridLabelSize, y - w / 2, x + kDescent * kGridLabelSize, y + w / 2};
    if (y - w / 2 >= m.top && y + w / 2 <= m.bottom && free(box)) {
      // With angle 90 the baseline starts at the bottom, y + w/2, so the label ends at y - w/2 and
      // its centre stays on the grid line.
      paint.Text(PlanPart::kGridLabel, -1, {x, y + w / 2}, label, kGridLabelSize, 90);
    }
  }
}

struct Extent {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

Extent ExtentOf(const ExportData& data) {
  Extent e;
  for (size_t i = 0; i < data.points.size(); ++i) {
    const ExportPoint& p = data.points[i];
    // The first point seeds the extent; with no points every bound stays 0.
    if (i == 0) {
      e.minX = e.maxX = p.x;
      e.minY = e.maxY = p.y;
    }
    e.minX = std::min(e.minX, p.x);
    e.maxX = std::max(e.maxX, p.x);
    e.minY = std::min(e.minY, p.y);
    e.maxY = std::max(e.maxY, p.y);
  }
  return e;
}

// The factor that keeps neighbouring ellipses apart: their semi-major axes
// added, magnified, stay within the points' distance. Infinite with fewer
// than two ellipses.
double ApartFactor(const ExportData& data) {
  std::vector<size_t> order;
  for (size_t i = 0; i < data.points.size(); ++i) {
    if (data.points[i].precision.present && data.points[i].precision.major > 0) order.push_back(i);
  }
  // Sorting by east lets the sweep stop early.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return data.points[a].y < data.points[b].y; });
  double limit = INFINITY;
  double largest = 0;
  for (size_t i : order) largest = std::max(largest, data.points[i].precision.major);
  // Sweep east: a pair further apart in east than limit * (a + largest) can
  // limit nothing.
  for (size_t k = 0; k < order.size(); ++k) {
    const ExportPoint& a = data.points[order[k]];
    for (size_t n = k + 1; n < order.size(); ++n) {
      const ExportPoint& b = data.points[order[n]];
      // Since d is at least the east gap, and b's axis is at most largest, any pair from here on
      // has d / (a + b) above limit; the order is sorted, so later points lie further east still
      // and the inner loop can end.
      if (b.y - a.y > limit * (a.precision.major + largest)) break;
      const double d = std::hypot(b.x - a.x, b.y - a.y);
      // Points on one spot are drawn as one.
      if (d > 0) limit = std::min(limit, d / (a.precision.major + b.precision.major));
    }
  }
  return limit;
}

int64_t PlanEllipseFactor(const ExportData& data, int64_t scale) {
  double largestMajor = 0;
  for (const ExportPoint& p : data.points) {
    if (p.precision.present) largestMajor = std::max(largestMajor, p.precision.major);
  }
  // Zero means no ellipses are drawn and no ellipse row or title line appears.
  if (largestMajor <= 0) return 0;
  const int64_t bySize = EllipseFactor(largestMajor, scale);
  const double apart = ApartFactor(data);
  // A closer pair wins over the size limit but is rounded down to 1, 2 or 5: a size factor of 500
  // with an apart factor of 150 gives 100.
  return apart < static_cast<double>(bySize) ? static_cast<int64_t>(NiceAtMost(apart)) : bySize;
}

bool HasEllipses(const ExportData& data) {
  return std::any_of(data.points.begin(), data.points.end(),
                     [](const ExportPoint& p) { return p.precision.present && p.precision.major > 0; });
}

// What a page shows of the network and around it.
struct PageContent {
  Paper paper{};
  bool landscape = true;
  std::string pageName;
  int64_t scale = 0;
  PlanePoint centre;
  const Sheet* sheet = nullptr;             // a sheet: its frame carries the neighbours' numbers
  int32_t sheetCount = 0;
  const std::vector<Sheet>* frames = nullptr;  // the index or the whole drawing: the sheets' frames
  bool labels = true;                       // the index shows no labels
};

std::vector<double> BlockHeights(const ExportData& data, const PlanOptions& options, bool sheets,
                                 const std::string& sheetLine) {
  // Only whether the factor is zero changes the legend and title line counts, so 1 stands in
  // before the scale is known.
  const int64_t probeFactor = HasEllipses(data) ? 1 : 0;
  return {kNorthBlockHeight, LegendHeight(LegendRows(data, probeFactor, sheets).size()),
          TitleHeight(TitleBlockLines(data, options, 1, probeFactor, sheetLine).size())};
}

std::string SheetLine(const PageContent& content) {
  if (content.sheet != nullptr) {
    // For a sheet the title gets its number and the count, e.g. "Foaia 3 din 7"; pages showing
    // frames get the count of frames; a plain page gets no line.
    return "Foaia " + IntText(content.sheet->number) + " din " + IntText(content.sheetCount);
  }
  if (content.frames != nullptr) return "Foi: " + IntText(static_cast<int64_t>(content.frames->size()));
  return std::string();
}

// The neighbours' numbers on a sheet's frame: at the middle of each side and
// at the corners, each in a box on the frame line, moved along the side off
// any symbol.
void DrawNeighbours(Painter& paint, const Plan& plan, const Sheet& sheet, const std::vector<PageRect>& symbols,
                    std::vector<PageRect>& boxes) {
  const PageRect& m = plan.map;
  const PagePoint places[8] = {{(m.left + m.right) / 2, m.top},    {m.right, m.top},  {m.right, (m.top + m.bottom) / 2},
                               {m.right, m.bottom},                {(m.left + m.right) / 2, m.bottom},
                               {m.left, m.bottom},                 {m.left, m.top},   {m.left, (m.top + m.bottom) / 2}};
  // neighbours[] runs N, NE, E, SE, S, SW, W, NW; places[] N, NE, E, SE, S, SW, NW, W.
  const int32_t placeOf[8] = {0, 1, 2, 3, 4, 5, 7, 6};
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t number = sheet.neighbours[k];
    if (number == 0) continue;
    const std::string text = IntText(number);
    // The box pads the number by 0.8 mm each side and 0.5 mm above and below.
    const double w = TextWidth(text, kSheetNumberSize) + 1.6;
    const double h = (kAscent + kDescent) * kSheetNumberSize + 1.0;
    const PagePoint base = places[placeOf[k]];
    // Odd indices are the corners; a corner box never slides, so the loop ends after the unshifted
    // try.
    const bool corner = k % 2 == 1;
    // The north and south boxes slide along x and the east and west ones along y, trying 0, ±8,
    // ±16 and ±24 mm; if all of these meet a symbol, the last one tried, -24 mm, stays.
    const bool alongX = k == 0 || k == 4;
    PageRect best{};
    for (double shift : {0.0, 8.0, -8.0, 16.0, -16.0, 24.0, -24.0}) {
      if (corner && shift != 0) break;
      const PagePoint c{base.x + (alongX ? shift : 0), base.y + (alongX ? 0 : shift)};
      best = {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
      if (std::none_of(symbols.begin(), symbols.end(), [&](const PageRect& s) { return s.Overlaps(best); })) break;
    }
    paint.Rect(PlanPart::kSheet, best, kSheetGreen, 0.25, true, kWhite);
    paint.Text(PlanPart::kSheet, -1, {best.left + 0.8, best.bottom - 0.5 - kDescent * kSheetNumberSize}, text,
               kSheetNumberSize, 0, kSheetGreen);
    // The boxes are handed back so the grid labels and names keep off them.
    boxes.push_back(best);
  }
}

// Draws the network on the page the layout gives, at the page's scale around
// its centre.
Plan DrawPage(const ExportData& data, const PlanOptions& options, const PageContent& content) {
  const std::string sheetLine = SheetLine(content);
  const bool showFrames = content.frames != nullptr;
  const std::vector<double> heights = BlockHeights(data, options, showFrames, sheetLine);
  // The layout without a list fixes the map; if names get numbered, the panel is laid out again
  // later with the same map.
  const Layout layout = MakeLayout(content.paper, content.landscape, heights, false);

  Plan plan;
  plan.pageName = content.pageName;
  plan.width = layout.paper.width;
  plan.height = layout.paper.height;
  plan.scale = content.scale;
  plan.map = layout.map;
  plan.centreX = content.centre.x;
  plan.centreY = content.centre.y;
  plan.sheet = content.sheet != nullptr ? content.sheet->number : 0;
  // The grid step is the 1-2-5 round-up of 4% of the scale: at 1:1000, 40 becomes 50 m, 50 mm on
  // paper.
  plan.gridStep = NiceAtLeast(0.04 * static_cast<double>(plan.scale));
  // A page without labels, such as the index, draws no ellipses.
  plan.ellipseFactor = content.labels ? PlanEllipseFactor(data, plan.scale) : 0;

  std::vector<PagePoint> at;
  at.reserve(data.points.size());
  std::vector<int32_t> shown;  // the points on this page
  for (size_t i = 0; i < data.points.size(); ++i) {
    at.push_back(plan.ToPage(data.points[i].x, data.points[i].y));
    // Only points whose page position lies inside the map, its edges included, get symbols and
    // labels; shown maps the label order back to point indices.
    if (plan.map.Contains(at.back())) shown.push_back(static_cast<int32_t>(i));
  }
  std::vector<PageRect> symbolBoxes;
  for (int32_t i : shown) {
    const size_t k = static_cast<size_t>(i);
    symbolBoxes.push_back(SymbolBox(at[k], SymbolReach(data.points[k].kind)));
  }

  // The sheet numbers are drawn into their own list so their boxes are known before the grid
  // labels and names are placed, yet they are appended last so they lie above everything else on
  // the map.
  std::vector<Primitive> sheetMarks;
  std::vector<PageRect> kept;  // what the grid labels and the names keep off
  Painter marks(sheetMarks);
  if (content.sheet != nullptr) DrawNeighbours(marks, plan, *content.sheet, symbolBoxes, kept);

  Painter paint(plan.primitives);
  DrawGrid(paint, plan, kept);

  std::vector<std::pair<PagePoint, PagePoint>> lines;  // what a label had better not cross
  for (size_t k = 0; k < data.sightings.size(); ++k) {
    const ExportSighting& s = data.sightings[k];
    PagePoint a = at[static_cast<size_t>(s.from)], b = at[static_cast<size_t>(s.to)];
    // A sighting is cut to the map, and one wholly outside it is skipped.
    if (!ClipSegment(a, b, plan.map)) continue;
    paint.Line(PlanPart::kSighting, static_cast<int32_t>(k), a, b, s.flagged ? kWarning : kSightingBlue,
               s.bothWays ? kBothWaysWidth : kOneWayWidth);
    lines.emplace_back(a, b);
  }
  if (plan.ellipseFactor > 0) {
    // Millimetres of paper per metre, as in ToPage.
    const double k = 1000.0 / static_cast<double>(plan.scale);
    for (int32_t i : shown) {
      const ExportPoint& p = data.points[static_cast<size_t>(i)];
      if (!p.precision.present || p.precision.major <= 0) continue;
      const PagePoint c = at[static_cast<size_t>(i)];
      std::vector<PagePoint> outline;
      for (const PlanePoint& o : EllipseOutline(p.precision, static_cast<double>(plan.ellipseFactor), kEllipseVertices)) {
        // The outline's offsets are north and east in metres; east goes to the right and north
        // upwards on the page.
        outline.push_back({c.x + o.y * k, c.y - o.x * k});
      }
      // A coarser outline tells a label where the ellipse runs.
      for (size_t v = 0; v < outline.size(); v += kEllipseVertices / 12) {
        lines.emplace_back(outline[v], outline[(v + kEllipseVertices / 12) % outline.size()]);
      }
      // An ellipse wholly inside the map stays one closed polygon; otherwise it is closed by
      // repeating its first vertex and clipped into polylines.
      if (std::all_of(outline.begin(), outline.end(), [&](PagePoint v) { return plan.map.Contains(v); })) {
        paint.Polygon(PlanPart::kEllipse, i, std::move(outline), kEllipseMagenta, 0.2);
      } else {
        outline.push_back(outline.front());
        for (std::vector<PagePoint>& part : ClipPolyline(outline, plan.map)) {
          paint.Polyline(PlanPart::kEllipse, i, std::move(part), kEllipseMagenta, 0.2);
        }
      }
    }
  }

  // The labels at the plan's size beside its symbols; where that leaves
  // names without room, smaller symbols and names, as long as they read.
  struct Style {
    double nameSize;
    double symbolScale;
  };
  // Three styles, from the plan's own sizes down to the smallest that still reads.
  constexpr Style kStyles[] = {{kNameSize, 1.0}, {1.9, 0.8}, {1.7, 0.65}};
  std::vector<Label> labels;
  Style style = kStyles[0];
  std::vector<LabelPoint> requests;
  size_t bestScore = 0;
  for (const Style& candidate : kStyles) {
    // Without labels the loop never runs, so the first style's symbol size is used and no names
    // are drawn.
    if (!content.labels) break;
    LabelPlacer placer(plan.map, shown.size());
    for (const auto& [a, b] : lines) placer.AddLine(a, b);
    std::vector<LabelPoint> asked;
    asked.reserve(shown.size());
    for (int32_t i : shown) {
      const size_t k = static_cast<size_t>(i);
      const double reach = SymbolReach(data.points[k].kind) * candidate.symbolScale;
      placer.Reserve(SymbolBox(at[k], reach));
      asked.push_back({at[k], reach, data.points[k].name});
    }
    for (const PageRect& box : kept) placer.Reserve(box);
    std::vector<Label> placed = placer.Place(asked, candidate.nameSize);
    size_t score = 0;
    // Each name that is not clear costs 1000 and each clear numbered one costs 1, so fewer blocked
    // names win first and fewer numbered names second.
    for (const Label& l : placed) score += l.clear ? (l.numbered ? 1 : 0) : 1000;
    // Only a strictly lower score replaces the kept style, so on a tie the larger style stays.
    if (labels.empty() || score < bestScore) {
      labels = std::move(placed);
      requests = std::move(asked);
      style = candidate;
      bestScore = score;
    }
    // A score of 0 cannot be beaten, so the smaller styles are not tried.
    if (bestScore == 0) break;
  }
  // Symbols go on after the sightings and ellipses so they cover the lines running into them.
  for (size_t n = 0; n < shown.size(); ++n) {
    const int32_t i = shown[n];
    AddSymbol(paint, PlanPart::kSymbol, i, data.points[static_cast<size_t>(i)].kind, at[static_cast<size_t>(i)],
              style.symbolScale);
  }
  if (content.labels) {
    for (size_t n = 0; n < labels.size(); ++n) {
      const Label& l = labels[n];
      if (l.leader) paint.Line(PlanPart::kLeader, shown[n], l.leaderFrom, l.leaderTo, kBlack, kLeaderWidth);
    }
    // Indexing by number - 1 needs the placer's numbers to run from 1 up to this count.
    plan.numberedNames.resize(static_cast<size_t>(
        std::count_if(labels.begin(), labels.end(), [](const Label& l) { return l.numbered; })));
    for (size_t n = 0; n < labels.size(); ++n) {
      const Label& l = labels[n];
      paint.Text(PlanPart::kName, shown[n], l.baseline, l.text, l.size);
      if (l.numbered) plan.numberedNames[static_cast<size_t>(l.number - 1)] = requests[n].name;
    }
  }
  for (Primitive& p : sheetMarks) plan.primitives.push_back(std::move(p));
  if (showFrames) {
    for (const Sheet& s : *content.frames) {
      // A frame runs from its north-west to its south-east corner on the page.
      const PagePoint nw = plan.ToPage(s.north, s.west), se = plan.ToPage(s.south, s.east);
      paint.Rect(PlanPart::kSheet, {nw.x, nw.y, se.x, se.y}, kSheetGreen, 0.35);
      // A quarter of the frame's page width, kept between 2 and 6 mm.
      const double size = std::clamp((se.x - nw.x) / 4, 2.0, 6.0);
      paint.CentredText(PlanPart::kSheet, {(nw.x + se.x) / 2, (nw.y + se.y) / 2 + size * (kAscent - kDescent) / 2},
                        IntText(s.number), size, kSheetGreen);
    }
  }

  paint.Rect(PlanPart::kFrame, plan.map, kBlack, 0.25);
  // The panel is laid out again with a list block only when some names are numbered; the map is
  // the same in both layouts, so everything drawn on it stays in place.
  const Layout panel = plan.numberedNames.empty() ? layout : MakeLayout(content.paper, content.landscape, heights, true);
  paint.Rect(PlanPart::kFrame, panel.frame, kBlack, 0.5);
  // The blocks come in BlockHeights' order: north and scale, legend, title, then the list.
  DrawNorthAndScale(paint, panel.blocks[0], plan.scale, plan.gridStep);
  DrawLegend(paint, panel.blocks[1], LegendRows(data, plan.ellipseFactor, showFrames));
  const char* heading = content.sheet != nullptr ? "PLANUL RETELEI - FOAIE"
                        : showFrames && !content.labels ? "PLAN DE ANSAMBLU"
                                                     : "PLANUL RETELEI";
  DrawTitleBlock(paint, panel.blocks[2], heading,
                 TitleBlockLines(data, options, plan.scale, plan.ellipseFactor, sheetLine));
  if (panel.list) DrawList(paint, panel.blocks[3], plan.numberedNames);
  return plan;
}

// The paper, its orientation and the scale of a plan on one page.
struct PageFit {
  Paper paper{};
  bool landscape = true;
  int64_t scale = 0;
};

std::string PageName(PaperSize paper, bool landscape) {
  return std::string(paper == PaperSize::kA4 ? "A4" : "A3") + (landscape ? " orizontal" : " vertical");
}

PageFit FitPage(const ExportData& data, const PlanOptions& options, const std::string& sheetLine, bool frames) {
  const Extent e = ExtentOf(data);
  const std::vector<double> heights = BlockHeights(data, options, frames, sheetLine);
  // The scale each orientation needs for the points' extent to fit the area inside the map.
  const auto scaleOf = [&](bool landscape) {
    const Layout l = MakeLayout(PaperOf(options.page.paper, landscape), landscape, heights, false);
    return FittingScale(e.maxX - e.minX, e.maxY - e.minY, l.area.Width(), l.area.Height());
  };
  bool landscape = true;
  switch (options.page.orientation) {
    case Orientation::kPortrait:
      landscape = false;
      break;
    case Orientation::kLandscape:
      break;
    case Orientation::kBest:
      // A smaller scale number shows the network larger, so portrait is taken when it needs no
      // larger number than landscape; a tie also goes to portrait.
      landscape = scaleOf(false) >= scaleOf(true);
      break;
  }
  return {PaperOf(options.page.paper, landscape), landscape, scaleOf(landscape)};
}

// A page of the fitted paper at the fitted scale around a centre.
PageContent ContentOf(const PageFit& fit, PaperSize paper, int64_t scale, PlanePoint centre) {
  PageContent content;
  content.paper = fit.paper;
  content.landscape = fit.landscape;
  content.pageName = PageName(paper, fit.landscape);
  content.scale = scale;
  content.centre = centre;
  return content;
}

PlanePoint CentreOf(const ExportData& data) {
  const Extent e = ExtentOf(data);
  return {(e.minX + e.maxX) / 2, (e.minY + e.maxY) / 2};
}

// The index: the whole network on one page with the sheets' frames.
Plan BuildIndex(const ExportData& data, const PlanOptions& options, const std::vector<Sheet>& sheets) {
  // The frames reach beyond the points.
  ExportData outline;
  // The sheets' corners are added as extra points so the fitted scale and centre cover every
  // frame; the page itself is drawn from the real data.
  outline.points = data.points;
  for (const Sheet& s : sheets) {
    for (double x : {s.south, s.north}) {
      for (double y : {s.west, s.east}) {
        ExportPoint corner;
        corner.x = x;
        corner.y = y;
        outline.points.push_back(corner);
      }
    }
  }
  // The probe only yields the sheet count line, so the fit reserves the same title height the
  // drawn index uses.
  PageContent probe;
  probe.frames = &sheets;
  const PageFit fit = FitPage(outline, options, SheetLine(probe), true);
  PageContent content = ContentOf(fit, options.page.paper, fit.scale, CentreOf(outline));
  content.frames = &sheets;
  // The index shows frames and symbols but no names and no ellipses.
  content.labels = false;
  return DrawPage(data, options, content);
}

}  // namespace

std::string IntText(int64_t v) {
  std::string s;
  AppendInt(s, v);
  return s;
}

std::string FitText(std::string text, double width, double size) {
  // Otherwise bytes are dropped from the end until the rest and ".." fit: at 2.2 mm a character is
  // about 1.32 mm, so 10 mm hold seven, and a longer text keeps five and adds "..". If even ".."
  // does not fit, only ".." is left.
  if (TextWidth(text, size) <= width) return text;
  while (!text.empty() && TextWidth(text, size) + TextWidth("..", size) > width) text.pop_back();
  return text + "..";
}

std::vector<std::string> WrapText(const std::string& text, double width, double size) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    // When no blank follows, find gives npos and the word runs to the end.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Repeated blanks yield empty words, which are skipped.
    if (word.empty()) continue;
    const std::string joined = line.empty() ? word : line + " " + word;
    // A word always goes onto an empty line even when it is too wide; FitText then cuts that line.
    if (TextWidth(joined, size) <= width || line.empty()) {
      line = joined;
    } else {
      lines.push_back(FitText(line, width, size));
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(FitText(line, width, size));
  return lines;
}

bool ParsePageChoice(std::string_view text, PageChoice& page) {
  std::string t(text);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Case is ignored, and only A4 or A3, optionally followed by P or L, is accepted.
  if (t.size() < 2 || t.size() > 3 || t[0] != 'A' || (t[1] != '4' && t[1] != '3')) return false;
  PageChoice p;
  p.paper = t[1] == '4' ? PaperSize::kA4 : PaperSize::kA3;
  if (t.size() == 3) {
    if (t[2] == 'P') {
      p.orientation = Orientation::kPortrait;
    } else if (t[2] == 'L') {
      p.orientation = Orientation::kLandscape;
    } else {
      return false;
    }
  }
  // page is only written on success, so a rejected text leaves it as it was.
  page = p;
  return true;
}

PageRect TextBox(const Primitive& text) {
  const PagePoint at = text.points.at(0);
  const double w = TextWidth(text.text, text.textSize);
  const double up = kAscent * text.textSize;
  const double down = kDescent * text.textSize;
  // A turned text reaches upwards from its baseline start, so its box spans the width above that
  // point; any other angle is treated as horizontal.
  if (text.angle == 90) return {at.x - up, at.y - w, at.x + down, at.y};
  return {at.x, at.y - up, at.x + w, at.y + down};
}

PagePoint Plan::ToPage(double x, double y) const {
  // At 1:500, k is 2, so a point 10 m north of the centre lands 20 mm above the map's middle and
  // one 10 m east lands 20 mm to its right.
  const double k = 1000.0 / static_cast<double>(scale);
  return {(map.left + map.right) / 2 + (y - centreY) * k, (map.top + map.bottom) / 2 - (x - centreX) * k};
}

PlanePoint Plan::ToPlane(PagePoint p) const {
  const double m = static_cast<double>(scale) / 1000.0;
  // The exact inverse of ToPage: page y down means north falls, page x right means east grows.
  return {centreX - (p.y - (map.top + map.bottom) / 2) * m, centreY + (p.x - (map.left + map.right) / 2) * m};
}

int64_t FittingScale(double spanNorth, double spanEast, double width, double height) {
  // The needed scale number is metres of span per millimetre of room, times 1000, and never below
  // 500: 300 m east across 200 mm needs 1500, which StandardScaleAtLeast turns into 1:2000.
  const double needed = std::max({500.0, CheckedDiv(spanEast * 1000.0, width), CheckedDiv(spanNorth * 1000.0, height)});
  return static_cast<int64_t>(Checked(StandardScaleAtLeast(needed)));
}

int64_t EllipseFactor(double largestMajor, int64_t scale) {
  // The factor that makes the full major axis, twice the semi-axis, 10 mm on paper: at 1:1000 a
  // 0.01 m semi-axis gives 500, so 5 m × 2 = 10 m, which is 10 mm.
  const double longest = CheckedDiv(kMaxEllipse * static_cast<double>(scale), 2 * largestMajor * 1000.0);
  return static_cast<int64_t>(Checked(NiceAtMost(longest)));
}

std::vector<PlanePoint> EllipseOutline(const PointPrecision& p, double factor, int n) {
  // The major axis at its bearing (clockwise from north), the minor one a
  // quarter turn further.
  const double theta = p.bearing == NO_VALUE ? 0.0 : GradToRad(p.bearing);
  const double c = std::cos(theta), s = std::sin(theta);
  std::vector<PlanePoint> outline;
  outline.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Counter-clockwise on the plan is towards the left of the major axis.
    const double t = -2 * std::numbers::pi * k / n;
    const double u = factor * p.major * std::cos(t);
    const double v = factor * p.minor * std::sin(t);
    // A rotation by the bearing in north and east components: at k = 0 the outline point lies on
    // the major axis at bearing theta, clockwise from north.
    outline.push_back({u * c - v * s, u * s + v * c});
  }
  return outline;
}

Plan BuildPlan(const ExportData& data, const PlanOptions& options) {
  PageFit fit = FitPage(data, options, std::string(), false);
  if (options.scale > 0) {
    // The chosen scale must be at least as small as the fitted one (its number not below it);
    // otherwise the network does not fit and a RunError is thrown.
    if (fit.scale > options.scale) {
      throw RunError(kInvalidInput, std::string(), 0,
                     "Reteaua nu incape pe pagina la scara 1:" + IntText(options.scale) +
                         "; alegeti o scara mai mica sau impartiti planul pe foi.");
    }
    fit.scale = options.scale;
  }
  return DrawPage(data, options, ContentOf(fit, options.page.paper, fit.scale, CentreOf(data)));
}

std::vector<Sheet> DivideIntoSheets(const ExportData& data, const PlanOptions& options) {
  const Extent e = ExtentOf(data);
  // Without a chosen scale, sheets are made at 1:1000.
  const double scale = static_cast<double>(options.scale > 0 ? options.scale : 1000);
  const double m = scale / 1000.0;  // metres per mm of paper
  PageContent probe;
  std::vector<Sheet> none(1);
  probe.sheet = &none[0];
  probe.sheetCount = 99;
  const std::vector<double> heights = BlockHeights(data, options, false, SheetLine(probe));
  struct Grid {
    bool landscape;
    double width, height;  // of a sheet's map, m
    int64_t columns, rows;
    double west, north;
  };
  const auto gridOf = [&](bool landscape) {
    const Layout l = MakeLayout(PaperOf(options.page.paper, landscape), landscape, heights, false);
    // A sheet's map size in metres at this scale; the grid starts as one sheet.
    Grid g{landscape, l.map.Width() * m, l.map.Height() * m, 1, 1, 0, 0};
    const double overlap = kOverlap * m, margin = kInner * m;
    const double spanEast = e.maxY - e.minY + 2 * margin, spanNorth = e.maxX - e.minX + 2 * margin;
    const auto count = [&](double span, double size) {
      // With a 500 m span, 180 m sheets and a 10 m overlap, each further sheet adds 170 m, so
      // ceil(320 / 170) + 1 = 3 sheets, which cover 520 m.
      return span <= size ? int64_t{1} : static_cast<int64_t>(std::ceil((span - size) / (size - overlap))) + 1;
    };
    g.columns = count(spanEast, g.width);
    g.rows = count(spanNorth, g.height);
    const double coveredEast = static_cast<double>(g.columns) * g.width - static_cast<double>(g.columns - 1) * overlap;
    const double coveredNorth = static_cast<double>(g.rows) * g.height - static_cast<double>(g.rows - 1) * overlap;
    // The covered area is centred on the extent, so the spare goes equally to both sides.
    g.west = (e.minY + e.maxY) / 2 - coveredEast / 2;
    g.north = (e.minX + e.maxX) / 2 + coveredNorth / 2;
    return g;
  };
  // Landscape unless portrait is asked; with the best orientation, portrait wins only when it
  // needs strictly fewer sheets.
  Grid grid = gridOf(options.page.orientation != Orientation::kPortrait);
  if (options.page.orientation == Orientation::kBest) {
    const Grid portrait = gridOf(false);
    if (portrait.columns * portrait.rows < grid.columns * grid.rows) grid = portrait;
  }
  const double overlap = kOverlap * m;
  const auto rectOf = [&](int64_t row, int64_t column) {
    Sheet s;
    s.west = grid.west + static_cast<double>(column) * (grid.width - overlap);
    s.east = s.west + grid.width;
    s.north = grid.north - static_cast<double>(row) * (grid.height - overlap);
    s.south = s.north - grid.height;
    return s;
  };
  // Only the sheets with a point on them, numbered row by row.
  std::vector<int32_t> number(static_cast<size_t>(grid.columns * grid.rows), 0);
  // A point lies on at most two sheets each way, where they overlap.
  const auto range = [&](double offset, double size, int64_t count) {
    const double step = size - overlap;
    // Sheet j covers offsets from j × step to j × step + size, so these are the first and last
    // sheets that can hold the offset: with step 170 and size 180, an offset of 175 falls on
    // sheets 0 and 1.
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::ceil((offset - size) / step)));
    const int64_t last = std::min<int64_t>(count - 1, static_cast<int64_t>(std::floor(offset / step)));
    return std::make_pair(first, last);
  };
  for (const ExportPoint& p : data.points) {
    const auto [firstRow, lastRow] = range(grid.north - p.x, grid.height, grid.rows);
    const auto [firstColumn, lastColumn] = range(p.y - grid.west, grid.width, grid.columns);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
      for (int64_t column = firstColumn; column <= lastColumn; ++column) {
        const Sheet s = rectOf(row, column);
        // The exact test keeps only the sheets that really hold the point, edges included.
        if (p.x >= s.south && p.x <= s.north && p.y >= s.west && p.y <= s.east) {
          number[static_cast<size_t>(row * grid.columns + column)] = 1;
        }
      }
    }
  }
  int32_t next = 0;
  for (int32_t& n : number) {
    // The marked sheets are numbered from 1 row by row, north to south and west to east; unmarked
    // ones stay 0.
    if (n != 0) n = ++next;
  }
  std::vector<Sheet> sheets;
  // Offsets in the order N, NE, E, SE, S, SW, W, NW, row -1 being north; DrawNeighbours expects
  // this order.
  const int64_t dRow[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  const int64_t dColumn[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  for (int64_t row = 0; row < grid.rows; ++row) {
    for (int64_t column = 0; column < grid.columns; ++column) {
      const int32_t n = number[static_cast<size_t>(row * grid.columns + column)];
      if (n == 0) continue;
      Sheet s = rectOf(row, column);
      s.number = n;
      s.landscape = grid.landscape;
      for (int k = 0; k < 8; ++k) {
        const int64_t r = row + dRow[k], c = column + dColumn[k];
        // A neighbour outside the grid is never looked up, and one without points holds 0, which
        // DrawNeighbours skips.
        if (r >= 0 && r < grid.rows && c >= 0 && c < grid.columns) {
          s.neighbours[k] = number[static_cast<size_t>(r * grid.columns + c)];
        }
      }
      sheets.push_back(s);
    }
  }
  return sheets;
}

std::vector<Plan> BuildPlanPages(const ExportData& data, const PlanOptions& options) {
  if (!options.sheets) return {BuildPlan(data, options)};
  const std::vector<Sheet> sheets = DivideIntoSheets(data, options);
  // Zero sheets, when there are no points, or a single sheet give one plain page at the sheeting
  // scale.
  if (sheets.size() <= 1) {
    PlanOptions single = options;
    single.sheets = false;
    if (single.scale <= 0) single.scale = 1000;
    return {BuildPlan(data, single)};
  }
  // The index comes first, then one page per sheet in number order.
  std::vector<Plan> pages{BuildIndex(data, options, sheets)};
  const bool landscape = sheets.front().landscape;
  const int64_t scale = options.scale > 0 ? options.scale : 1000;
  // Every sheet shares the grid's orientation and the one scale.
  const PageFit fit{PaperOf(options.page.paper, landscape), landscape, scale};
  for (const Sheet& s : sheets) {
    // Each sheet page is centred on its own frame.
    PageContent content = ContentOf(fit, options.page.paper, scale, {(s.south + s.north) / 2, (s.west + s.east) / 2});
    content.sheet = &s;
    content.sheetCount = static_cast<int32_t>(sheets.size());
    pages.push_back(DrawPage(data, options, content));
  }
  return pages;
}

Plan BuildWholeDrawing(const ExportData& data, const PlanOptions& options, const std::vector<Sheet>& sheets) {
  PageContent content;
  content.frames = &sheets;
  content.scale = options.scale > 0 ? options.scale : 1000;
  // The sheets' frames and the points with room for their labels, beside a
  // landscape panel.
  double south = INFINITY, west = INFINITY, north = -INFINITY, east = -INFINITY;
  const Extent e = ExtentOf(data);
  south = std::min(south, e.minX);
  north = std::max(north, e.maxX);
  west = std::min(west, e.minY);
  east = std::max(east, e.maxY);
  for (const Sheet& s : sheets) {
    south = std::min(south, s.south);
    north = std::max(north, s.north);
    west = std::min(west, s.west);
    east = std::max(east, s.east);
  }
  const double k = 1000.0 / static_cast<double>(content.scale);
  const std::vector<double> heights = BlockHeights(data, options, true, SheetLine(content));
  // An A3 landscape page with the full panel gives the base map size.
  const Layout unit = MakeLayout(PaperOf(PaperSize::kA3, true), true, heights, false);
  // The map's room on the A3 page, grown to what the network needs.
  const double extraWidth = std::max(0.0, (east - west) * k + 2 * kInner - unit.map.Width());
  const double extraHeight = std::max(0.0, (north - south) * k + 2 * kInner - unit.map.Height());
  content.paper = {unit.paper.width + std::ceil(extraWidth), unit.paper.height + std::ceil(extraHeight)};
  content.landscape = true;
  content.pageName = "desen " + IntText(static_cast<int64_t>(content.paper.width)) + " x " +
                  IntText(static_cast<int64_t>(content.paper.height)) + " mm";
  content.centre = {(south + north) / 2, (west + east) / 2};
  return DrawPage(data, options, content);
}

}  // namespace geo
