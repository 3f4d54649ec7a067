/*
 * Draws the network plan in its own window and lets the user zoom, pan, pick points and save the
 * picture. Plan coordinates have x north and y east: ToScreen puts the point (centreX_, centreY_)
 * in the middle of the plan area, y to the right and x upward, at scale_ pixels per metre, and
 * Fit, ZoomAt and dragging change only these three values. Paint serves both the window and
 * Picture, and it also rebuilds labelled_. The label at the bottom shows either the hint or the
 * selected point's details, and AreaSize leaves its height out of the plan area.
 */
#include "gui/network_view.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "gui/message_boxes.h"
#include "gui/translations.h"
#include "textfile/format.h"

namespace geo {

namespace {

constexpr int kMargin = 30;          // pixels around the network when fitted
constexpr double kMinScale = 1e-6;   // pixels per metre
constexpr double kMaxScale = 1e4;
constexpr double kPickRadius = 8;    // pixels
constexpr double kClickSlack = 4;    // a press moved less than this is a click
// Ordinary sightings are blue, flagged ones red, and the ring around the selected point orange.
const QColor kSighting(0, 70, 160);
const QColor kFlagged(230, 40, 0);
const QColor kSelected(255, 140, 0);

const QString kHint = QStringLiteral("Rotita: zoom; trageti: deplasare; F: toata reteaua; clic pe un punct: detalii");

// How the point was found, in the words of the report.
QString KindText(PointKind kind) {
  switch (kind) {
    case PointKind::kControl:
      return QStringLiteral("reper (coordonate date)");
    case PointKind::kResection:
      return QStringLiteral("determinat prin retrointersectie");
    case PointKind::kIntersection:
      return QStringLiteral("determinat prin intersectie");
    case PointKind::kStation:
      return QStringLiteral("statie, determinata din masuratori");
    case PointKind::kPolar:
      return QStringLiteral("determinat polar");
    case PointKind::kSideShot:
      return QStringLiteral("punct radiat");
  }
  return QString();
}

QString Fixed(double value, int decimals) { return QString::fromStdString(FormatFixed(value, 0, decimals)); }

// The symbol of the exported plan, in pixels: control point triangle,
// resection square, intersection diamond, station circle, polar points and
// side shots discs of two sizes.
void DrawSymbol(QPainter& p, PointKind kind, QPointF c) {
  p.setPen(QPen(Qt::black, 1.2));
  p.setBrush(Qt::white);
  switch (kind) {
    case PointKind::kControl: {
      // An equilateral triangle with its corners 7 pixels from the centre: the apex 7 above, the
      // base 3.5 below and half = 7·√3/2 ≈ 6.06 to either side.
      const double r = 7, half = r * std::sqrt(3.0) / 2;
      p.drawPolygon(QPolygonF({c + QPointF(0, -r), c + QPointF(-half, r / 2), c + QPointF(half, r / 2)}));
      break;
    }
    case PointKind::kResection:
      p.drawRect(QRectF(c - QPointF(5, 5), QSizeF(10, 10)));
      break;
    case PointKind::kIntersection:
      p.drawPolygon(QPolygonF({c + QPointF(0, -7), c + QPointF(7, 0), c + QPointF(0, 7), c + QPointF(-7, 0)}));
      break;
    case PointKind::kStation:
      p.drawEllipse(c, 5.0, 5.0);
      break;
    case PointKind::kPolar:
    case PointKind::kSideShot: {
      const double r = kind == PointKind::kPolar ? 3 : 2;
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawEllipse(c, r, r);
      // The discs already mark the position, so they return before the centre dot below.
      return;
    }
  }
  // The outlined symbols get a 1.2-pixel black dot at the point's exact position.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(c, 1.2, 1.2);
}

// The labels placed so far, in cells of a grid, so that a new one is
// tested only against its neighbours.
class PlacedLabels {
 public:
  // A rectangle that spans several cells is stored in each of them, so it may be compared more
  // than once, and that does not change the answer.
  bool Free(const QRectF& r) const {
    bool free = true;
    ForCells(r, [&](int64_t key) {
      const auto it = cells_.find(key);
      if (it == cells_.end()) return;
      for (const QRectF& o : it->second) free = free && !o.intersects(r);
    });
    return free;
  }
  // Storing r in every cell it covers lets any later rectangle that overlaps any part of it find
  // it through a shared cell.
  void Add(const QRectF& r) {
    ForCells(r, [&](int64_t key) { cells_[key].push_back(r); });
  }

 private:
  static constexpr double kCell = 64;
  template <class F>
  static void ForCells(const QRectF& r, F f) {
    // floor, not truncation, so that negative coordinates go to their own cells: a left edge at
    // -10 falls in cell -1, where truncation would put it in cell 0.
    const auto cx0 = static_cast<int64_t>(std::floor(r.left() / kCell));
    const auto cx1 = static_cast<int64_t>(std::floor(r.right() / kCell));
    const auto cy0 = static_cast<int64_t>(std::floor(r.top() / kCell));
    const auto cy1 = static_cast<int64_t>(std::floor(r.bottom() / kCell));
    for (int64_t cx = cx0; cx <= cx1; ++cx) {
      // Two different cells that happen to share a key only cost extra comparisons, since Free
      // still tests the rectangles themselves.
      for (int64_t cy = cy0; cy <= cy1; ++cy) f(cx * 1000003 + cy);
    }
  }
  std::unordered_map<int64_t, std::vector<QRectF>> cells_;
};

// A round length for the scale bar: about a hundred pixels.
double ScaleBarLength(double scale) {
  // Example: at 0.37 px/m the target is 270.3 m and the step 100 m; 500 m is too long, so 200 m is
  // chosen and drawn 74 pixels long. Because step never exceeds target, the bar always ends up
  // between 40 and 100 pixels.
  const double target = 100 / scale;
  const double step = std::pow(10.0, std::floor(std::log10(target)));
  for (double f : {5.0, 2.0, 1.0}) {
    if (f * step <= target) return f * step;
  }
  return step;
}

}  // namespace

// Qt::Window makes this a separate top-level window that still belongs to the owner. Opaque
// painting holds because Paint fills the plan area and the label fills its own background. Strong
// focus lets the keys reach keyPressEvent.
NetworkView::NetworkView(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("DrawingWindow"));
  setWindowTitle(QStringLiteral("RAPORTARE PUNCTE"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setMinimumSize(240, 180);
  resize(800, 600);
  info_ = new QLabel(kHint, this);
  info_->setObjectName(QStringLiteral("PointInfo"));
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  info_->setMargin(4);
  info_->setAutoFillBackground(true);
}

// The plan area is at least one pixel high, even when the label is taller than the window.
QSize NetworkView::AreaSize() const { return QSize(width(), std::max(1, height() - info_->sizeHint().height())); }

void NetworkView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int infoHeight = info_->sizeHint().height();
  // The label spans the bottom at the same sizeHint height that AreaSize subtracts, so the label
  // and the plan area meet without overlapping.
  info_->setGeometry(0, height() - infoHeight, width(), infoHeight);
}

void NetworkView::SetData(ExportData data) {
  // Computed before data_ is replaced, because it compares against the old field book and the old
  // point list.
  const bool refit = !shown_ || data.fieldBook != data_.fieldBook || data_.points.empty();
  // The selection is kept only when its index is valid in both lists and names the same point in
  // each. For example, "BIS" at index 5 with new data of 4 points becomes -1, since SelectPoint
  // indexes data_.points.
  const bool sameSelection = selected_ >= 0 && static_cast<size_t>(selected_) < data.points.size() &&
                             static_cast<size_t>(selected_) < data_.points.size() &&
                             data.points[static_cast<size_t>(selected_)].name ==
                                 data_.points[static_cast<size_t>(selected_)].name;
  data_ = std::move(data);
  setWindowTitle(QStringLiteral("RAPORTARE PUNCTE \u2014 ") + QString::fromStdString(data_.fieldBook));
  shown_ = true;
  // Called after the move, so the label text describes the new data's point.
  SelectPoint(sameSelection ? selected_ : -1);
  if (refit) Fit();
  update();
}

void NetworkView::Fit() {
  const QSize area = AreaSize();
  if (data_.points.empty()) {
    scale_ = 1;
    centreX_ = centreY_ = 0;
    update();
    return;
  }
  double minX = data_.points.front().x, maxX = minX, minY = data_.points.front().y, maxY = minY;
  for (const ExportPoint& p : data_.points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  centreX_ = (minX + maxX) / 2;
  centreY_ = (minY + maxY) / 2;
  // w and h are the plan area less the margins, at least 1 pixel each.
  const double w = std::max(1, area.width() - 2 * kMargin), h = std::max(1, area.height() - 2 * kMargin);
  const double dx = maxX - minX, dy = maxY - minY;
  // All points coincide, so there is no span to fit and the scale is simply 1.
  if (dx <= 0 && dy <= 0) {
    scale_ = 1;
  } else {
    // x runs up the screen and y across it, so the width w divides the y span and the height h
    // divides the x span. A zero span gives kMaxScale, which lets the other direction decide.
    // Example: w 740, h 500, dy 370 m, dx 100 m gives min(2, 5) = 2 px/m.
    scale_ = std::min(dy > 0 ? w / dy : kMaxScale, dx > 0 ? h / dx : kMaxScale);
    scale_ = std::clamp(scale_, kMinScale, kMaxScale);
  }
  update();
}

QPointF NetworkView::ToScreen(double x, double y) const {
  const QSize area = AreaSize();
  // Screen y grows downward, so north (x) is subtracted.
  return {area.width() / 2.0 + (y - centreY_) * scale_, area.height() / 2.0 - (x - centreX_) * scale_};
}

void NetworkView::ZoomAt(QPointF at, double factor) {
  const QSize area = AreaSize();
  // Inverts ToScreen to find the plan point under the pixel. Once the clamped scale is set, the
  // centre is moved so that the same point stays under the pixel. At a clamp limit the real zoom
  // is smaller than factor.
  const double y = centreY_ + (at.x() - area.width() / 2.0) / scale_;
  const double x = centreX_ - (at.y() - area.height() / 2.0) / scale_;
  scale_ = std::clamp(scale_ * factor, kMinScale, kMaxScale);
  centreY_ = y - (at.x() - area.width() / 2.0) / scale_;
  centreX_ = x + (at.y() - area.height() / 2.0) / scale_;
  update();
}

int32_t NetworkView::PointAt(QPointF pixel) const {
  int32_t best = -1;
  double bestDistance = kPickRadius;
  for (size_t i = 0; i < data_.points.size(); ++i) {
    const QPointF s = ToScreen(data_.points[i].x, data_.points[i].y);
    const double d = std::hypot(s.x() - pixel.x(), s.y() - pixel.y());
    // With <=, the later point in the list wins when two are equally close; nothing beyond
    // kPickRadius counts.
    if (d <= bestDistance) {
      bestDistance = d;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

QString NetworkView::PointInfo(const ExportPoint& p) {
  QString text = QString::fromStdString(p.name) + QStringLiteral(" (") + KindText(p.kind) + QStringLiteral("): x=") +
                 Fixed(p.x, 3) + QStringLiteral(" y=") + Fixed(p.y, 3);
  // NO_VALUE marks a point without a height.
  text += p.z != NO_VALUE ? QStringLiteral(" z=") + Fixed(p.z, 3) : QStringLiteral(" fara cota");
  if (p.precision.present) {
    text += QStringLiteral("; sx=") + Fixed(p.precision.sx, 4) + QStringLiteral(" sy=") + Fixed(p.precision.sy, 4) +
            QStringLiteral(" m, elipsa ") + Fixed(p.precision.major, 4) + QStringLiteral(" / ") +
            Fixed(p.precision.minor, 4) + QStringLiteral(" m");
  } else {
    text += QStringLiteral("; fara precizie (neajustat in plan)");
  }
  return text;
}

void NetworkView::SelectPoint(int32_t point) {
  selected_ = point;
  // point must be -1 or a valid index into data_.points.
  info_->setText(point >= 0 ? PointInfo(data_.points[static_cast<size_t>(point)]) : kHint);
  update();
}

QString NetworkView::InfoText() const { return info_->text(); }

QImage NetworkView::Picture() {
  // The same Paint as the window, into an image the size of the plan area, so the saved picture
  // matches the screen without the label.
  QImage image(AreaSize(), QImage::Format_RGB32);
  QPainter painter(&image);
  Paint(painter, image.size());
  return image;
}

void NetworkView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, AreaSize());
}

void NetworkView::Paint(QPainter& p, QSize size) {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  // The clip keeps painting off the label's strip when drawing on the widget.
  p.setClipRect(QRect(QPoint(0, 0), size));
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area(QPointF(0, 0), QSizeF(size));

  for (const ExportSighting& s : data_.sightings) {
    // s.from and s.to must be valid indices into data_.points.
    const ExportPoint& a = data_.points[static_cast<size_t>(s.from)];
    const ExportPoint& b = data_.points[static_cast<size_t>(s.to)];
    // Sightings measured both ways are drawn 2 pixels wide, one-way ones 0.8.
    QPen pen(s.flagged ? kFlagged : kSighting, s.bothWays ? 2.0 : 0.8);
    p.setPen(pen);
    p.drawLine(ToScreen(a.x, a.y), ToScreen(b.x, b.y));
  }

  // The names of the more important points first: control points, then
  // resected, intersected, stations, polar points, side shots.
  std::vector<int32_t> order;
  order.reserve(data_.points.size());
  for (size_t i = 0; i < data_.points.size(); ++i) {
    const ExportPoint& pt = data_.points[i];
    // Only points within 10 pixels of the area get symbols and names, so the cost of a paint
    // follows what is in view.
    if (area.adjusted(-10, -10, 10, 10).contains(ToScreen(pt.x, pt.y))) order.push_back(static_cast<int32_t>(i));
  }
  // The sort is stable, so points of one kind keep their list order and the label placement
  // repeats from paint to paint.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return data_.points[static_cast<size_t>(a)].kind < data_.points[static_cast<size_t>(b)].kind;
  });
  // Drawn in reverse, so the more important kinds are painted last and end up on top.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const ExportPoint& pt = data_.points[static_cast<size_t>(*it)];
    DrawSymbol(p, pt.kind, ToScreen(pt.x, pt.y));
  }
  if (selected_ >= 0) {
    const ExportPoint& pt = data_.points[static_cast<size_t>(selected_)];
    p.setPen(QPen(kSelected, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ToScreen(pt.x, pt.y), 10.0, 10.0);
  }

  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  const QFontMetricsF metrics(font);
  // Both the grid and labelled_ start empty on every paint, so LabelledPoints describes the last
  // paint, whether of the window or of Picture.
  PlacedLabels placed;
  labelled_.clear();
  p.setPen(Qt::black);
  for (int32_t i : order) {
    const ExportPoint& pt = data_.points[static_cast<size_t>(i)];
    const QPointF c = ToScreen(pt.x, pt.y);
    const QString name = QString::fromStdString(pt.name);
    const QSizeF box(metrics.horizontalAdvance(name), metrics.height());
    // Beside the symbol: above right, above left, below right, below left.
    const QPointF corners[] = {c + QPointF(7, -7 - box.height()), c + QPointF(-7 - box.width(), -7 - box.height()),
                               c + QPointF(7, 7), c + QPointF(-7 - box.width(), 7)};
    // The first corner that lies wholly inside the area and overlaps no earlier name wins; with
    // none, the name is left out. Zooming in spreads the points apart, so more of the names fit.
    for (const QPointF& corner : corners) {
      const QRectF r(corner, box);
      if (!area.contains(r) || !placed.Free(r)) continue;
      placed.Add(r);
      labelled_.push_back(i);
      p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, name);
      break;
    }
  }

  // North arrow and scale bar.
  p.setPen(QPen(Qt::black, 1.5));
  // The arrow points up, the direction of x, 24 pixels in from the right edge.
  const QPointF north(size.width() - 24.0, 16.0);
  p.drawLine(north + QPointF(0, 34), north);
  p.drawLine(north, north + QPointF(-5, 10));
  p.drawLine(north, north + QPointF(5, 10));
  p.drawText(QRectF(north + QPointF(-8, 36), QSizeF(16, metrics.height())), Qt::AlignCenter, QStringLiteral("N"));
  const double length = ScaleBarLength(scale_);
  const QPointF bar(12.0, size.height() - 14.0);
  // The bar is length·scale_ pixels long, 12 pixels from the left and 14 from the bottom.
  p.drawLine(bar, bar + QPointF(length * scale_, 0));
  p.drawLine(bar + QPointF(0, -4), bar + QPointF(0, 4));
  p.drawLine(bar + QPointF(length * scale_, -4), bar + QPointF(length * scale_, 4));
  // Lengths below a metre get three decimals.
  p.drawText(bar + QPointF(0, -6), QString::fromStdString(FormatFixed(length, 0, length < 1 ? 3 : 0)) +
                                        QStringLiteral(" m"));
}

void NetworkView::wheelEvent(QWheelEvent* event) {
  // A wheel notch is 120 units, so each notch zooms by 1.25 and each notch back by 0.8.
  // Horizontal-only scrolling gives 0 steps and is ignored, and partial steps give fractional
  // powers.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) ZoomAt(event->position(), std::pow(1.25, steps));
  event->accept();
}

void NetworkView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  // pressAt_ keeps the press point for the click test, while dragFrom_ follows the pointer.
  pressAt_ = dragFrom_ = event->position();
}

// Mouse tracking is off, so moves arrive only with a button held, and pressed_ limits them to the
// left one. The centre moves against the drag so that the plan follows the pointer.
void NetworkView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const QPointF d = event->position() - dragFrom_;
  dragFrom_ = event->position();
  centreY_ -= d.x() / scale_;
  centreX_ += d.y() / scale_;
  update();
}

void NetworkView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  const QPointF moved = event->position() - pressAt_;
  // A press moved less than 4 pixels is a click. It selects the nearest point, or clears the
  // selection when none is near.
  if (std::hypot(moved.x(), moved.y()) < kClickSlack) SelectPoint(PointAt(event->position()));
}

void NetworkView::keyPressEvent(QKeyEvent* event) {
  // The keys zoom about the middle of the plan area, and 0.8 undoes 1.25.
  const QPointF centre(AreaSize().width() / 2.0, AreaSize().height() / 2.0);
  switch (event->key()) {
    case Qt::Key_F:
    case Qt::Key_Home:
      Fit();
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      ZoomAt(centre, 1.25);
      break;
    case Qt::Key_Minus:
      ZoomAt(centre, 0.8);
      break;
    case Qt::Key_Escape:
      close();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void NetworkView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  connect(menu.addAction(QStringLiteral("Toata reteaua")), &QAction::triggered, this, [this] { Fit(); });
  connect(menu.addAction(QStringLiteral("Salveaza imaginea...")), &QAction::triggered, this,
          [this] { SavePictureAs(); });
  if (onExportPlan) {
    QAction* plan = menu.addAction(QStringLiteral("Exporta plan..."));
    plan->setEnabled(exportEnabled_);
    // The export runs with this window as its parent; the action is greyed out while
    // exportEnabled_ is false.
    connect(plan, &QAction::triggered, this, [this] { onExportPlan(this); });
  }
  menu.exec(event->globalPos());
}

void NetworkView::SavePictureAs() {
  // The dialog opens in the folder of the proposed file.
  QFileDialog dialog(this, QStringLiteral("Salveaza imaginea"), QFileInfo(pictureName_).absolutePath(),
                     QStringLiteral("Imagine PNG (*.png)"));
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  RomanianLabels(&dialog);
  if (!pictureName_.isEmpty()) dialog.selectFile(pictureName_);
  // When the dialog is cancelled, or no file is chosen, nothing is saved and no box is shown.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString name = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
  // The default suffix has already added ".png" to a name typed without it.
  const bool saved = Picture().save(name, "PNG");
  // One box reports either outcome and names the full path.
  QMessageBox box(saved ? QMessageBox::Information : QMessageBox::Warning, QtMessageBoxes::Title(),
                  (saved ? QStringLiteral("Imaginea a fost salvata in\n")
                         : QStringLiteral("Imaginea nu a putut fi salvata in\n")) +
                      name + (saved ? QString() : QStringLiteral("\nAlegeti alt dosar sau alt nume.")),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("SavedBox"));
  box.exec();
}

}  // namespace geo
