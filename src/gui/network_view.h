#pragma once
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/export_data.h"

class QLabel;

namespace geo {

// The plan of the network on the screen, beside the main window: every point
// with its kind's symbol (as on the exported plan), every sighting (measured
// one way thinner, flagged red), the names that fit, more of them as one
// zooms in. The wheel zooms about the pointer, a drag moves the plan, "F"
// (and the right-click menu) fits the whole network; a click on a point
// tells its name, coordinates, precision and how it was found. It shows the
// data it was given last, so it never reads the computations' state.
class NetworkView : public QWidget {
  Q_OBJECT

 public:
  explicit NetworkView(QWidget* owner = nullptr);

  // New data; the view stays where it was unless nothing was shown before or
  // the field book changed (then it fits the network).
  void SetData(ExportData data);
  const ExportData& Data() const { return data_; }
  void Fit();
  // Zooms by factor about a point of the plan area (widget pixels).
  void ZoomAt(QPointF at, double factor);
  // The pixels of the plan area per metre.
  double Scale() const { return scale_; }
  // The plan area's pixel of a point (x north, y east).
  QPointF ToScreen(double x, double y) const;
  // The point nearest to the pixel within a few pixels; -1 when none.
  int32_t PointAt(QPointF pixel) const;
  // Shows what a point is below the plan (the text of PointInfo).
  void SelectPoint(int32_t point);
  QString InfoText() const;
  // The names drawn at the current zoom, in the order they were placed.
  const std::vector<int32_t>& LabelledPoints() const { return labelled_; }
  // The plan area as drawn now.
  QImage Picture();
  // The file that "Salveaza imaginea..." proposes.
  void SetPictureName(const QString& name) { pictureName_ = name; }
  // "Exporta plan..." of the right-click menu (left out when empty), and
  // whether it may run now (not while a computation runs).
  std::function<void(QWidget* parent)> onExportPlan;
  void SetExportEnabled(bool enabled) { exportEnabled_ = enabled; }

  // A point's name, kind, coordinates and precision, for the line below the
  // plan.
  static QString PointInfo(const ExportPoint& point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Paint(QPainter& painter, QSize size);
  void SavePictureAs();
  QSize AreaSize() const;

  ExportData data_;
  bool shown_ = false;
  double scale_ = 1;  // pixels per metre
  double centreX_ = 0;
  double centreY_ = 0;
  int32_t selected_ = -1;
  std::vector<int32_t> labelled_;
  QLabel* info_;
  QString pictureName_;
  bool exportEnabled_ = true;
  QPointF pressAt_;
  QPointF dragFrom_;
  bool pressed_ = false;
};

}  // namespace geo
