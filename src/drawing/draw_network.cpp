#include "drawing/draw_network.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geodesy/height.h"
#include "geodesy/plane.h"
#include "network/coordinate_list.h"
#include "network/field_book.h"
#include "numeric/angles.h"
#include "textfile/checked.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kGrey{168, 168, 168};
constexpr Colour kLightGreen{144, 238, 144};
constexpr Colour kViolet{255, 128, 255};
constexpr Colour kPink{255, 128, 128};
constexpr Colour kLightBlue{173, 216, 230};

// The layout, in pixels of the 640 x 480 area. The legend's rows stand far
// enough apart for their texts; the frame starts below them and leaves room
// for the north labels on its left and the east labels under it.
constexpr int kAreaWidth = 640;
constexpr int kFont = 2;  // legend and labels
constexpr int kLegendLeft = 4;
constexpr int kLegendRowPitch = 20;
constexpr int kFrameTop = 68;
constexpr int kFrameRight = 630;
constexpr int kFrameBottomGap = 22;  // from the last row: the east labels
constexpr int kNorthLabelGap = 6;    // between a north label and the frame
// The points stand at least this far inside the frame, so that a point on
// the extent's edge keeps its whole symbol inside.
constexpr int kInset = 12;
constexpr int kDiscRadius = 4;
// An extent of zero (one point, or one spot) is drawn as if it spanned this.
constexpr double kZeroRange = 100.0;
// However large the extent (a coordinate whose decimal point was dropped),
// the grid draws no more marks than this. The table's steps give at most
// about 22 by 32 over the frame.
constexpr double kMaxGridMarks = 800;

bool HasValue(double v) { return v != NO_VALUE; }

struct Extent {
  double minX = 100000000000.0;
  double minY = 100000000000.0;
  double maxX = -100000000000.0;
  double maxY = -100000000000.0;
  bool any = false;

  void Widen(double x, double y) {
    if (!HasValue(x) || !HasValue(y)) return;
    any = true;
    minY = std::min(minY, y);
    minX = std::min(minX, x);
    maxY = std::max(maxY, y);
    maxX = std::max(maxX, x);
  }
};

// A rectangle of the screen, right and bottom edges excluded.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool Overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  bool Within(const Box& o) const { return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom; }
};

// The texts drawn so far, so that no later text covers one of them.
class Texts {
 public:
  explicit Texts(DrawingWindow& w) : w_(w) {}

  // The box of a text in the label font placed as the window places it.
  Box At(int x, int bottom, int width, TextAnchor anchor) const {
    const int left = anchor == TextAnchor::kCentre ? x - width / 2 : x;
    return {left, bottom - TextHeight(kFont), left + width, bottom};
  }
  bool Free(const Box& b) const {
    return std::none_of(boxes_.begin(), boxes_.end(), [&](const Box& o) { return o.Overlaps(b); });
  }
  // Draws the text in the current colour and label font.
  void Draw(int x, int bottom, const std::string& text, TextAnchor anchor) {
    boxes_.push_back(At(x, bottom, w_.TextWidth(text, kFont), anchor));
    w_.UseFont(kFont);
    w_.UseTextAnchor(anchor);
    w_.PlotText(x, bottom, text);
  }
  // Draws it only when it stands whole in area and clear of the others.
  bool DrawIfFree(int x, int bottom, const std::string& text, TextAnchor anchor, const Box& area) {
    const Box b = At(x, bottom, w_.TextWidth(text, kFont), anchor);
    if (!b.Within(area) || !Free(b)) return false;
    Draw(x, bottom, text, anchor);
    return true;
  }
  void Reserve(const Box& b) { boxes_.push_back(b); }

 private:
  DrawingWindow& w_;
  std::vector<Box> boxes_;
};

// Where the plan goes: one scale on both axes (so that angles and shapes are
// true), the extent centred in the frame and kInset pixels clear of it.
class Plot {
 public:
  Plot(DrawingWindow& w, const Extent& e, const Box& frame) : w_(w), frame_(frame) {
    double spanY = e.maxY - e.minY;
    double spanX = e.maxX - e.minX;
    if (spanY == 0 && spanX == 0) spanY = spanX = kZeroRange;
    const double width = frame.right - frame.left - 2 * kInset;
    const double height = frame.bottom - frame.top - 2 * kInset;
    if (spanY == 0) {
      scale_ = CheckedDiv(height, spanX);
    } else if (spanX == 0) {
      scale_ = CheckedDiv(width, spanY);
    } else {
      scale_ = std::min(CheckedDiv(width, spanY), CheckedDiv(height, spanX));
    }
    midY_ = e.minY + (e.maxY - e.minY) / 2;
    midX_ = e.minX + (e.maxX - e.minX) / 2;
    centreX_ = (frame.left + frame.right) / 2;
    centreY_ = (frame.top + frame.bottom) / 2;
  }

  int ScreenX(double y) const { return Clamp16(centreX_ + Pixels(y - midY_)); }
  int ScreenY(double x) const { return Clamp16(centreY_ - Pixels(x - midX_)); }
  static int Clamp16(int v) { return std::clamp(v, -32768, 32767); }

  // The plane coordinates at the edges of the frame's inside.
  double MinY() const { return midY_ + (frame_.left + 2 - centreX_) / scale_; }
  double MaxY() const { return midY_ + (frame_.right - 2 - centreX_) / scale_; }
  double MinX() const { return midX_ - (frame_.bottom - 2 - centreY_) / scale_; }
  double MaxX() const { return midX_ - (frame_.top + 2 - centreY_) / scale_; }
  double Scale() const { return scale_; }
  const Box& Frame() const { return frame_; }

  void Sighting(double x1, double y1, double x2, double y2) {
    w_.UseColour(kViolet);
    w_.UsePen(1);
    w_.PlotLine(ScreenX(y1), ScreenY(x1), ScreenX(y2), ScreenY(x2));
  }

 private:
  // R(metres * scale); far-off points stay far off without leaving int range.
  int Pixels(double metres) const { return CheckedRound(std::clamp(Checked(metres * scale_), -1e6, 1e6)); }

  DrawingWindow& w_;
  Box frame_;
  double scale_ = 1;
  double midY_ = 0;
  double midX_ = 0;
  int centreX_ = 0;
  int centreY_ = 0;
};

// A grid step: a mantissa of 1, 2, 2.5 or 5 times a power of ten.
struct Step {
  double mantissa;
  double power;
  double Value() const { return mantissa * power; }
  // The next coarser step of the 1, 2, 5 sequence.
  void Coarsen() {
    if (mantissa < 2) {
      mantissa = 2;
    } else if (mantissa < 5) {
      mantissa = 5;
    } else {
      mantissa = 1;
      power *= 10;
    }
  }
};

Step TableStep(double range) {
  static constexpr struct {
    double upTo;
    Step step;
  } kSteps[] = {{100, {5, 1}},        {200, {1, 10}},      {400, {2, 10}},       {1000, {5, 10}},
                {2000, {1, 100}},     {4000, {2, 100}},    {10000, {5, 100}},    {20000, {1, 1000}},
                {50000, {2.5, 1000}}, {100000, {5, 1000}}, {200000, {1, 10000}}, {400000, {2, 10000}},
                {1000000, {5, 10000}}};
  for (const auto& s : kSteps) {
    if (range <= s.upTo) return s.step;
  }
  return {1, 100000};
}

// The multiples of a step inside [lo, hi]: first * step, (first + 1) * step, ...
struct GridAxis {
  double first = 0;  // a whole number
  double count = 0;
  double step = 1;
  GridAxis(double lo, double hi, double g) : step(g) {
    first = std::ceil(lo / g);
    count = std::max(0.0, std::floor(hi / g) - first + 1);
  }
  double Value(int64_t i) const { return (first + static_cast<double>(i)) * step; }
  // Whether the i-th value is a multiple of every steps.
  bool Multiple(int64_t i, double every) const { return std::fmod(first + static_cast<double>(i), every) == 0; }
};

// A grid value as a label: the whole metres, every digit.
std::string GridLabel(double v) { return FormatFixed(v, 0, 0); }

// The smallest of 1, 2, 5, 10, 20, ... steps whose pixels reach need.
double LabelEvery(double stepPixels, int need, double count) {
  Step every{1, 1};
  while (every.Value() * stepPixels < need && every.Value() < count) every.Coarsen();
  return every.Value();
}

void DrawLegend(DrawingWindow& w, Texts& texts) {
  const std::string rows[] = {"Directie vizata:", "Punct radiat:", "Punct de statie:"};
  int widest = 0;
  for (const std::string& r : rows) widest = std::max(widest, w.TextWidth(r, kFont));
  const int sampleX = kLegendLeft + widest + 12;
  // Samples centred on the letters' height.
  auto middle = [](int row) { return kLegendRowPitch * (row + 1) - 8; };

  w.UseColour(kWhite);
  texts.Draw(kLegendLeft, kLegendRowPitch, rows[0], TextAnchor::kLeft);
  w.UseColour(kLightGreen);
  w.UsePen(1);
  w.PlotLine(sampleX, middle(0) - 2, sampleX + 100, middle(0) - 2);
  w.UseColour(kViolet);
  w.UsePen(1);
  w.PlotLine(sampleX, middle(0) + 1, sampleX + 100, middle(0) + 1);

  w.UseColour(kWhite);
  texts.Draw(kLegendLeft, 2 * kLegendRowPitch, rows[1], TextAnchor::kLeft);
  w.UseColour(kPink);
  w.PlotCircle(sampleX + 22, middle(1), 2);

  w.UseColour(kWhite);
  texts.Draw(kLegendLeft, 3 * kLegendRowPitch, rows[2], TextAnchor::kLeft);
  w.UseFill(kLightBlue);
  w.UseColour(kLightBlue);
  w.PlotDisc(sampleX + 22, middle(2), kDiscRadius, kDiscRadius);
}

// The frame's left edge: room for the widest north label that the plan can
// show (every value it shows lies within the extent widened by its range).
int FrameLeft(DrawingWindow& w, const Extent& e) {
  const double range = std::max({e.maxY - e.minY, e.maxX - e.minX, kZeroRange});
  const int widest = std::max(w.TextWidth(GridLabel(std::floor(e.minX - range)), kFont),
                              w.TextWidth(GridLabel(std::ceil(e.maxX + range)), kFont));
  return kLegendLeft + widest + kNorthLabelGap;
}

// Grid marks over the frame's inside at a step that keeps them few, then
// the axis labels, thinned so that they never touch: each at least its width
// (east) or height (north) and a blank from the next.
void DrawGrid(DrawingWindow& w, const Plot& plot, const Extent& e, Texts& texts) {
  Step step = TableStep(std::max(e.maxY - e.minY, e.maxX - e.minX));
  while (GridAxis(plot.MinX(), plot.MaxX(), step.Value()).count *
             GridAxis(plot.MinY(), plot.MaxY(), step.Value()).count >
         kMaxGridMarks) {
    step.Coarsen();
  }
  const double g = step.Value();
  const GridAxis north(plot.MinX(), plot.MaxX(), g);
  const GridAxis east(plot.MinY(), plot.MaxY(), g);

  for (int64_t i = 0; i < north.count; ++i) {
    const double gx = north.Value(i);
    for (int64_t j = 0; j < east.count; ++j) {
      const double gy = east.Value(j);
      w.UseColour(kGrey);
      const double mark[5][2] = {{gx, gy}, {gx, gy + 1}, {gx, gy - 1}, {gx + 1, gy}, {gx - 1, gy}};
      for (const auto& m : mark) w.PlotPixel(plot.ScreenX(m[1]), plot.ScreenY(m[0]), kGrey);
    }
  }

  const int lastRow = w.LastRow();
  const Box area{0, 0, kAreaWidth, lastRow + 1};
  const int blank = w.TextWidth(" ", kFont);
  int widest = 0;
  for (int64_t j = 0; j < east.count; ++j) widest = std::max(widest, w.TextWidth(GridLabel(east.Value(j)), kFont));
  const double eastEvery = LabelEvery(g * plot.Scale(), widest + blank, east.count);
  for (int64_t j = 0; j < east.count; ++j) {
    if (!east.Multiple(j, eastEvery)) continue;
    const double gy = east.Value(j);
    texts.DrawIfFree(plot.ScreenX(gy), lastRow, GridLabel(gy), TextAnchor::kCentre, area);
  }

  const int height = TextHeight(kFont);
  const double northEvery = LabelEvery(g * plot.Scale(), height + height / 3, north.count);
  for (int64_t i = 0; i < north.count; ++i) {
    if (!north.Multiple(i, northEvery)) continue;
    const double gx = north.Value(i);
    const std::string label = GridLabel(gx);
    const int left = plot.Frame().left - kNorthLabelGap - w.TextWidth(label, kFont);
    texts.DrawIfFree(left, plot.ScreenY(gx) + height / 2, label, TextAnchor::kLeft, area);
  }
}

// Each setup's backsight points joined to its station, and the measured
// lines of its sightings (SD and HV) of network points, in field-book order:
// each from the station, as long as the measured horizontal distance, at the
// bearing to the point turned by the difference between its direction and
// the setup's first direction to that point (a repeated measurement shows
// how far it strays from the first).
void DrawStationsAndSightings(const Network& net, Plot& plot) {
  for (int32_t setup = 0; setup < net.SetupCount(); ++setup) {
    const Setup& st = net.SetupAt(setup);
    const Statie& s = net[st.station];
    if (!HasPosition(s)) continue;
    for (int32_t j : st.backsightPoints) {
      const Statie& t = net[j];
      if (HasPosition(t)) plot.Sighting(s.x, s.y, t.x, t.y);
    }
    const auto row = net.MeasurementsOf(setup);
    std::vector<int32_t> inOrder(row.begin(), row.end());
    std::sort(inOrder.begin(), inOrder.end());
    for (int32_t k : inOrder) {
      const Measurement& m = net.MeasurementAt(k);
      if (m.kind == DistanceKind::kHorizontal || m.direction == NO_VALUE || m.zenith == NO_VALUE) continue;
      const Statie& t = net[m.point];
      if (!HasPosition(t)) continue;
      double reference = m.direction;
      for (int32_t q : row) {
        const Measurement& o = net.MeasurementAt(q);
        if (o.point == m.point && o.direction != NO_VALUE) {
          reference = o.direction;
          break;
        }
      }
      const double theta0 = NormalizeGrad(BearingGrad(s, t)) - reference;
      const double h = HorizontalFromSlope(m.kind == DistanceKind::kSlope ? m.distance : 0.0, m.zenith);
      const PlanePoint p = PolarPoint(s.x, s.y, theta0 + m.direction, h);
      plot.Sighting(s.x, s.y, p.x, p.y);
    }
  }
}

void DrawRadiatedPoints(DrawingWindow& w, const std::vector<RadiatedPoint>& points, Plot& plot) {
  for (const RadiatedPoint& p : points) {
    if (!HasValue(p.x) || !HasValue(p.y)) continue;
    w.UseColour(kPink);
    w.PlotCircle(plot.ScreenX(p.y), plot.ScreenY(p.x), 2);
  }
}

// Where a point's name may stand: left and bottom of its text, right and up
// first, as a surveyor writes a name on a plan, then the other corners, the
// sides, above and below. None covers the point's own disc.
std::vector<std::pair<int, int>> NamePlaces(int x, int y, int width) {
  const int d = kDiscRadius + 1;
  const int h = TextHeight(kFont);
  return {{x + d + 1, y - 2},         {x + d + 1, y + 2 + h},        {x - d - width, y - 2},
          {x - d - width, y + 2 + h}, {x + d + 3, y + h / 2},        {x - d - 2 - width, y + h / 2},
          {x - width / 2, y - d - 1}, {x - width / 2, y + d + 1 + h}};
}

// Every point of the station table with plane coordinates, whatever its
// height: its disc, then its name beside it where the name stands inside the
// frame clear of the other texts and points. The points with the fewest such
// places are named first; a name that finds no place is left out rather
// than drawn over another.
void DrawPoints(DrawingWindow& w, const ModuleState& state, const Plot& plot, Texts& texts) {
  struct Point {
    int x;
    int y;
    const std::string* name;
    int width = 0;
    size_t places = 0;
  };
  std::vector<Point> points;
  for (const Statie& s : state.network) {
    if (!HasPosition(s)) continue;
    points.push_back({plot.ScreenX(s.y), plot.ScreenY(s.x), &s.name});
    w.UseFill(kLightBlue);
    w.UseColour(kLightBlue);
    w.PlotDisc(points.back().x, points.back().y, kDiscRadius, kDiscRadius);
  }

  const int d = kDiscRadius + 1;
  std::vector<Box> discs;
  for (const Point& p : points) discs.push_back({p.x - d, p.y - d, p.x + d + 1, p.y + d + 1});
  const Box& frame = plot.Frame();
  const Box inside{frame.left + 2, frame.top + 2, frame.right - 1, frame.bottom - 1};
  auto fits = [&](const Box& b) {
    return b.Within(inside) && std::none_of(discs.begin(), discs.end(), [&](const Box& o) { return o.Overlaps(b); });
  };
  for (Point& p : points) {
    p.width = w.TextWidth(*p.name, kFont);
    for (const auto& [left, bottom] : NamePlaces(p.x, p.y, p.width)) {
      if (fits(texts.At(left, bottom, p.width, TextAnchor::kLeft))) ++p.places;
    }
  }
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.places < b.places; });

  w.UseColour(kPink);
  for (const Point& p : points) {
    for (const auto& [left, bottom] : NamePlaces(p.x, p.y, p.width)) {
      const Box b = texts.At(left, bottom, p.width, TextAnchor::kLeft);
      if (!fits(b) || !texts.Free(b)) continue;
      texts.Draw(left, bottom, *p.name, TextAnchor::kLeft);
      break;
    }
  }
}

}  // namespace

void DrawNetwork(const ModuleState& state, DrawingWindow& w) {
  w.OpenDrawingWindow(256, 640, 480, "RAPORTARE PUNCTE");
  const int lastRow = w.LastRow();
  Texts texts(w);

  // North arrow.
  w.UseColour(kWhite);
  w.UsePen(1);
  w.PlotLine(600, 50, 600, 0);
  w.PlotLine(600, 0, 605, 10);
  w.PlotLine(600, 0, 595, 10);
  w.UseFont(3);
  w.UseTextAnchor(TextAnchor::kCentre);
  w.PlotText(600, 43, "N");
  texts.Reserve({590, 0, 611, 51});

  DrawLegend(w, texts);

  // The extent: every point drawn.
  Extent e;
  const std::vector<RadiatedPoint>& radiated = state.radiatedPoints;
  for (const RadiatedPoint& p : radiated) e.Widen(p.x, p.y);
  for (const Statie& s : state.network) e.Widen(s.x, s.y);
  if (!e.any) e.minX = e.maxX = e.minY = e.maxY = 0;

  const Box frame{FrameLeft(w, e), kFrameTop, kFrameRight, lastRow - kFrameBottomGap};
  w.UseColour(kGrey);
  w.UsePen(2);
  w.PlotRectangle(frame.left, frame.top, frame.right, frame.bottom);

  Plot plot(w, e, frame);
  w.UseColour(kGrey);
  DrawGrid(w, plot, e, texts);
  DrawStationsAndSightings(state.network, plot);
  DrawRadiatedPoints(w, radiated, plot);
  DrawPoints(w, state, plot, texts);

  w.WaitForKey();
  w.CloseDrawingWindow();
}

}  // namespace geo
