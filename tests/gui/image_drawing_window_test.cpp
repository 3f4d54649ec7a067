#include "gui/image_drawing_window.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "drawing/draw_network.h"
#include "gui/qstring_print.h"
#include "support/test_support.h"

namespace geo {
namespace {

QColor At(const ImageDrawingWindow& w, int x, int y) { return w.Image().pixelColor(x, y); }
QColor Q(Colour c) { return QColor(c.r, c.g, c.b); }

const Colour kBlue{173, 216, 230};
const Colour kPink{255, 128, 128};
const Colour kGrey{168, 168, 168};

class ImageDrawingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { w.OpenDrawingWindow(256, 640, 480, "RAPORTARE PUNCTE"); }
  ImageDrawingWindow w;
};

TEST_F(ImageDrawingWindowTest, StartsBlackWithWhitePen) {
  EXPECT_EQ(w.Image().size(), QSize(640, 480));
  EXPECT_EQ(w.Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(w.LastRow(), 479);
  EXPECT_TRUE(w.IsOpen());
  EXPECT_EQ(At(w, 0, 0), QColor(Qt::black));
  EXPECT_EQ(At(w, 639, 479), QColor(Qt::black));
  w.PlotLine(10, 10, 20, 10);
  EXPECT_EQ(At(w, 15, 10), QColor(Qt::white));
}

TEST_F(ImageDrawingWindowTest, LinesCoverBothEndsAndPenWidth) {
  w.UseColour(kPink);
  w.PlotLine(10, 10, 20, 10);
  EXPECT_EQ(At(w, 10, 10), Q(kPink));
  EXPECT_EQ(At(w, 20, 10), Q(kPink));
  EXPECT_EQ(At(w, 21, 10), QColor(Qt::black));
  EXPECT_EQ(At(w, 15, 11), QColor(Qt::black));
  EXPECT_EQ(At(w, 15, 9), QColor(Qt::black));

  w.PlotLine(30, 30, 30, 30);  // a line of length zero is its point
  EXPECT_EQ(At(w, 30, 30), Q(kPink));
  EXPECT_EQ(At(w, 31, 30), QColor(Qt::black));

  w.UseColour(kGrey);
  w.UsePen(2);
  w.PlotRectangle(50, 59, 630, 459);
  int thickness = 0;
  for (int y = 55; y < 64; ++y) thickness += At(w, 340, y) == Q(kGrey) ? 1 : 0;
  EXPECT_EQ(thickness, 2);
  EXPECT_EQ(At(w, 340, 59), Q(kGrey));
  EXPECT_EQ(At(w, 340, 459), Q(kGrey));
  EXPECT_EQ(At(w, 50, 200), Q(kGrey));
  EXPECT_EQ(At(w, 630, 200), Q(kGrey));
  EXPECT_EQ(At(w, 340, 200), QColor(Qt::black));
}

TEST_F(ImageDrawingWindowTest, CirclesAndDiscsCoverCentreMinusToPlusRadius) {
  w.UseColour(kPink);
  w.PlotCircle(200, 200, 2);
  EXPECT_EQ(At(w, 198, 200), Q(kPink));
  EXPECT_EQ(At(w, 202, 200), Q(kPink));
  EXPECT_EQ(At(w, 200, 198), Q(kPink));
  EXPECT_EQ(At(w, 200, 202), Q(kPink));
  EXPECT_EQ(At(w, 200, 200), QColor(Qt::black));  // an outline only
  EXPECT_EQ(At(w, 197, 200), QColor(Qt::black));
  EXPECT_EQ(At(w, 203, 200), QColor(Qt::black));

  w.UseFill(kBlue);
  w.UseColour(kPink);
  w.PlotDisc(100, 100, 4, 3);
  EXPECT_EQ(At(w, 100, 100), Q(kBlue));
  EXPECT_EQ(At(w, 96, 100), Q(kPink));
  EXPECT_EQ(At(w, 104, 100), Q(kPink));
  EXPECT_EQ(At(w, 100, 97), Q(kPink));
  EXPECT_EQ(At(w, 100, 103), Q(kPink));
  EXPECT_EQ(At(w, 95, 100), QColor(Qt::black));
  EXPECT_EQ(At(w, 105, 100), QColor(Qt::black));
  EXPECT_EQ(At(w, 100, 104), QColor(Qt::black));

  w.PlotPixel(5, 6, kGrey);
  w.PlotPixel(-1, 6000, kGrey);  // off the picture: nothing
  EXPECT_EQ(At(w, 5, 6), Q(kGrey));
}

// The rows and columns that hold a pixel of the colour.
QRect Extent(const QImage& image, QColor c) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == c) r |= QRect(x, y, 1, 1);
  return r;
}

TEST_F(ImageDrawingWindowTest, TextsStandOnTheirBottomEdge) {
  w.UseColour(kPink);
  w.UseFont(2);
  w.UseTextAnchor(TextAnchor::kLeft);
  w.PlotText(100, 200, "Punct de statie:");
  QRect left = Extent(w.Image(), Q(kPink));
  ASSERT_FALSE(left.isEmpty());
  EXPECT_LE(left.bottom(), 199);
  EXPECT_GE(left.bottom(), 190);  // "j" reaches to the bottom edge
  EXPECT_GE(left.left(), 100);
  EXPECT_LE(left.left(), 103);
  EXPECT_GE(left.top(), 200 - 16);  // 16 pixels high at size 2
  EXPECT_GE(left.width(), 80);

  ImageDrawingWindow big;
  big.OpenDrawingWindow(256, 640, 480, "");
  big.UseFont(3);
  big.UseTextAnchor(TextAnchor::kCentre);
  big.PlotText(320, 100, "N");
  QRect n = Extent(big.Image(), QColor(Qt::white));
  ASSERT_FALSE(n.isEmpty());
  EXPECT_LE(std::abs(n.center().x() - 320), 1);  // centred on x
  EXPECT_GE(n.height(), 14);                     // a capital of a 24-pixel font
  EXPECT_LE(n.bottom(), 99);
  EXPECT_GE(n.top(), 100 - 24);
}

TEST_F(ImageDrawingWindowTest, CloseKeepsThePictureAndOpenStartsAfresh) {
  test::TempDir dir;
  w.UseColour(kPink);
  w.PlotLine(0, 0, 10, 0);
  w.CloseDrawingWindow();
  EXPECT_FALSE(w.IsOpen());
  w.CloseDrawingWindow();
  EXPECT_EQ(At(w, 5, 0), Q(kPink));
  ASSERT_TRUE(w.SavePng(dir.File("p.png")));
  QImage saved(QString::fromStdString(dir.File("p.png")));
  EXPECT_EQ(saved.pixelColor(5, 0), Q(kPink));
  EXPECT_FALSE(w.SavePng(dir.File("no/such/folder/p.png")));

  w.OpenDrawingWindow(256, 640, 480, "RAPORTARE PUNCTE");
  EXPECT_EQ(At(w, 5, 0), QColor(Qt::black));
  w.PlotLine(0, 2, 10, 2);  // white again
  EXPECT_EQ(At(w, 5, 2), QColor(Qt::white));
}

TEST_F(ImageDrawingWindowTest, TextsStayInTheBoxesTheDrawingReckonsWith) {
  // The drawing keeps texts apart by their boxes: the measured width and
  // TextHeight above the bottom edge. What is painted stays inside, and the
  // interface's estimate is never narrower than the measure.
  DrawingWindow& generic = w;
  const char* texts[] = {"T1207", "345800", "-150", "BIS", "Directie vizata:", "Punct de statie:", "WMmw", "Iijl"};
  int y = 40;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    for (TextAnchor anchor : {TextAnchor::kLeft, TextAnchor::kCentre}) {
      ImageDrawingWindow one;
      one.OpenDrawingWindow(256, 640, 480, "");
      one.UseColour(kPink);
      one.UseFont(2);
      one.UseTextAnchor(anchor);
      one.PlotText(300, y, text);
      const int width = one.TextWidth(text, 2);
      const int left = anchor == TextAnchor::kCentre ? 300 - width / 2 : 300;
      const QRect painted = Extent(one.Image(), Q(kPink));
      ASSERT_FALSE(painted.isEmpty());
      EXPECT_GE(painted.left(), left);
      EXPECT_LT(painted.right(), left + width);
      EXPECT_GE(painted.top(), y - TextHeight(2));
      EXPECT_LT(painted.bottom(), y);
    }
    EXPECT_GE(generic.DrawingWindow::TextWidth(text, 2), w.TextWidth(text, 2));
    EXPECT_GE(generic.DrawingWindow::TextWidth(text, 3), w.TextWidth(text, 3));
  }
}

TEST(RenderedNetwork, PixelsOfThePlot) {
  // A at (1000, 2000), B 401 m north and 200 m east of it.
  test::TempDir dir;
  ModuleState state;
  state.baseName = dir.File("net");
  int32_t a = state.network.Add("A");
  int32_t b = state.network.Add("B");
  state.network[a].x = 1000;
  state.network[a].y = 2000;
  state.network[b].x = 1401;
  state.network[b].y = 2200;
  // "STN A", "BKB B".
  state.network.SetupAt(state.network.AddSetup(a, 1, 1.5)).backsightPoints.push_back(b);
  ImageDrawingWindow w;
  DrawNetwork(state, w);
  ASSERT_TRUE(w.SavePng(dir.File("net.png")));
  QImage png(QString::fromStdString(dir.File("net.png")));
  ASSERT_EQ(png.size(), QSize(640, 480));

  EXPECT_EQ(png.pixelColor(600, 25), QColor(Qt::white));  // north arrow
  EXPECT_EQ(png.pixelColor(300, 30), QColor(Qt::black));  // background
  // The legend's samples, in its rows above the frame.
  EXPECT_FALSE(Extent(png.copy(0, 0, 300, 64), QColor(144, 238, 144)).isEmpty());
  EXPECT_FALSE(Extent(png.copy(0, 0, 300, 64), Q(kBlue)).isEmpty());
  // The frame: its top edge below the legend, its right edge at 630.
  int top = 64;
  while (top < 120 && png.pixelColor(340, top) != Q(kGrey)) ++top;
  EXPECT_LT(top, 120);
  EXPECT_EQ(png.pixelColor(630, 300), Q(kGrey));

  // The two stations: blue discs inside the frame, B up and to the right;
  // one scale both ways, so the pixels keep the 200 : 401 of the plane.
  const QImage inside = png.copy(0, top + 2, 640, 480 - top - 2);
  const QRect discs = Extent(inside, Q(kBlue));
  ASSERT_FALSE(discs.isEmpty());
  const QPoint pa(discs.left() + 4, discs.bottom() - 4 + top + 2);
  const QPoint pb(discs.right() - 4, discs.top() + 4 + top + 2);
  EXPECT_NEAR(static_cast<double>(pb.x() - pa.x()) / (pa.y() - pb.y()), 200.0 / 401.0, 0.01);
  // The backsight line from A to B, half way between them.
  const QPoint half = (pa + pb) / 2;
  int violet = 0;
  for (int x = half.x() - 3; x <= half.x() + 3; ++x) violet += png.pixelColor(x, half.y()) == QColor(255, 128, 255);
  EXPECT_GE(violet, 1);
  EXPECT_LE(violet, 2);
}

}  // namespace
}  // namespace geo
