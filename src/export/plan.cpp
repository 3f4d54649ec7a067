#include "export/plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/format.h"

namespace geo {

namespace {

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kGridGrey{175, 175, 175};
constexpr Colour kSightingBlue{0, 70, 160};
constexpr Colour kWarning{230, 40, 0};
constexpr Colour kEllipseMagenta{200, 0, 160};

// Page layout, mm: a binding margin on the left, a frame, and inside it the
// map beside (landscape) or above (portrait) a panel of three blocks.
constexpr double kMarginLeft = 20;
constexpr double kMargin = 10;
constexpr double kPad = 4;          // frame to its contents
constexpr double kGap = 4;          // between blocks, and between map and panel
constexpr double kBlockWidth = 58;  // at most
constexpr double kLabelBand = 6;    // grid labels left of and below the map
constexpr double kInner = 12;       // around the points, for names and ellipses

constexpr double kNameSize = 2.2;
constexpr double kPanelSize = 2.2;
constexpr double kHeadingSize = 3.0;
constexpr double kGridLabelSize = 2.0;
constexpr double kAdvance = 1229.0 / 2048.0;  // em: Liberation Mono's, in its own units
constexpr double kAscent = 0.8;   // em
constexpr double kDescent = 0.25;  // em

constexpr double kSymbol = 1.4;        // station circle radius, mm
constexpr double kMaxEllipse = 10.0;   // mm on paper, the largest semi-major axis at most
constexpr int kEllipseVertices = 72;
constexpr double kBothWaysWidth = 0.3;
constexpr double kOneWayWidth = 0.13;

// The 1-2-5 series from 1 on: the smallest member not below v, the largest
// not above it.
double NiceAtLeast(double v) {
  double base = 1;
  while (base * 10 <= v) base *= 10;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * base >= v) return m * base;
  }
  return 10 * base;
}

double NiceAtMost(double v) {
  if (v < 1) return 1;
  double base = 1;
  while (base * 10 <= v) base *= 10;
  for (double m : {5.0, 2.0}) {
    if (m * base <= v) return m * base;
  }
  return base;
}

std::string IntText(int64_t v) {
  std::string s;
  AppendInt(s, v);
  return s;
}

// A text cut to at most width mm, ".." marking the cut.
std::string Fit(std::string text, double width, double size) {
  if (TextWidth(text, size) <= width) return text;
  while (!text.empty() && TextWidth(text, size) + TextWidth("..", size) > width) text.pop_back();
  return text + "..";
}

struct Paper {
  double width;
  double height;
};

Paper PaperOf(PaperSize size, bool landscape) {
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
};

Layout MakeLayout(PaperSize size, bool landscape, const std::vector<double>& blockHeights) {
  Layout l;
  l.paper = PaperOf(size, landscape);
  l.landscape = landscape;
  l.frame = {kMarginLeft, kMargin, l.paper.width - kMargin, l.paper.height - kMargin};
  const PageRect inside{l.frame.left + kPad, l.frame.top + kPad, l.frame.right - kPad, l.frame.bottom - kPad};
  PageRect region = inside;
  if (landscape) {
    const double left = inside.right - kBlockWidth;
    double top = inside.top;
    for (double h : blockHeights) {
      l.blocks.push_back({left, top, inside.right, top + h});
      top += h + kGap;
    }
    region.right = left - kGap;
  } else {
    const double n = static_cast<double>(blockHeights.size());
    const double width = std::min(kBlockWidth, (inside.Width() - (n - 1) * kGap) / n);
    const double height = *std::max_element(blockHeights.begin(), blockHeights.end());
    double left = inside.left;
    for (size_t i = 0; i < blockHeights.size(); ++i) {
      l.blocks.push_back({left, inside.bottom - height, left + width, inside.bottom});
      left += width + kGap;
    }
    region.bottom = inside.bottom - height - kGap;
  }
  l.map = {region.left + kLabelBand, region.top, region.right, region.bottom - kLabelBand};
  l.area = {l.map.left + kInner, l.map.top + kInner, l.map.right - kInner, l.map.bottom - kInner};
  return l;
}

// Appends primitives.
class Painter {
 public:
  explicit Painter(std::vector<Primitive>& out) : out_(out) {}

  void Line(PlanPart part, int32_t item, PagePoint a, PagePoint b, Colour colour, double width) {
    Primitive p = Base(Primitive::Shape::kPolyline, part, item);
    p.points = {a, b};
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
  const Primitive& Text(PlanPart part, int32_t item, PagePoint at, std::string text, double size, double angle = 0) {
    Primitive p = Base(Primitive::Shape::kText, part, item);
    p.points = {at};
    p.text = std::move(text);
    p.textSize = size;
    p.angle = angle;
    p.stroke = kBlack;
    out_.push_back(std::move(p));
    return out_.back();
  }
  // A horizontal text centred on x, its baseline on y.
  void CentredText(PlanPart part, PagePoint at, std::string text, double size) {
    const double w = TextWidth(text, size);
    Text(part, -1, {at.x - w / 2, at.y}, std::move(text), size);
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

// Half the size of a symbol's box, mm.
double SymbolReach(PointKind kind) {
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
void AddSymbol(Painter& paint, PlanPart part, int32_t item, PointKind kind, PagePoint c) {
  const double r = SymbolReach(kind);
  constexpr double kOutline = 0.25;
  switch (kind) {
    case PointKind::kControl: {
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
      paint.Circle(part, item, c, r, kBlack, 0, true, kBlack);
      return;
  }
  paint.Circle(part, item, c, 0.22, kBlack, 0, true, kBlack);
}

// Whether the segment ab meets the box (Liang-Barsky clipping).
bool SegmentMeetsBox(PagePoint a, PagePoint b, const PageRect& r) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

double OverlapArea(const PageRect& a, const PageRect& b) {
  const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// What is on the map already, by cells, so that a name looks only at its
// neighbourhood: boxes a name must keep off (symbols, names) and segments it
// had better not cross (sightings, ellipses).
class Occupancy {
 public:
  // Cells of about the room each of `items` names has, so that a name
  // looks at few neighbours however dense the plan.
  Occupancy(const PageRect& area, size_t items)
      : area_(area),
        cell_(std::clamp(std::sqrt(area.Width() * area.Height() / static_cast<double>(std::max<size_t>(items, 1))),
                         2.0, 8.0)),
        columns_(CellCount(area.Width())),
        rows_(CellCount(area.Height())),
        boxCells_(static_cast<size_t>(columns_ * rows_)),
        segmentCells_(static_cast<size_t>(columns_ * rows_)) {}

  void AddBox(const PageRect& b) {
    const int32_t index = static_cast<int32_t>(boxes_.size());
    boxes_.push_back(b);
    ForCells(b, [&](size_t c) { boxCells_[c].push_back(index); });
  }
  void AddSegment(PagePoint a, PagePoint b) {
    const int32_t index = static_cast<int32_t>(segments_.size());
    segments_.push_back({a, b});
    const PageRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    ForCells(box, [&](size_t c) {
      if (SegmentMeetsBox(a, b, CellRect(c))) segmentCells_[c].push_back(index);
    });
  }
  // The area by which r overlaps the boxes.
  double BoxOverlap(const PageRect& r) {
    double sum = 0;
    Visit(r, boxCells_, boxSeen_, [&](int32_t i) {
      sum += OverlapArea(r, boxes_[static_cast<size_t>(i)]);
      return true;
    });
    return sum;
  }
  // How many segments meet r, counted up to limit: where lines crowd, a few
  // tell as much as all.
  int32_t SegmentsMeeting(const PageRect& r, int32_t limit) {
    int32_t count = 0;
    Visit(r, segmentCells_, segmentSeen_, [&](int32_t i) {
      const auto& s = segments_[static_cast<size_t>(i)];
      if (SegmentMeetsBox(s.first, s.second, r)) ++count;
      return count < limit;
    });
    return count;
  }

 private:
  int64_t CellCount(double length) const { return std::max<int64_t>(1, static_cast<int64_t>(length / cell_) + 1); }

  int64_t Column(double x) const {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((x - area_.left) / cell_)), 0, columns_ - 1);
  }
  int64_t Row(double y) const {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((y - area_.top) / cell_)), 0, rows_ - 1);
  }
  PageRect CellRect(size_t c) const {
    const double col = static_cast<double>(static_cast<int64_t>(c) % columns_);
    const double row = static_cast<double>(static_cast<int64_t>(c) / columns_);
    // The outer cells reach to whatever lies beyond the area.
    const double big = 1e9;
    return {col == 0 ? -big : area_.left + col * cell_, row == 0 ? -big : area_.top + row * cell_,
            col == static_cast<double>(columns_ - 1) ? big : area_.left + (col + 1) * cell_,
            row == static_cast<double>(rows_ - 1) ? big : area_.top + (row + 1) * cell_};
  }
  template <class F>
  void ForCells(const PageRect& r, F f) const {
    for (int64_t row = Row(r.top); row <= Row(r.bottom); ++row) {
      for (int64_t col = Column(r.left); col <= Column(r.right); ++col) f(static_cast<size_t>(row * columns_ + col));
    }
  }
  // Calls f once for each item in the cells r touches, until f says stop.
  template <class F>
  void Visit(const PageRect& r, const std::vector<std::vector<int32_t>>& cells, std::vector<uint32_t>& seen, F f) {
    ++epoch_;
    bool going = true;
    ForCells(r, [&](size_t c) {
      for (size_t n = 0; going && n < cells[c].size(); ++n) {
        const int32_t i = cells[c][n];
        const size_t k = static_cast<size_t>(i);
        if (seen.size() <= k) seen.resize(k + 1, 0);
        if (seen[k] == epoch_) continue;
        seen[k] = epoch_;
        going = f(i);
      }
    });
  }

  PageRect area_;
  double cell_;  // mm
  int64_t columns_;
  int64_t rows_;
  std::vector<PageRect> boxes_;
  std::vector<std::pair<PagePoint, PagePoint>> segments_;
  std::vector<std::vector<int32_t>> boxCells_;
  std::vector<std::vector<int32_t>> segmentCells_;
  std::vector<uint32_t> boxSeen_;
  std::vector<uint32_t> segmentSeen_;
  uint32_t epoch_ = 0;
};

PageRect SymbolBox(PagePoint c, double reach) { return {c.x - reach, c.y - reach, c.x + reach, c.y + reach}; }

// The left end of the baseline of a name beside the point at distance d
// (mm from the point to the nearest edge of the name's box), for the eight
// directions in order of preference: east, north-east, south-east, west,
// north-west, south-west, north, south.
PagePoint NamePosition(int direction, PagePoint c, double d, double width, double size) {
  const double up = kAscent * size;
  const double down = kDescent * size;
  const double middle = c.y + (up - down) / 2;  // the box centred on the point
  // Diagonally the box's corner stands d off both axes: clear of any symbol
  // whose box reaches less than d.
  const double diagonal = d;
  switch (direction) {
    case 0:
      return {c.x + d, middle};
    case 1:
      return {c.x + diagonal, c.y - diagonal - down};
    case 2:
      return {c.x + diagonal, c.y + diagonal + up};
    case 3:
      return {c.x - d - width, middle};
    case 4:
      return {c.x - diagonal - width, c.y - diagonal - down};
    case 5:
      return {c.x - diagonal - width, c.y + diagonal + up};
    case 6:
      return {c.x - width / 2, c.y - d - down};
    default:
      return {c.x - width / 2, c.y + d + up};
  }
}

// Places every name beside its point, the first position by preference
// that keeps off the symbols and the names placed before it and stays on the
// map, nearer rings first, crossing as few lines as it can; where no
// position is free, the one that overlaps least.
void PlaceNames(Painter& paint, const ExportData& data, const std::vector<PagePoint>& at, const PageRect& map,
                Occupancy& occupied) {
  constexpr double kRings[] = {0.6, 2.5, 5.0};
  for (size_t i = 0; i < data.points.size(); ++i) {
    const ExportPoint& p = data.points[i];
    const double width = TextWidth(p.name, kNameSize);
    const double reach = SymbolReach(p.kind);
    Primitive probe;
    probe.shape = Primitive::Shape::kText;
    probe.text = p.name;
    probe.textSize = kNameSize;
    PagePoint best{};
    double bestCost = 0;
    bool found = false;
    bool settled = false;
    for (size_t ring = 0; ring < std::size(kRings) && !settled; ++ring) {
      for (int direction = 0; direction < 8 && !settled; ++direction) {
        probe.points = {NamePosition(direction, at[i], reach + kRings[ring], width, kNameSize)};
        const PageRect box = TextBox(probe);
        const double overlap = occupied.BoxOverlap(box);
        // Off the map or on another name or symbol counts far more than
        // any free position.
        const double preference = 100.0 * static_cast<double>(ring) + static_cast<double>(direction);
        const double cost = (map.Contains(box) ? 0.0 : 1e9) + overlap * 1e6 + preference +
                            8.0 * occupied.SegmentsMeeting(box, 3);
        if (!found || cost < bestCost) {
          best = probe.points[0];
          bestCost = cost;
          found = true;
        }
        // A free position crossing nothing: no later one can do better.
        settled = bestCost <= preference;
      }
    }
    const Primitive& name = paint.Text(PlanPart::kName, static_cast<int32_t>(i), best, p.name, kNameSize);
    occupied.AddBox(TextBox(name));
  }
}

std::vector<std::string> TitleBlockLines(const ExportData& data, const PlanOptions& options, int64_t scale,
                                         int64_t factor) {
  std::vector<std::string> lines;
  lines.push_back("Fisier: " + data.fieldBook);
  if (!options.date.empty()) lines.push_back("Data: " + options.date);
  lines.push_back("Puncte: " + IntText(static_cast<int64_t>(data.points.size())));
  lines.push_back(data.planeIterations > 0 ? "Compensare 2D: iteratia " + IntText(data.planeIterations)
                                           : "Coordonate provizorii");
  if (data.plane.present && data.plane.s0Formed) lines.push_back("s0 = " + FormatFixed(data.plane.s0, 0, 5));
  if (data.plane.present && !data.plane.verdict.empty()) lines.push_back("Testul global: " + data.plane.verdict);
  lines.push_back("Scara 1:" + IntText(scale));
  if (factor > 0) lines.push_back("Elipse (1 sigma) x" + IntText(factor));
  lines.push_back("Stereo 70 (EPSG:3844)");
  return lines;
}

struct LegendRow {
  enum class Mark { kSymbol, kLine, kEllipse } mark;
  PointKind kind = PointKind::kStation;
  Colour colour = kBlack;
  double width = 0;
  std::string label;
};

std::vector<LegendRow> LegendRows(const ExportData& data, int64_t factor) {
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
  return rows;
}

constexpr double kNorthBlockHeight = 38;
constexpr double kRowHeight = 5;
constexpr double kLineHeight = 4.2;
double LegendHeight(size_t rows) { return 9 + kRowHeight * static_cast<double>(rows) + 2; }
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
        for (int k = 0; k < 36; ++k) {
          const double t = 2 * std::numbers::pi * k / 36;
          outline.push_back({mark.x + 3.5 * std::cos(t), y - 1.5 * std::sin(t)});
        }
        paint.Polygon(PlanPart::kPanel, -1, std::move(outline), row.colour, row.width);
        break;
      }
    }
    const double left = b.left + 12;
    paint.Text(PlanPart::kPanel, -1, {left, y + (kAscent - kDescent) * kPanelSize / 2},
               Fit(row.label, b.right - 1 - left, kPanelSize), kPanelSize);
    y += kRowHeight;
  }
}

void DrawTitleBlock(Painter& paint, const PageRect& b, const std::vector<std::string>& lines) {
  paint.Rect(PlanPart::kPanel, b, kBlack, 0.25);
  paint.Text(PlanPart::kPanel, -1, {b.left + 3, b.top + 6}, "PLANUL RETELEI", kHeadingSize);
  double y = b.top + 11;
  for (const std::string& line : lines) {
    paint.Text(PlanPart::kPanel, -1, {b.left + 3, y}, Fit(line, b.Width() - 5, kPanelSize), kPanelSize);
    y += kLineHeight;
  }
}

// Grid lines at the round multiples of the step across the map, labelled
// below it (east) and left of it (north, turned to read upwards).
void DrawGrid(Painter& paint, const Plan& plan) {
  const PageRect& m = plan.map;
  const PlanePoint topLeft = plan.ToPlane({m.left, m.top});
  const PlanePoint bottomRight = plan.ToPlane({m.right, m.bottom});
  const double step = plan.gridStep;
  const int64_t firstEast = static_cast<int64_t>(std::ceil(topLeft.y / step));
  const int64_t lastEast = static_cast<int64_t>(std::floor(bottomRight.y / step));
  for (int64_t k = firstEast; k <= lastEast; ++k) {
    const double east = static_cast<double>(k) * step;
    const double x = plan.ToPage(topLeft.x, east).x;
    paint.Line(PlanPart::kGrid, -1, {x, m.top}, {x, m.bottom}, kGridGrey, 0.1);
    const std::string label = IntText(static_cast<int64_t>(east));
    const double w = TextWidth(label, kGridLabelSize);
    if (x - w / 2 >= m.left && x + w / 2 <= m.right) {
      paint.Text(PlanPart::kGridLabel, -1, {x - w / 2, m.bottom + 1 + kAscent * kGridLabelSize}, label,
                 kGridLabelSize);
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
    if (y - w / 2 >= m.top && y + w / 2 <= m.bottom) {
      paint.Text(PlanPart::kGridLabel, -1, {m.left - 1 - kDescent * kGridLabelSize, y + w / 2}, label,
                 kGridLabelSize, 90);
    }
  }
}

}  // namespace

bool ParsePageChoice(std::string_view text, PageChoice& page) {
  std::string t(text);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
  page = p;
  return true;
}

double TextWidth(std::string_view text, double size) {
  // A character of a UTF-8 text is one lead byte and its continuation bytes.
  size_t characters = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return kAdvance * size * static_cast<double>(characters);
}

PageRect TextBox(const Primitive& text) {
  const PagePoint at = text.points.at(0);
  const double w = TextWidth(text.text, text.textSize);
  const double up = kAscent * text.textSize;
  const double down = kDescent * text.textSize;
  if (text.angle == 90) return {at.x - up, at.y - w, at.x + down, at.y};
  return {at.x, at.y - up, at.x + w, at.y + down};
}

PagePoint Plan::ToPage(double x, double y) const {
  const double k = 1000.0 / static_cast<double>(scale);
  return {(map.left + map.right) / 2 + (y - centreY) * k, (map.top + map.bottom) / 2 - (x - centreX) * k};
}

PlanePoint Plan::ToPlane(PagePoint p) const {
  const double m = static_cast<double>(scale) / 1000.0;
  return {centreX - (p.y - (map.top + map.bottom) / 2) * m, centreY + (p.x - (map.left + map.right) / 2) * m};
}

int64_t FittingScale(double spanNorth, double spanEast, double width, double height) {
  const double needed = std::max({500.0, CheckedDiv(spanEast * 1000.0, width), CheckedDiv(spanNorth * 1000.0, height)});
  return static_cast<int64_t>(Checked(NiceAtLeast(needed)));
}

int64_t EllipseFactor(double largestMajor, int64_t scale) {
  const double longest = CheckedDiv(kMaxEllipse * static_cast<double>(scale), largestMajor * 1000.0);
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
    outline.push_back({u * c - v * s, u * s + v * c});
  }
  return outline;
}

Plan BuildPlan(const ExportData& data, const PlanOptions& options) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (size_t i = 0; i < data.points.size(); ++i) {
    const ExportPoint& p = data.points[i];
    if (i == 0) {
      minX = maxX = p.x;
      minY = maxY = p.y;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  double largestMajor = 0;
  for (const ExportPoint& p : data.points) {
    if (p.precision.present) largestMajor = std::max(largestMajor, p.precision.major);
  }

  // The blocks' heights do not depend on the scale, only their texts do.
  const std::vector<LegendRow> probeRows = LegendRows(data, largestMajor > 0 ? 1 : 0);
  const size_t titleLines = TitleBlockLines(data, options, 1, largestMajor > 0 ? 1 : 0).size();
  const std::vector<double> heights{kNorthBlockHeight, LegendHeight(probeRows.size()), TitleHeight(titleLines)};

  const auto scaleOf = [&](const Layout& l) {
    return FittingScale(maxX - minX, maxY - minY, l.area.Width(), l.area.Height());
  };
  Layout layout;
  const PaperSize paper = options.page.paper;
  switch (options.page.orientation) {
    case Orientation::kPortrait:
      layout = MakeLayout(paper, false, heights);
      break;
    case Orientation::kLandscape:
      layout = MakeLayout(paper, true, heights);
      break;
    case Orientation::kBest: {
      const Layout landscape = MakeLayout(paper, true, heights);
      const Layout portrait = MakeLayout(paper, false, heights);
      layout = scaleOf(portrait) < scaleOf(landscape) ? portrait : landscape;
      break;
    }
  }

  Plan plan;
  plan.pageName = std::string(paper == PaperSize::kA4 ? "A4" : "A3") + (layout.landscape ? " orizontal" : " vertical");
  plan.width = layout.paper.width;
  plan.height = layout.paper.height;
  plan.scale = scaleOf(layout);
  plan.map = layout.map;
  plan.centreX = (minX + maxX) / 2;
  plan.centreY = (minY + maxY) / 2;
  plan.gridStep = NiceAtLeast(0.04 * static_cast<double>(plan.scale));
  plan.ellipseFactor = largestMajor > 0 ? EllipseFactor(largestMajor, plan.scale) : 0;

  Painter paint(plan.primitives);
  DrawGrid(paint, plan);

  std::vector<PagePoint> at;
  at.reserve(data.points.size());
  for (const ExportPoint& p : data.points) at.push_back(plan.ToPage(p.x, p.y));

  Occupancy occupied(plan.map, data.points.size());
  for (size_t k = 0; k < data.sightings.size(); ++k) {
    const ExportSighting& s = data.sightings[k];
    const PagePoint a = at[static_cast<size_t>(s.from)], b = at[static_cast<size_t>(s.to)];
    paint.Line(PlanPart::kSighting, static_cast<int32_t>(k), a, b, s.flagged ? kWarning : kSightingBlue,
               s.bothWays ? kBothWaysWidth : kOneWayWidth);
    occupied.AddSegment(a, b);
  }
  if (plan.ellipseFactor > 0) {
    const double k = 1000.0 / static_cast<double>(plan.scale);
    for (size_t i = 0; i < data.points.size(); ++i) {
      const ExportPoint& p = data.points[i];
      if (!p.precision.present || p.precision.major <= 0) continue;
      std::vector<PagePoint> outline;
      for (const PlanePoint& o : EllipseOutline(p.precision, static_cast<double>(plan.ellipseFactor), kEllipseVertices)) {
        outline.push_back({at[i].x + o.y * k, at[i].y - o.x * k});
      }
      // A name had better not cross the ellipse; a coarser outline tells.
      for (size_t v = 0; v < outline.size(); v += kEllipseVertices / 12) {
        occupied.AddSegment(outline[v], outline[(v + kEllipseVertices / 12) % outline.size()]);
      }
      paint.Polygon(PlanPart::kEllipse, static_cast<int32_t>(i), std::move(outline), kEllipseMagenta, 0.2);
    }
  }
  for (size_t i = 0; i < data.points.size(); ++i) {
    AddSymbol(paint, PlanPart::kSymbol, static_cast<int32_t>(i), data.points[i].kind, at[i]);
    occupied.AddBox(SymbolBox(at[i], SymbolReach(data.points[i].kind)));
  }
  PlaceNames(paint, data, at, plan.map, occupied);

  paint.Rect(PlanPart::kFrame, plan.map, kBlack, 0.25);
  paint.Rect(PlanPart::kFrame, layout.frame, kBlack, 0.5);
  DrawNorthAndScale(paint, layout.blocks[0], plan.scale, plan.gridStep);
  DrawLegend(paint, layout.blocks[1], LegendRows(data, plan.ellipseFactor));
  DrawTitleBlock(paint, layout.blocks[2], TitleBlockLines(data, options, plan.scale, plan.ellipseFactor));
  return plan;
}

}  // namespace geo
