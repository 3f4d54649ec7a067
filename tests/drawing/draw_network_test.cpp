#include "drawing/draw_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

std::string Rgb(Colour c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// Records every call as one line of text.
class RecordingWindow : public DrawingWindow {
 public:
  void OpenDrawingWindow(int colours, int width, int height, const std::string& title) override {
    Add("Open " + std::to_string(colours) + " " + std::to_string(width) + "x" + std::to_string(height) + " " + title);
  }
  int LastRow() override { return 479; }
  void UseColour(Colour c) override { Add("Colour " + Rgb(c)); }
  void UsePen(int width) override { Add("Pen " + std::to_string(width)); }
  void PlotLine(int x1, int y1, int x2, int y2) override { Add("Line " + Four(x1, y1, x2, y2)); }
  void PlotRectangle(int x1, int y1, int x2, int y2) override { Add("Rect " + Four(x1, y1, x2, y2)); }
  void PlotPixel(int x, int y, Colour c) override { Add("Pixel " + Two(x, y) + " " + Rgb(c)); }
  void PlotCircle(int x, int y, int r) override { Add("Circle " + Two(x, y) + " " + std::to_string(r)); }
  void UseFill(Colour c) override { Add("Fill " + Rgb(c)); }
  void PlotDisc(int x, int y, int rx, int ry) override { Add("Disc " + Four(x, y, rx, ry)); }
  void UseFont(int size) override { Add("Font " + std::to_string(size)); }
  void UseTextAnchor(TextAnchor a) override { Add(a == TextAnchor::kLeft ? "Anchor left" : "Anchor centre"); }
  void PlotText(int x, int y, const std::string& text) override { Add("Text " + Two(x, y) + " '" + text + "'"); }
  void WaitForKey() override { Add("Wait"); }
  void CloseDrawingWindow() override { Add("Close"); }

  // The calls that start with prefix, in order.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // The texts drawn (without position).
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& c : Only("Text ")) out.push_back(c.substr(c.find('\'')));
    return out;
  }
  // Everything after the last axis label.
  std::vector<std::string> AfterGrid() const {
    size_t last = 0;
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == "Anchor centre") last = i + 1;
    return {calls.begin() + static_cast<long>(last) + 1, calls.end()};
  }

  std::vector<std::string> calls;

 private:
  void Add(std::string s) { calls.push_back(std::move(s)); }
  static std::string Two(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
  static std::string Four(int a, int b, int c, int d) { return Two(a, b) + "," + Two(c, d); }
};

struct Point {
  std::string name;
  double x;
  double y;
};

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
  void Direction(const std::string& from, const std::string& to, double direction) {
    state.network.Measure(state.network.Find(from), state.network.Find(to)).direction = direction;
  }
  void Files(const std::vector<std::string>& txt, const std::vector<std::string>& raw) {
    WriteFile(base() + ".TXT", CrLf(txt));
    WriteFile(base() + ".RAW", CrLf(raw));
  }
  void Draw() { DrawNetwork(state, window); }

  TempDir dir;
  ModuleState state;
  RecordingWindow window;
};

const std::vector<std::string> kExtent5000 = {
    "A  5000.000  2000.000  100.000",
    "B  5300.000  2150.000  101.000",
};

TEST_F(DrawNetworkTest, MapsTheExtentOntoTheFrameAndLabelsTheGrid) {
  Stations({{"A", 5000, 2000}, {"B", 5300, 2150}, {"P", 5150, 2075}});
  Files(kExtent5000, {"STN     P,1.500"});
  Draw();

  // Range 300, step 20: north 5000 .. 5280, east 2000 .. 2140.
  std::vector<std::string> labels;
  for (int v = 2000; v <= 2140; v += 20) labels.push_back("'   " + std::to_string(v) + "'");
  for (int v = 5000; v <= 5280; v += 20) labels.push_back("'   " + std::to_string(v) + "'");
  labels.push_back("'P'");
  std::vector<std::string> texts = window.Texts();
  texts.erase(texts.begin(), texts.begin() + 4);  // "N" and the legend
  EXPECT_EQ(texts, labels);

  // East labels at the screen x of value + 1 m on the last row; north ones
  // at x 20, 8 pixels below the grid line. 580/300 px per metre east.
  auto text = window.Only("Text ");
  EXPECT_EQ(text[4], "Text 52,479 '   2000'");
  EXPECT_EQ(text[5], "Text 91,479 '   2020'");    // 50 + R(21 * 580 / 300 = 40.6)
  EXPECT_EQ(text[11], "Text 323,479 '   2140'");  // 50 + R(141 * 580 / 300 = 272.6)
  EXPECT_EQ(text[12], "Text 20,467 '   5000'");
  EXPECT_EQ(text[26], "Text 20,94 '   5280'");  // 479 - (20 + R(280 * 400 / 300 = 373.3)) + 8

  // The station P (5150, 2075) lands on (195, 259), its name 4 right, 4 up.
  EXPECT_EQ(window.Only("Disc ").back(), "Disc 195,259,4,4");
  EXPECT_EQ(window.Only("Text ").back(), "Text 199,255 'P'");

  // A grid mark is five pixels: the crossing and 1 m to each side.
  auto pixels = window.Only("Pixel ");
  ASSERT_EQ(pixels.size(), 15u * 8u * 5u);
  EXPECT_EQ(
      std::vector<std::string>(pixels.begin(), pixels.begin() + 5),
      (std::vector<std::string>{"Pixel 50,459 168,168,168", "Pixel 52,459 168,168,168", "Pixel 48,459 168,168,168",
                                "Pixel 50,458 168,168,168", "Pixel 50,460 168,168,168"}));
}

TEST_F(DrawNetworkTest, GridStepFollowsTheRange) {
  struct Case {
    double range;
    int step;
    int first;
    size_t northValues;  // from first while below the maximum, range - 100
  };
  const Case cases[] = {{100, 5, -100, 20}, {100.5, 10, -100, 11}, {401, 50, -100, 9}, {2000001, 100000, 0, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    RecordingWindow w;
    Stations({{"A", 0, 0}});
    Files({"A  -100.000  0.000  0.000", "B  " + std::to_string(c.range - 100) + "  0.000  0.000"}, {});
    DrawNetwork(state, w);
    auto texts = w.Texts();
    // "N", the legend, one east label, then the north labels.
    ASSERT_EQ(texts.size(), 4u + 1u + c.northValues);
    EXPECT_EQ(std::stoi(texts[5].substr(1)), c.first);
    EXPECT_EQ(std::stoi(texts[6].substr(1)) - std::stoi(texts[5].substr(1)), c.step);
  }
}

TEST_F(DrawNetworkTest, GridStartCutsTowardZeroForNegativeMinimum) {
  // Range 30000: step 2500. The start is 100 * int(-0.5) = 0, not -100, and
  // -2500 is below the minimum, so the first north value is 0.
  Stations({{"A", -150, 0}});
  Files({"A  -150.000  0.000  0.000", "B  29850.000  0.000  0.000"}, {});
  Draw();
  auto texts = window.Texts();
  ASSERT_EQ(texts.size(), 4u + 1u + 12u);  // 0, 2500, ..., 27500
  EXPECT_EQ(texts[5], "'      0'");
  EXPECT_EQ(texts.back(), "'  27500'");

  // Step 20 (range 300) does reach below zero: -140 is the first not below -150.
  RecordingWindow w;
  Files({"A  -150.000  0.000  0.000", "B  150.000  0.000  0.000"}, {});
  DrawNetwork(state, w);
  EXPECT_EQ(w.Texts()[5], "'   -140'");
}

TEST_F(DrawNetworkTest, SightingsFollowTheFieldBook) {
  // A at (1000, 2000), B 401 m north: range 401, screen A (50, 459), B (50, 59).
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}});
  Direction("A", "B", 50);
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
  WriteFile(base() + ".RAD", CrLf({"R1  1200.500  2000.000  100.000", "R2  -9999.000  -9999.000  -9999.000"}));
  // Lengths are the measured ones, whatever the provisional computation's
  // reduction; the drawing leaves it to the side shots.
  state.distanceCoefficient = 0.5;
  Draw();
  EXPECT_EQ(state.distanceCoefficient, 0.5);

  const std::vector<std::string> expected = {// STN A
                                             "Fill 173,216,230", "Colour 173,216,230", "Disc 50,459,4,4",
                                             "Colour 255,128,128", "Font 2", "Anchor left", "Text 54,455 'A'",
                                             // BKB B: the station again, B's name, the backsight line
                                             "Fill 173,216,230", "Colour 173,216,230", "Disc 50,459,4,4",
                                             "Colour 255,128,128", "Font 2", "Anchor left", "Text 54,55 'B'",
                                             "Colour 255,128,255", "Pen 1", "Line 50,459,50,59",
                                             // BS B + SD
                                             "Colour 255,128,255", "Pen 1", "Line 50,459,50,59",
                                             // FS B + HV
                                             "Colour 255,128,255", "Pen 1", "Line 50,459,50,459",
                                             // BS B + SD at 100 grads from B, 200.5 m: east by 200.5 * 580 / 401 = 290
                                             "Colour 255,128,255", "Pen 1", "Line 50,459,340,459",
                                             // the radiated point R1 (the one without coordinates is left out)
                                             "Colour 255,128,128", "Circle 50,259 2", "Wait", "Close"};
  EXPECT_EQ(window.AfterGrid(), expected);
}

TEST_F(DrawNetworkTest, DrawsHeaderLegendAndFrameFirst) {
  Stations({{"A", 1000, 2000}});
  Files({"A  1000.000  2000.000  0.000"}, {});
  Draw();
  const std::vector<std::string> expected = {"Open 256 640x480 RAPORTARE PUNCTE",
                                             "Colour 255,255,255",
                                             "Pen 1",
                                             "Line 600,50,600,0",
                                             "Line 600,0,605,10",
                                             "Line 600,0,595,10",
                                             "Font 3",
                                             "Anchor centre",
                                             "Text 600,43 'N'",
                                             "Font 2",
                                             "Anchor left",
                                             "Colour 255,255,255",
                                             "Text 0,23 'Directie vizata:'",
                                             "Colour 144,238,144",
                                             "Pen 1",
                                             "Line 128,15,228,15",
                                             "Colour 255,128,255",
                                             "Pen 1",
                                             "Line 128,18,228,18",
                                             "Colour 255,255,255",
                                             "Text 0,33 'Punct radiat:'",
                                             "Colour 255,128,128",
                                             "Circle 150,25 2",
                                             "Colour 255,255,255",
                                             "Text 0,43 'Punct de statie:'",
                                             "Fill 173,216,230",
                                             "Colour 173,216,230",
                                             "Disc 150,40,4,4",
                                             "Colour 168,168,168",
                                             "Pen 2",
                                             "Rect 50,59,630,459"};
  ASSERT_GE(window.calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(window.calls.begin(), window.calls.begin() + expected.size()), expected);
}

TEST_F(DrawNetworkTest, OnePointIsDrawnAsAHundredMetreExtent) {
  // Range 0 becomes 100 m: step 5, a single grid value on each axis.
  Stations({{"A", 5000, 2000}});
  Files({"A  5000.000  2000.000  0.000"}, {"STN     A,1.5"});
  ASSERT_NO_THROW(Draw());
  EXPECT_EQ(window.Texts(), (std::vector<std::string>{"'N'", "'Directie vizata:'", "'Punct radiat:'",
                                                      "'Punct de statie:'", "'   2000'", "'   5000'", "'A'"}));
  EXPECT_EQ(window.Only("Disc ").back(), "Disc 50,459,4,4");
}

TEST_F(DrawNetworkTest, ExtentSkipsEmptyLinesAndPointsWithoutValue) {
  Stations({{"A", 5000, 2000}, {"B", 5300, 2150}, {"P", 5150, 2075}});
  std::vector<std::string> txt = kExtent5000;
  txt.insert(txt.begin() + 1, "");
  txt.push_back("C  -9999.000  -9999.000  -9999.000");
  txt.push_back("D  5100.000");  // no y: no point
  Files(txt, {"STN     P,1.500"});
  Draw();
  EXPECT_EQ(window.Only("Disc ").back(), "Disc 195,259,4,4");
  EXPECT_EQ(window.Only("Text ")[12], "Text 20,467 '   5000'");
}

TEST_F(DrawNetworkTest, EmptyAdjustedListTakesTheExtentFromTheCurrentCoordinates) {
  Stations({{"A", 5000, 2000}, {"B", 5300, 2150}, {"P", 5150, 2075}});
  Files({}, {"STN     P,1.500"});
  WriteFile(base() + ".TXT", "");
  WriteFile(base() + ".PRO", CrLf({"A  5000.00000  2000.00000  100.00000", "B  5300.00000  2150.00000  101.00000",
                                   "C  -9999.00000  -9999.00000  -9999.00000"}));
  Draw();
  EXPECT_EQ(window.Only("Disc ").back(), "Disc 195,259,4,4");
  EXPECT_EQ(window.Only("Text ")[12], "Text 20,467 '   5000'");
}

TEST_F(DrawNetworkTest, PointsWithoutCoordinatesAreNotDrawn) {
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}, {"U", NO_VALUE, NO_VALUE}});
  Direction("A", "U", 10);
  Direction("U", "A", 10);
  Files({"A  1000.000  2000.000  0.000", "B  1401.000  2000.000  0.000"},
        {
            "STN     U,1.5",  // no coordinates: no disc, no name, no lines from it
            "BKB     A",
            "BS      A,1.6",
            "SD      10.0000,100.0000,50.000",
            "STN     A,1.5",
            "BKB     U",  // the station again, but no name and no line to U
            "BS      U,1.6",
            "SD      10.0000,100.0000,50.000",
        });
  Draw();
  EXPECT_EQ(window.Only("Line ").size(), 5u);  // north arrow and legend only
  EXPECT_EQ(window.Only("Disc ").size(), 3u);  // legend, STN A, BKB U
  EXPECT_EQ(window.Texts().back(), "'A'");
}

TEST_F(DrawNetworkTest, MeasurementsWithoutTheirFieldsDrawNothing) {
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}});
  Direction("A", "B", 50);
  Files({"A  1000.000  2000.000  0.000", "B  1401.000  2000.000  0.000"},
        {
            "STN     A,1.500", "BS      B,1.6",
            "SD      50.0000,100.0000",  // no distance
            "BS      B,1.6",
            "HV      50.0000",  // no zenith angle
            "BS      B,1.6",
            "SD      50.0000, ,401",  // an empty field
            "BS      B,1.6",
            "SD      50.0000,100.0000,401.000,",  // a trailing separator is no field
        });
  Draw();
  EXPECT_EQ(window.Only("Line ").size(), 5u + 1u);
  EXPECT_EQ(window.Only("Line ").back(), "Line 50,459,50,59");
}

TEST_F(DrawNetworkTest, RecordsBeforeTheFirstStationAndUnknownStationsDrawNothing) {
  Stations({{"A", 1000, 2000}, {"B", 1401, 2000}});
  Direction("A", "B", 50);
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
  EXPECT_EQ(window.Only("Line ").size(), 5u);     // the north arrow and the legend
  EXPECT_EQ(window.Only("Disc ").size(), 1u);     // the legend's
  for (const std::string& text : window.Texts()) {
    EXPECT_NE(text, "'A'");
    EXPECT_NE(text, "'B'");
  }
}

TEST_F(DrawNetworkTest, FarPointsStayWithinSixteenBits) {
  Stations({{"A", 1000, 2000}, {"B", 1001, 2001}});
  Direction("A", "B", 0);
  Files({"A  1000.000  2000.000  0.000", "B  1001.000  2001.000  0.000"},
        {"STN     A,1.5", "BS      B,1.6", "SD      0.0000,100.0000,1000000000.000"});
  Draw();
  auto line = window.Only("Line ").back();
  int x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(line.c_str(), "Line %d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
  EXPECT_EQ(x2, 32767);
  EXPECT_EQ(y2, -32768);
}

TEST_F(DrawNetworkTest, FailureLeavesTheWindowOpenForTheErrorBox) {
  Stations({{"A", 1000, 2000}});
  WriteFile(base() + ".RAW", CrLf({"STN     A"}));
  try {
    Draw();
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
  }
  // The arrow and the legend are there; the caller closes after the box.
  EXPECT_EQ(window.calls.back(), "Disc 150,40,4,4");
  EXPECT_TRUE(window.Only("Close").empty());

  RecordingWindow w;
  WriteFile(base() + ".TXT", CrLf({"A  1000.000  2000.000  0.000"}));
  std::remove((base() + ".RAW").c_str());
  EXPECT_THROW(DrawNetwork(state, w), RunError);
  EXPECT_EQ(w.calls.back(), "Text 20,467 '   1000'");  // stopped after the labels
}

}  // namespace
}  // namespace geo
