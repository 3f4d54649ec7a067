#include "gui/plan_render.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPolygonF>
#include <QSvgGenerator>

namespace geo {

namespace {

// 100 device units to the millimetre: every page size in mm is a whole
// number of units, so the SVG's size in mm is exact.
constexpr int kDpi = 2540;
constexpr double kPerMm = 100;

QPointF Device(PagePoint p) { return {p.x * kPerMm, p.y * kPerMm}; }

QColor ToQColor(Colour c) { return QColor(c.r, c.g, c.b); }

void Outline(QPainter& painter, const Primitive& p) {
  if (p.strokeWidth > 0) {
    painter.setPen(QPen(ToQColor(p.stroke), p.strokeWidth * kPerMm, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(p.filled ? QBrush(ToQColor(p.fill)) : QBrush(Qt::NoBrush));
}

void Paint(QPainter& painter, const Plan& plan) {
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font(QString::fromLatin1(kPlanFont));
  font.setStyleHint(QFont::Monospace);
  for (const Primitive& p : plan.primitives) {
    switch (p.shape) {
      case Primitive::Shape::kPolyline:
      case Primitive::Shape::kPolygon: {
        QPolygonF polygon;
        for (const PagePoint& v : p.points) polygon << Device(v);
        Outline(painter, p);
        if (p.shape == Primitive::Shape::kPolygon) {
          painter.drawPolygon(polygon);
        } else {
          painter.drawPolyline(polygon);
        }
        break;
      }
      case Primitive::Shape::kCircle:
        Outline(painter, p);
        painter.drawEllipse(Device(p.points[0]), p.radius * kPerMm, p.radius * kPerMm);
        break;
      case Primitive::Shape::kText: {
        font.setPixelSize(static_cast<int>(p.textSize * kPerMm + 0.5));
        painter.save();
        painter.setFont(font);
        painter.setPen(ToQColor(p.stroke));
        painter.translate(Device(p.points[0]));
        painter.rotate(-p.angle);
        painter.drawText(QPointF(0, 0), QString::fromUtf8(p.text.data(), static_cast<qsizetype>(p.text.size())));
        painter.restore();
        break;
      }
    }
  }
}

}  // namespace

std::string QtPlanRenderer::Render(const Plan& plan, PlanFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QString title = QStringLiteral("Planul retelei, scara 1:%1").arg(plan.scale);
  if (format == PlanFormat::kSvg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(kDpi);
    svg.setSize(QSize(static_cast<int>(plan.width * kPerMm + 0.5), static_cast<int>(plan.height * kPerMm + 0.5)));
    svg.setViewBox(QRectF(0, 0, plan.width * kPerMm, plan.height * kPerMm));
    svg.setTitle(title);
    QPainter painter(&svg);
    Paint(painter, plan);
  } else {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kDpi);
    pdf.setPageSize(QPageSize(QSizeF(plan.width, plan.height), QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("VELMORA"));
    QPainter painter(&pdf);
    Paint(painter, plan);
  }
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace geo
