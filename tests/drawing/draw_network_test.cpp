#include "drawing/draw_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adjust2d/plane_model.h"
#include "network/coordinate_list.h"
#include "provisional/provisional.h"
#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

std::string Rgb(Colour c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// A text as drawn, with the box it takes on the screen (right and bottom
// edges excluded).
struct DrawnText {
  std::string text;
  int left, top, right, bottom;
  bool Overlaps(const DrawnText& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

struct Disc {
  int x, y;
};

// Records every call as one line of text, and the texts and discs with
// where they stand. Text widths are the interface's own estimate.
class RecordingWindow : public DrawingWindow {
 public:
  void OpenDrawingWindow(int colours, int width, int height, const std::string& title) override {
    Add("Open " + std::to_string(colours) + " " + std::to_string(width) + "x" + std::to_string(height) + " " + title);
  }
  int LastRow() override { return 479; }
  void UseColour(Colour c) override { Add("Colour " + Rgb(c)); }
  void UsePen(int width) override { Add("Pen " + std::to_string(width)); }
  void PlotLine(int x1, int y1, int x2, int y2) override { Add("Line " + Four(x1, y1, x2, y2)); }
  void PlotRectangle(int x1, int y1, int x2, int y2) override {
    Add("Rect " + Four(x1, y1, x2, y2));
    frame = {"frame", x1, y1, x2, y2};
  }
  void PlotPixel(int x, int y, Colour c) override { Add("Pixel " + Two(x, y) + " " + Rgb(c)); }
  void PlotCircle(int x, int y, int r) override { Add("Circle " + Two(x, y) + " " + std::to_string(r)); }
  void UseFill(Colour c) override { Add("Fill " + Rgb(c)); }
  void PlotDisc(int x, int y, int rx, int ry) override {
    Add("Disc " + Four(x, y, rx, ry));
    discs.push_back({x, y});
  }
  void UseFont(int size) override {
    Add("Font " + std::to_string(size));
    font_ = size;
  }
  void UseTextAnchor(TextAnchor a) override {
    Add(a == TextAnchor::kLeft ? "Anchor left" : "Anchor centre");
    anchor_ = a;
  }
  void PlotText(int x, int y, const std::string& text) override {
    Add("Text " + Two(x, y) + " '" + text + "'");
    const int w = TextWidth(text, font_);
    const int left = anchor_ == TextAnchor::kCentre ? x - w / 2 : x;
    texts.push_back({text, left, y - TextHeight(font_), left + w, y});
  }
  void WaitForKey() override { Add("Wait"); }
  void CloseDrawingWindow() override { Add("Close"); }

  // The calls that start with prefix, in order.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  const DrawnText* FindText(const std::string& text) const {
    for (const DrawnText& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }
  // The discs of the points (the first disc is the legend's), in the order
  // of the station table.
  std::vector<Disc> PointDiscs() const { return {discs.begin() + 1, discs.end()}; }
  // The grid labels: texts of digits, west of the frame (north) or below it
  // (east).
  std::vector<DrawnText> Labels(bool north) const {
    std::vector<DrawnText> out;
    for (const DrawnText& t : texts) {
      const bool number = !t.text.empty() && t.text.find_first_not_of("-0123456789") == std::string::npos;
      if (number && (north ? t.right <= frame.left : t.top >= frame.bottom)) out.push_back(t);
    }
    return out;
  }

  std::vector<std::string> calls;
  std::vector<DrawnText> texts;
  std::vector<Disc> discs;
  DrawnText frame;

 private:
  void Add(std::string s) { calls.push_back(std::move(s)); }
  static std::string Two(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
  static std::string Four(int a, int b, int c, int d) { return Two(a, b) + "," + Two(c, d); }
  int font_ = 1;
  TextAnchor anchor_ = TextAnchor::kLeft;
};

struct Point {
  std::string name;
  double x;
  double y;
};

// What every drawing must keep: each text whole in the window and clear of
// every other; each point's disc inside the frame.
void ExpectReadable(const RecordingWindow& w) {
  for (size_t i = 0; i < w.texts.size(); ++i) {
    const DrawnText& a = w.texts[i];
    EXPECT_TRUE(a.left >= 0 && a.right <= 640 && a.top >= 0 && a.bottom <= 480) << "'" << a.text << "' cut";
    for (size_t j = i + 1; j < w.texts.size(); ++j) {
      EXPECT_FALSE(a.Overlaps(w.texts[j])) << "'" << a.text << "' and '" << w.texts[j].text << "' overlap";
    }
  }
  for (const Disc& d : w.PointDiscs()) {
    EXPECT_TRUE(d.x - 4 > w.frame.left && d.x + 4 < w.frame.right && d.y - 4 > w.frame.top && d.y + 4 < w.frame.bottom)
        << "disc at " << d.x << "," << d.y << " outside the frame";
  }
}

class DrawNetworkTest : public ::testing::Test {
 protected:
  std::string base() const { return dir.File("net"); }

  // Stations with coordinates (NO_VALUE for none) and an empty link table.
  void Stations(const std::vector<Point>& points) {
    state.network = Network();
    for (const auto& p : points) {
      int32_t i = state.network.Add(p.name);
      state.network[i].x = p.x;
      state.network[i].y = p.y;
    }
    state.baseName = base();
  }
  // The network at the coordinates of the list (lines of other names and
  // empty ones change nothing), measured as the field book says.
  void Files(const std::vector<std::string>& list, const std::vector<std::string>& raw) {
    int32_t number = 0;
    for (const std::string& line : list) {
      const Reper r = ParseCoordinateLine(line, base() + ".TXT", ++number);
      const int32_t i = state.network.Find(r.name);
      if (i == NOT_FOUND) continue;
      state.network[i].x = r.x;
      state.network[i].y = r.y;
    }
    WriteFile(base() + ".RAW", CrLf(raw));
    WriteFile(base() + ".REP", "");
    const FieldBook book = ReadFieldBook(base() + ".RAW");
    ControlList controls(base() + ".REP");
    ControlPointData data;
    std::vector<FieldBookWarning> warnings;
    ReadStations(book, true, controls, state.network, data);
    ReadSightings(book, state.network, warnings);
  }
  void Draw() { DrawNetwork(state, window); }

  TempDir dir;
  ModuleState state;
  RecordingWindow window;
};

TEST_F(DrawNetworkTest, DrawsHeaderLegendAndFrameFirst) {
  Stations({{"A", 1000, 2000}});
  Files({"A  1000.000  2000.000  0.000"}, {});
  Draw();
  const std::vector<std::string> header = {"Open 256 640x480 RAPORTARE PUNCTE",
                                           "Colour 255,255,255",
                                           "Pen 1",
                                           "Line 600,50,600,0",
                                           "Line 600,0,605,10",
                                           "Line 600,0,595,10",
                                           "Font 3",
                                           "Anchor centre",
                                           "Text 600,43 'N'"};
  ASSERT_GE(window.calls.size(), header.size());
  EXPECT_EQ(std::vector<std::string>(window.calls.begin(), window.calls.begin() + header.size()), header);

  // The legend: three rows of white text, each with its sample beside it in
  // the colours of the plan; then the frame.
  std::vector<std::string> legend;
  const auto frame = std::find_if(window.calls.begin(), window.calls.end(),
                                  [](const std::string& c) { return c.rfind("Rect ", 0) == 0; });
  ASSERT_NE(frame, window.calls.end());
  for (auto c = window.calls.begin() + header.size(); c != frame; ++c) {
    if (c->rfind("Font", 0) != 0 && c->rfind("Anchor", 0) != 0 && c->rfind("Pen", 0) != 0) legend.push_back(*c);
  }
  ASSERT_EQ(legend.size(), 16u);
  EXPECT_EQ(legend[0], "Colour 255,255,255");
  EXPECT_EQ(legend[1].substr(legend[1].find('\'')), "'Directie vizata:'");
  EXPECT_EQ(legend[2], "Colour 144,238,144");
  EXPECT_EQ(legend[3].substr(0, 5), "Line ");
  EXPECT_EQ(legend[4], "Colour 255,128,255");
  EXPECT_EQ(legend[5].substr(0, 5), "Line ");
  EXPECT_EQ(legend[7].substr(legend[7].find('\'')), "'Punct radiat:'");
  EXPECT_EQ(legend[8], "Colour 255,128,128");
  EXPECT_EQ(legend[9].substr(0, 7), "Circle ");
  EXPECT_EQ(legend[11].substr(legend[11].find('\'')), "'Punct de statie:'");
  EXPECT_EQ(legend[12], "Fill 173,216,230");
  EXPECT_EQ(legend[13], "Colour 173,216,230");
  EXPECT_EQ(legend[14].substr(0, 5), "Disc ");
  EXPECT_EQ(legend[15], "Colour 168,168,168");
  EXPECT_EQ(*(frame - 1), "Pen 2");
  // The rows' texts stand clear of each other, and of the frame.
  for (const char* row : {"Directie vizata:", "Punct radiat:", "Punct de statie:"}) {
    ASSERT_NE(window.FindText(row), nullptr);
    EXPECT_LE(window.FindText(row)->bottom, window.frame.top);
  }
  ExpectReadable(window);
}

// The example network after "Coordonate provizorii" and one "Compensare 2D".
class ExampleDrawingTest : public DrawNetworkTest {
 protected:
  void SetUp() override {
    for (const char* suffix : {".RAW", ".REP"}) {
      WriteFile(base() + suffix, test::ReadFile(std::string(VELMORA_SOURCE_DIR) + "/examples/retea" + suffix));
    }
    state.baseName = base();
    state.correctDistances = 1;
    test::FakeConsole console;
    test::FakeMessages messages;
    ComputeProvisionalCoordinates(state, console);
    Adjust2DIteration(state, console);
  }
};

TEST_F(ExampleDrawingTest, EveryPointWithPlaneCoordinatesIsDrawnInsideTheFrame) {
  Draw();
  std::vector<const Statie*> located;
  for (const Statie& s : state.network) {
    if (s.x != NO_VALUE && s.y != NO_VALUE) located.push_back(&s);
  }
  // The control point T1215 (only sighted by directions) and the church BIS
  // (no height) among them.
  ASSERT_EQ(located.size(), 9u);
  const std::vector<Disc> discs = window.PointDiscs();
  ASSERT_EQ(discs.size(), located.size());
  for (const Statie* s : located) EXPECT_NE(window.FindText(s->name), nullptr) << s->name;

  // One scale: every distance in the plane is the same number of pixels per
  // metre, whatever its direction (within the rounding of the two ends).
  const double scale = std::hypot(discs[1].x - discs[0].x, discs[1].y - discs[0].y) /
                       std::hypot(located[1]->x - located[0]->x, located[1]->y - located[0]->y);
  for (size_t i = 0; i < located.size(); ++i) {
    for (size_t j = i + 1; j < located.size(); ++j) {
      const double metres = std::hypot(located[j]->x - located[i]->x, located[j]->y - located[i]->y);
      EXPECT_NEAR(discs[j].x - discs[i].x, (located[j]->y - located[i]->y) * scale, 1.5);
      EXPECT_NEAR(discs[i].y - discs[j].y, (located[j]->x - located[i]->x) * scale, 1.5);
      EXPECT_GT(metres * scale, 0);
    }
  }
  ExpectReadable(window);
  // North labels and east labels, thinned but there.
  EXPECT_GE(window.Labels(true).size(), 4u);
  EXPECT_GE(window.Labels(false).size(), 4u);
}

TEST_F(DrawNetworkTest, ASquareIsDrawnSquareAndTheExtentCentred) {
  // A 100 m square, and a point far east that makes the extent wide.
  Stations({{"A", 1000, 2000}, {"B", 1000, 2100}, {"C", 1100, 2100}, {"D", 1100, 2000}, {"E", 1000, 2600}});
  Files({"A  1000.000  2000.000  0.000", "E  1000.000  2600.000  0.000"}, {});
  Draw();
  const std::vector<Disc> d = window.PointDiscs();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].y, d[1].y);
  EXPECT_EQ(d[1].x, d[2].x);
  EXPECT_EQ(d[2].y, d[3].y);
  EXPECT_EQ(d[3].x, d[0].x);
  EXPECT_NEAR(d[1].x - d[0].x, d[0].y - d[3].y, 1);  // each end rounded to its pixel
  EXPECT_GT(d[1].x - d[0].x, 80);
  // The width fills the frame; the height is centred in it.
  const DrawnText& f = window.frame;
  EXPECT_NEAR((d[0].x - f.left) - (f.right - d[4].x), 0, 1);
  EXPECT_NEAR((d[3].y - f.top) - (f.bottom - d[0].y), 0, 1);
  ExpectReadable(window);
}

TEST_F(DrawNetworkTest, GridStepFollowsTheRangeAndLabelsAreItsMultiples) {
  struct Case {
    double range;
    int step;
  };
  const Case cases[] = {{100, 5}, {100.5, 10}, {300, 20}, {401, 50}, {30000, 2500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    RecordingWindow w;
    Stations({{"A", -100, 0}, {"B", c.range - 100, 0}});
    Files({"A  -100.000  0.000  0.000", "B  " + std::to_string(c.range - 100) + "  0.000  0.000"}, {});
    DrawNetwork(state, w);
    // The marks are g apart: the first two mark centres of a row, in metres
    // by the scale the two points give.
    const std::vector<Disc> d = w.PointDiscs();
    const double pixelsPerMetre = (d[0].y - d[1].y) / c.range;
    std::vector<Disc> centres;  // each mark's first pixel
    const auto pixels = w.Only("Pixel ");
    for (size_t i = 0; i < pixels.size(); i += 5) {
      Disc m;
      ASSERT_EQ(std::sscanf(pixels[i].c_str(), "Pixel %d,%d", &m.x, &m.y), 2);
      centres.push_back(m);
    }
    ASSERT_GE(centres.size(), 2u);
    ASSERT_EQ(centres[1].y, centres[0].y);  // one row of marks, west to east
    EXPECT_NEAR((centres[1].x - centres[0].x) / pixelsPerMetre, c.step, 1.5 / pixelsPerMetre);
    for (bool north : {true, false}) {
      const auto labels = w.Labels(north);
      ASSERT_GE(labels.size(), 2u);
      for (const DrawnText& l : labels) EXPECT_EQ(std::stoi(l.text) % c.step, 0) << l.text;
    }
    ExpectReadable(w);
  }
}

TEST_F(DrawNetworkTest, AHugeExtentDrawsAFewHundredMarks) {
  // A control point whose decimal point moved three places: 34521051.2 for
  // 345210.512; and the largest extent the coordinate lists let through,
  // 10^8 m either way on both axes. The grid coarsens; the drawing ends at
  // once.
  const struct {
    std::vector<std::string> list;
  } cases[] = {
      {{"A  34521051.2  512380.274  0.000", "B  345890.137  512955.603  0.000"}},
      {{"A  -100000000  -100000000  0.000", "B  100000000  100000000  0.000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list[0]);
    window = RecordingWindow();
    Stations({{"A", 34521051.2, 512380.274}, {"B", 345890.137, 512955.603}, {"C", 344705.880, 513120.415}});
    Files(c.list, {});
    Draw();
    const size_t marks = window.Only("Pixel ").size() / 5;
    EXPECT_GT(marks, 0u);
    EXPECT_LE(marks, 800u);
    ExpectReadable(window);
    EXPECT_GE(window.Labels(true).size(), 2u);
    EXPECT_GE(window.Labels(false).size(), 1u);
    EXPECT_EQ(window.calls.back(), "Close");
  }
}

TEST_F(DrawNetworkTest, AxisLabelsKeepTheirDigitsAndAreABlankApart) {
  // Seven-digit north values and a wide east extent.
  Stations({{"A", 4500000, 300000}, {"B", 4500800, 303000}});
  Files({"A  4500000.000  300000.000  0.000", "B  4500800.000  303000.000  0.000"}, {});
  Draw();
  const int blank = window.TextWidth(" ", 2);
  for (bool north : {true, false}) {
    auto labels = window.Labels(north);
    ASSERT_GE(labels.size(), 3u);
    for (const DrawnText& l : labels) {
      EXPECT_EQ(l.text.size(), north ? 7u : 6u) << l.text;
      EXPECT_GE(l.left, 0);
    }
    std::sort(labels.begin(), labels.end(), [](const DrawnText& a, const DrawnText& b) { return a.left < b.left; });
    if (north) continue;
    for (size_t i = 1; i < labels.size(); ++i) EXPECT_GE(labels[i].left - labels[i - 1].right, blank);
  }
  ExpectReadable(window);
}

TEST_F(DrawNetworkTest, NamesOfNearbyPointsFindPlacesClearOfEachOther) {
  // A cluster of points 130 m (some 40 pixels) apart in a large extent.
  std::vector<Point> points = {{"FAR", 1000, 1000}};
  for (int i = 0; i < 9; ++i) {
    points.push_back({"P" + std::to_string(i), 2000 + 130.0 * (i % 3), 2000 + 130.0 * (i / 3)});
  }
  Stations(points);
  Files({"FAR  1000.000  1000.000  0.000"}, {});
  Draw();
  ExpectReadable(window);
  // Each name finds a place; none is drawn over another.
  int names = 0;
  for (const Point& p : points) names += window.FindText(p.name) != nullptr ? 1 : 0;
  EXPECT_EQ(names, static_cast<int>(points.size()));
  EXPECT_EQ(window.PointDiscs().size(), points.size());
}

TEST_F(DrawNetworkTest, SightingsFollowTheFieldBook) {
  // A at (1000, 2000), B 401 m north.
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}});
  Files({"A  1000.000  2000.000  0.000", "B  1401.000  2000.000  0.000"},
        {
            "STN     A,1.500", "BKB     B", "BS      B,1.600",
            "SD      50.0000,100.0000,401.000",  // points at B exactly
            "SS      NEW,1.500",                 // a point outside the network: nothing;
            "SD      10.0000,100.0000,5.000",    // its measurement, a line of its own too
            "FS      B,1.600",
            "HD      50.0000,100.0000,401.000",  // HD: nothing
            "FS      B,1.600",
            "STN     B,1.500",  // not a measurement: nothing, and not a record of its own
            "FS      B,1.600",
            "HV      50.0000,100.0000",  // a line of length zero
            "BS      B,1.600",
            "SD      150.0000,100.0000,200.500",  // 100 grads further right, half way
        });
  state.radiatedPoints = {{"R1", 1200.5, 2000, 100, 0}, {"R2", NO_VALUE, NO_VALUE, NO_VALUE, 0}};
  // Lengths are the measured ones, whatever the provisional computation's
  // reduction; the drawing leaves it to the side shots.
  state.distanceCoefficient = 0.5;
  Draw();
  EXPECT_EQ(state.distanceCoefficient, 0.5);

  const std::vector<Disc> d = window.PointDiscs();
  ASSERT_EQ(d.size(), 2u);
  const Disc a = d[0], b = d[1];
  EXPECT_EQ(a.x, b.x);
  const int half = (a.y - b.y) / 2;
  auto line = [](Disc from, int x, int y) {
    return "Line " + std::to_string(from.x) + "," + std::to_string(from.y) + "," + std::to_string(x) + "," +
           std::to_string(y);
  };
  // The backsight, the sighting of B, the zero length, the sighting 100
  // grads to the right (east) at half the length; the radiated point R1 half
  // way to B; then the points and their names.
  const std::vector<std::string> lines = window.Only("Line ");
  ASSERT_EQ(lines.size(), 5u + 4u);
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 5, lines.end()),
      (std::vector<std::string>{line(a, b.x, b.y), line(a, b.x, b.y), line(a, a.x, a.y), line(a, a.x + half, a.y)}));
  const std::vector<std::string> circles = window.Only("Circle ");
  ASSERT_EQ(circles.size(), 2u);  // the legend's and R1 (R2 has no coordinates)
  EXPECT_EQ(circles[1], "Circle " + std::to_string(a.x) + "," + std::to_string(a.y - half) + " 2");
  EXPECT_EQ(window.calls.back(), "Close");
  EXPECT_NE(window.FindText("A"), nullptr);
  EXPECT_NE(window.FindText("B"), nullptr);
  ExpectReadable(window);
}

TEST_F(DrawNetworkTest, OnePointIsDrawnAsAHundredMetreExtent) {
  Stations({{"A", 5000, 2000}});
  Files({"A  5000.000  2000.000  0.000"}, {"STN     A,1.5"});
  ASSERT_NO_THROW(Draw());
  const std::vector<Disc> d = window.PointDiscs();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0].x, (window.frame.left + window.frame.right) / 2.0, 1);
  EXPECT_NEAR(d[0].y, (window.frame.top + window.frame.bottom) / 2.0, 1);
  EXPECT_NE(window.FindText("A"), nullptr);
  // 100 m: the grid step of 5 m, labels on its multiples.
  for (const DrawnText& l : window.Labels(true)) EXPECT_EQ(std::stoi(l.text) % 5, 0) << l.text;
  ExpectReadable(window);
}

TEST_F(DrawNetworkTest, ExtentSkipsEmptyLinesAndPointsWithoutValue) {
  // P is midway between A and B: centred unless something else widens the
  // extent.
  Stations({{"A", 5000, 2000}, {"B", 5300, 2150}, {"P", 5150, 2075}});
  Files({"A  5000.000  2000.000  100.000", "", "B  5300.000  2150.000  101.000", "C  -9999.000  -9999.000  -9999.000",
         "D  5100.000  -9999.000"},
        {"STN     P,1.500"});
  Draw();
  const Disc p = window.PointDiscs()[2];
  EXPECT_NEAR(p.x, (window.frame.left + window.frame.right) / 2.0, 1);
  EXPECT_NEAR(p.y, (window.frame.top + window.frame.bottom) / 2.0, 1);
}

// Every point drawn widens the extent, the side shots too.
TEST_F(DrawNetworkTest, SideShotsWidenTheExtent) {
  Stations({{"A", 5000, 2000}, {"P", 5150, 2075}});
  Files({}, {"STN     P,1.500"});
  state.radiatedPoints = {{"R", 5300, 2150, 101, 1}};
  Draw();
  const Disc p = window.PointDiscs()[1];
  EXPECT_NEAR(p.x, (window.frame.left + window.frame.right) / 2.0, 1);
  EXPECT_NEAR(p.y, (window.frame.top + window.frame.bottom) / 2.0, 1);
}

TEST_F(DrawNetworkTest, PointsWithoutCoordinatesAreNotDrawn) {
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}, {"U", NO_VALUE, NO_VALUE}});
  Files({"A  1000.000  2000.000  0.000", "B  1401.000  2000.000  0.000"},
        {
            "STN     U,1.5",  // no coordinates: no disc, no name, no lines from it
            "BKB     A",
            "BS      A,1.6",
            "SD      10.0000,100.0000,50.000",
            "STN     A,1.5",
            "BKB     U",  // no line to U
            "BS      U,1.6",
            "SD      10.0000,100.0000,50.000",
        });
  Draw();
  EXPECT_EQ(window.Only("Line ").size(), 5u);  // north arrow and legend only
  EXPECT_EQ(window.PointDiscs().size(), 2u);   // A and B
  EXPECT_EQ(window.FindText("U"), nullptr);
}

TEST_F(DrawNetworkTest, MeasurementsWithoutTheirFieldsDrawNothing) {
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}});
  Files({"A  1000.000  2000.000  0.000", "B  1401.000  2000.000  0.000"},
        {
            "STN     A,1.500", "BS      B,1.6",
            "HV      50.0000",  // no zenith angle
            "BS      B,1.6",
            "SD      50.0000,100.0000,401.000,",  // a trailing separator is no field
        });
  Draw();
  const std::vector<Disc> d = window.PointDiscs();
  ASSERT_EQ(window.Only("Line ").size(), 5u + 1u);
  EXPECT_EQ(window.Only("Line ").back(), "Line " + std::to_string(d[0].x) + "," + std::to_string(d[0].y) + "," +
                                             std::to_string(d[1].x) + "," + std::to_string(d[1].y));
}

TEST_F(DrawNetworkTest, RecordsBeforeTheFirstStationAndUnknownStationsDrawNothing) {
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}});
  Files({"A  1000.000  2000.000  0.000", "B  1401.000  2000.000  0.000"},
        {
            "BKB     B",
            "BS      B,1.6",
            "STN     A,1.5",  // the line after a sighting is its measurement: no setup
            "STN     X,1.5",  // unknown: no current station afterwards
            "BS      B,1.6",
            "SD      50.0000,100.0000,401.000",
        });
  Draw();
  EXPECT_EQ(window.Only("Line ").size(), 5u);
}

TEST_F(DrawNetworkTest, FarPointsStayWithinSixteenBits) {
  Stations({{"A", 1000, 2000}, {"B", 1001, 2001}});
  Files({"A  1000.000  2000.000  0.000", "B  1001.000  2001.000  0.000"},
        {"STN     A,1.5", "BS      B,1.6", "SD      0.0000,100.0000,100000.000"});
  Draw();
  auto line = window.Only("Line ").back();
  int x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(line.c_str(), "Line %d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
  EXPECT_EQ(x2, 32767);
  EXPECT_EQ(y2, -32768);
}

}  // namespace
}  // namespace geo
