#include "drawing/draw_network.h"

#include <algorithm>
#include <cmath>
#include <string>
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

constexpr int kLeftMargin = 50;
constexpr int kBottomMargin = 20;
constexpr int kPlotWidth = 580;
constexpr int kPlotHeight = 400;
// An extent of zero (one point, or one spot) is drawn as if it spanned this.
constexpr double kZeroRange = 100.0;

bool HasValue(double v) { return v != NO_VALUE; }

struct Extent {
  double minX = 100000000000.0;
  double minY = 100000000000.0;
  double maxX = -100000000000.0;
  double maxY = -100000000000.0;
  bool any = false;
};

// Widens the extent by every point of a coordinate list (name, x, y, ...);
// lines without both coordinates and coordinates without value are passed
// over.
void ReadExtent(const std::string& fileName, Extent& e) {
  for (const Reper& p : ReadCoordinateList(fileName)) {
    if (!HasValue(p.x) || !HasValue(p.y)) continue;
    e.any = true;
    if (p.y < e.minY) e.minY = p.y;
    if (p.x < e.minX) e.minX = p.x;
    if (p.y > e.maxY) e.maxY = p.y;
    if (p.x > e.maxX) e.maxX = p.x;
  }
}

double GridStep(double range) {
  static constexpr struct {
    double upTo;
    double step;
  } kSteps[] = {{100, 5},        {200, 10},       {400, 20},       {1000, 50},    {2000, 100},
                {4000, 200},     {10000, 500},    {20000, 1000},   {50000, 2500}, {100000, 5000},
                {200000, 10000}, {400000, 20000}, {1000000, 50000}};
  for (const auto& s : kSteps) {
    if (range <= s.upTo) return s.step;
  }
  return 100000;
}

// The smallest of start, start - g, start - 2g, ... that is not below min.
double FirstGridValue(double min, double g) {
  double v = 100.0 * CheckedTrunc(CheckedDiv(min + 100.0, 100.0));
  do {
    v -= g;
  } while (!(v < min));
  return v + g;
}

// A label: the whole grid value, right-aligned in 7 characters.
std::string GridLabel(double v) { return FormatInt(CheckedTrunc(v), 7); }

class Plot {
 public:
  Plot(DrawingWindow& w, const Extent& e, double range, int lastRow) : w_(w), e_(e), range_(range), lastRow_(lastRow) {}

  int ScreenX(double y) const { return Clamp16(kLeftMargin + Scaled((y - e_.minY) * kPlotWidth, range_)); }
  int ScreenY(double x) const {
    return Clamp16(lastRow_ - (kBottomMargin + Scaled((x - e_.minX) * kPlotHeight, range_)));
  }
  static int Clamp16(int v) { return std::clamp(v, -32768, 32767); }

  void Station(const Statie& s) {
    w_.UseFill(kLightBlue);
    w_.UseColour(kLightBlue);
    w_.PlotDisc(ScreenX(s.y), ScreenY(s.x), 4, 4);
  }

  void Name(const Statie& s) {
    w_.UseColour(kPink);
    w_.UseFont(2);
    w_.UseTextAnchor(TextAnchor::kLeft);
    w_.PlotText(ScreenX(s.y) + 4, ScreenY(s.x) - 4, s.name);
  }

  void Sighting(double x1, double y1, double x2, double y2) {
    w_.UseColour(kViolet);
    w_.UsePen(1);
    w_.PlotLine(ScreenX(y1), ScreenY(x1), ScreenX(y2), ScreenY(x2));
  }

 private:
  // R(value / range); far-off points stay far off without leaving int range.
  static int Scaled(double value, double range) {
    return CheckedRound(std::clamp(CheckedDiv(value, range), -1e6, 1e6));
  }

  DrawingWindow& w_;
  Extent e_;
  double range_;
  int lastRow_;
};

void DrawLegend(DrawingWindow& w) {
  w.UseFont(2);
  w.UseTextAnchor(TextAnchor::kLeft);
  const std::string sightLine = "Directie vizata:";
  const int l = static_cast<int>(sightLine.size());
  w.UseColour(kWhite);
  w.PlotText(0, 15 + 8, sightLine);
  w.UseColour(kLightGreen);
  w.UsePen(1);
  w.PlotLine(8 * l, 15, 8 * l + 100, 15);
  w.UseColour(kViolet);
  w.UsePen(1);
  w.PlotLine(8 * l, 18, 8 * l + 100, 18);

  w.UseColour(kWhite);
  w.PlotText(0, 25 + 8, "Punct radiat:");
  w.UseColour(kPink);
  w.PlotCircle(150, 25, 2);

  w.UseColour(kWhite);
  w.PlotText(0, 35 + 8, "Punct de statie:");
  w.UseFill(kLightBlue);
  w.UseColour(kLightBlue);
  w.PlotDisc(150, 40, 4, 4);
}

void DrawGrid(DrawingWindow& w, Plot& plot, const Extent& e, double range) {
  const double g = GridStep(range);
  const double firstX = FirstGridValue(e.minX, g);
  const double firstY = FirstGridValue(e.minY, g);

  double gx = firstX;
  do {
    double gy = firstY;
    do {
      w.UseColour(kGrey);
      const double mark[5][2] = {{gx, gy}, {gx, gy + 1}, {gx, gy - 1}, {gx + 1, gy}, {gx - 1, gy}};
      for (const auto& m : mark) w.PlotPixel(plot.ScreenX(m[1]), plot.ScreenY(m[0]), kGrey);
      gy += g;
    } while (gy < e.maxY);
    gx += g;
  } while (gx < e.maxX);

  const int lastRow = w.LastRow();
  double gy = firstY;
  do {
    w.UseFont(2);
    w.UseTextAnchor(TextAnchor::kCentre);
    w.PlotText(plot.ScreenX(gy + 1), lastRow, GridLabel(gy));
    gy += g;
  } while (gy < e.maxY);

  gx = firstX;
  do {
    w.UseFont(2);
    w.UseTextAnchor(TextAnchor::kCentre);
    w.PlotText(20, Plot::Clamp16(plot.ScreenY(gx) + 8), GridLabel(gx));
    gx += g;
  } while (gx < e.maxX);
}

// Each setup's station with its name, its backsight points joined to it, and
// the measured lines of its sightings of network points: each from the
// station, as long as the measured horizontal distance, at the bearing to the
// point turned by the difference between the measured direction and the one
// the link table holds.
void DrawStationsAndSightings(const ModuleState& state, const std::string& fileName, Plot& plot) {
  const Network& net = state.network;
  const FieldBook book = ReadFieldBook(fileName);
  int32_t current = NOT_FOUND;  // none before the first setup
  Statie s;
  for (const FieldBook::Event& e : book.events) {
    const FieldLine& line = book.LineOf(e);
    if (line.record == Record::kSetup) {
      current = net.Find(line.name);
      if (current == NOT_FOUND) continue;
      s = net[current];
      if (!HasPosition(s)) continue;
      plot.Station(s);
      plot.Name(s);
    } else if (line.record == Record::kBacksightPoint) {
      if (current == NOT_FOUND) continue;
      const int32_t j = net.Find(line.name);
      if (j == NOT_FOUND) continue;
      const Statie& t = net[j];
      if (HasPosition(s)) plot.Station(s);
      if (!HasPosition(t)) continue;
      plot.Name(t);
      if (HasPosition(s)) plot.Sighting(s.x, s.y, t.x, t.y);
    } else if (line.IsSighting()) {
      if (current == NOT_FOUND) continue;
      const int32_t j = net.Find(line.name);
      const FieldLine* m = book.MeasurementOf(e);
      if (m == nullptr || m->record == Record::kHorizontalDistance || j == NOT_FOUND) continue;
      const Statie& t = net[j];
      const Legaturi* link = net.Link(current, j);
      if (!HasPosition(s) || !HasPosition(t) || link == nullptr || link->direction == NO_VALUE) continue;
      const bool slope = m->record == Record::kSlopeDistance;
      if (m->direction == NO_VALUE || m->zenith == NO_VALUE || (slope && m->distance == NO_VALUE)) continue;
      const double theta0 = NormalizeGrad(BearingGrad(s, t)) - link->direction;
      const double h = HorizontalFromSlope(slope ? m->distance : 0.0, m->zenith);
      const PlanePoint p = PolarPoint(s.x, s.y, theta0 + m->direction, h);
      plot.Sighting(s.x, s.y, p.x, p.y);
    }
  }
}

// The points of <base>.RAD, when "Calcul radiate" left one.
void DrawRadiatedPoints(DrawingWindow& w, const std::string& fileName, Plot& plot) {
  std::vector<Reper> points;
  try {
    points = ReadCoordinateList(fileName);
  } catch (const RunError& e) {
    if (e.code() == kFileNotFound) return;
    throw;
  }
  for (const Reper& p : points) {
    if (!HasValue(p.x) || !HasValue(p.y)) continue;
    w.UseColour(kPink);
    w.PlotCircle(plot.ScreenX(p.y), plot.ScreenY(p.x), 2);
  }
}

}  // namespace

void DrawNetwork(const ModuleState& state, DrawingWindow& w) {
  w.OpenDrawingWindow(256, 640, 480, "RAPORTARE PUNCTE");
  const int lastRow = w.LastRow();

  // North arrow.
  w.UseColour(kWhite);
  w.UsePen(1);
  w.PlotLine(600, 50, 600, 0);
  w.PlotLine(600, 0, 605, 10);
  w.PlotLine(600, 0, 595, 10);
  w.UseFont(3);
  w.UseTextAnchor(TextAnchor::kCentre);
  w.PlotText(600, 43, "N");

  DrawLegend(w);

  Extent e;
  ReadExtent(MakeFileName(state.baseName, ".TXT"), e);
  // After "Compensare 1D" alone the adjusted list is empty: the current
  // coordinates give the extent then.
  if (!e.any) ReadExtent(MakeFileName(state.baseName, ".PRO"), e);
  if (!e.any) e.minX = e.maxX = e.minY = e.maxY = 0;
  double range = std::max(e.maxY - e.minY, e.maxX - e.minX);
  if (range == 0) range = kZeroRange;

  w.UseColour(kGrey);
  w.UsePen(2);
  w.PlotRectangle(kLeftMargin, lastRow - 420, kLeftMargin + kPlotWidth, lastRow - kBottomMargin);

  Plot plot(w, e, range, lastRow);
  DrawGrid(w, plot, e, range);
  DrawStationsAndSightings(state, MakeFileName(state.baseName, ".RAW"), plot);
  DrawRadiatedPoints(w, MakeFileName(state.baseName, ".RAD"), plot);

  w.WaitForKey();
  w.CloseDrawingWindow();
}

}  // namespace geo
