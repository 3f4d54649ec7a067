/*
 * Implements the drawing-window operations by painting into a QImage kept in a private State,
 * which also holds the current colour, pen width, fill, font size and text anchor between calls.
 * Each Plot call opens a short-lived QPainter on the image, applies the pen from State, draws, and
 * lets the painter end when it goes out of scope. OpenDrawingWindow replaces the whole State, so
 * every setting returns to its default, and the picture is then read with Image or written with
 * SavePng.
 */
#include "gui/image_drawing_window.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

namespace geo {

namespace {

QColor ToQColor(Colour c) { return QColor(c.r, c.g, c.b); }

}  // namespace

// The defaults each OpenDrawingWindow starts from: a black 640 x 480 image, a white pen and fill
// of width 1, font size 1 and left-anchored text.
struct ImageDrawingWindow::State {
  QImage image{640, 480, QImage::Format_RGB32};
  std::string title;
  bool open = false;
  QColor colour{Qt::white};
  int penWidth = 1;
  QColor fill{Qt::white};
  int fontSize = 1;
  TextAnchor anchor = TextAnchor::kLeft;

  // A new QImage has undefined contents, so it is filled black before anything is drawn.
  State() { image.fill(Qt::black); }

  // A painter with the current pen: solid, square ends so that both end
  // points of a line are covered, no smoothing (the picture keeps exact colours).
  void Paint(QPainter& p) const {
    QPen pen(colour, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setRenderHint(QPainter::Antialiasing, false);
  }

  QFont Font() const { return FontOfSize(fontSize); }

  static QFont FontOfSize(int size) {
    QFont f(QStringLiteral("Arial"));
    // Font sizes go in steps of 8 pixels: size 1 gives 8-pixel text, size 3 gives 24. Aliased
    // glyphs keep the picture's colours exact.
    f.setPixelSize(8 * size);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
  }
};

ImageDrawingWindow::ImageDrawingWindow() : state_(std::make_unique<State>()) {}
ImageDrawingWindow::~ImageDrawingWindow() = default;

void ImageDrawingWindow::OpenDrawingWindow(int /*colours*/, int width, int height, const std::string& title) {
  // A fresh State resets colour, pen, fill, font and anchor; the image is rebuilt only when the
  // size asked for differs from 640 x 480, and it starts black either way.
  state_ = std::make_unique<State>();
  if (width != state_->image.width() || height != state_->image.height()) {
    state_->image = QImage(width, height, QImage::Format_RGB32);
    state_->image.fill(Qt::black);
  }
  state_->title = title;
  state_->open = true;
}

// Rows run from 0 to height - 1, which is 479 for the default image.
int ImageDrawingWindow::LastRow() { return state_->image.height() - 1; }

void ImageDrawingWindow::UseColour(Colour c) { state_->colour = ToQColor(c); }

void ImageDrawingWindow::UsePen(int width) { state_->penWidth = width; }

void ImageDrawingWindow::PlotLine(int x1, int y1, int x2, int y2) {
  QPainter p(&state_->image);
  state_->Paint(p);
  // A zero-length line is drawn as a point, so it still covers one pixel.
  if (x1 == x2 && y1 == y2) {
    p.drawPoint(x1, y1);
  } else {
    p.drawLine(x1, y1, x2, y2);
  }
}

void ImageDrawingWindow::PlotRectangle(int x1, int y1, int x2, int y2) {
  QPainter p(&state_->image);
  state_->Paint(p);
  p.setBrush(Qt::NoBrush);
  // The corners may come in any order; normalized orders them, and shrinking by one pixel offsets
  // the aliased outline's extra row and column. Corners (10,10) and (5,5) give a rect 6 wide,
  // adjusted to 5, whose outline covers columns 5 to 10, both corners included.
  p.drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized().adjusted(0, 0, -1, -1));
}

void ImageDrawingWindow::PlotPixel(int x, int y, Colour c) {
  // Points outside the image are ignored.
  if (state_->image.valid(x, y)) state_->image.setPixel(x, y, ToQColor(c).rgb());
}

// With radius 5 around x = 20 the outline runs from column 15 to column 25.
void ImageDrawingWindow::PlotCircle(int x, int y, int radius) {
  QPainter p(&state_->image);
  state_->Paint(p);
  p.setBrush(Qt::NoBrush);
  // An aliased outline of a w x h rectangle covers w + 1 by h + 1 pixels.
  p.drawEllipse(QRect(x - radius, y - radius, 2 * radius, 2 * radius));
}

void ImageDrawingWindow::UseFill(Colour c) { state_->fill = ToQColor(c); }

void ImageDrawingWindow::PlotDisc(int x, int y, int rx, int ry) {
  QPainter p(&state_->image);
  state_->Paint(p);
  // The disc is filled with the UseFill colour and outlined with the current pen; rx and ry are
  // the half axes.
  p.setBrush(QBrush(state_->fill, Qt::SolidPattern));
  p.drawEllipse(QRect(x - rx, y - ry, 2 * rx, 2 * ry));
}

void ImageDrawingWindow::UseFont(int size) { state_->fontSize = size; }

void ImageDrawingWindow::UseTextAnchor(TextAnchor anchor) { state_->anchor = anchor; }

void ImageDrawingWindow::PlotText(int x, int y, const std::string& text) {
  QPainter p(&state_->image);
  const QFont font = state_->Font();
  p.setFont(font);
  p.setPen(state_->colour);
  p.setBackgroundMode(Qt::TransparentMode);
  // Decoded as local 8-bit, the same as in TextWidth, so measured and drawn widths agree.
  const QString s = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetrics metrics(font);
  int left = x;
  // Only kCentre moves the text; every other anchor puts its left edge on x.
  if (state_->anchor == TextAnchor::kCentre) left = x - metrics.horizontalAdvance(s) / 2;
  // The bottom edge of the text (below the descenders) on y.
  p.drawText(left, y - metrics.descent(), s);
}

int ImageDrawingWindow::TextWidth(const std::string& text, int fontSize) {
  const QString s = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  // Measures with the font of the given size, not the current one, so no open window or UseFont
  // call is needed.
  return QFontMetrics(State::FontOfSize(fontSize)).horizontalAdvance(s);
}

void ImageDrawingWindow::WaitForKey() {}

// Closing keeps the picture, so it can still be read or saved.
void ImageDrawingWindow::CloseDrawingWindow() { state_->open = false; }

bool ImageDrawingWindow::IsOpen() const { return state_->open; }

const QImage& ImageDrawingWindow::Image() const { return state_->image; }

bool ImageDrawingWindow::SavePng(const std::string& fileName) const {
  // Returns QImage::save's result; the name is taken as local 8-bit.
  return state_->image.save(QString::fromLocal8Bit(fileName.data(), static_cast<qsizetype>(fileName.size())), "PNG");
}

}  // namespace geo
