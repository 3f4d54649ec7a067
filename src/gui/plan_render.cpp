/*
 * Paints plan pages, made of primitives in millimetres, with QPainter into a PDF, an SVG or an
 * image. The devices work at 100 units per millimetre, so Device and the size conversions multiply
 * by kPerMm, and PlanImage scales the painter back to its own resolution. Render paints into an
 * in-memory buffer and returns its bytes.
 */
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
// 2540 dots per inch over 25.4 mm per inch gives 100 units per mm, so 210 mm is 21000 units.
constexpr double kPerMm = 100;

QPointF Device(PagePoint p) { return {p.x * kPerMm, p.y * kPerMm}; }

QColor ToQColor(Colour c) { return QColor(c.r, c.g, c.b); }

void Outline(QPainter& painter, const Primitive& p) {
  // A stroke width of zero or less draws no outline.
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
  // The monospace hint is used when the named font is not available.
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
        // A circle's centre is its first point, so points must not be empty.
        painter.drawEllipse(Device(p.points[0]), p.radius * kPerMm, p.radius * kPerMm);
        break;
      case Primitive::Shape::kText: {
        // The size is rounded to whole units, so 2.5 mm becomes 250.
        font.setPixelSize(static_cast<int>(p.textSize * kPerMm + 0.5));
        painter.save();
        painter.setFont(font);
        painter.setPen(ToQColor(p.stroke));
        painter.translate(Device(p.points[0]));
        // Qt turns positive degrees clockwise on a page whose y grows downward, so the negation
        // makes a positive angle turn the text counterclockwise.
        painter.rotate(-p.angle);
        painter.drawText(QPointF(0, 0), QString::fromUtf8(p.text.data(), static_cast<qsizetype>(p.text.size())));
        painter.restore();
        break;
      }
    }
  }
}

}  // namespace

std::string QtPlanRenderer::Render(const std::vector<Plan>& pages, PlanFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // With no pages the buffer stays unused and the result is empty.
  if (pages.empty()) return std::string();
  const Plan& first = pages.front();
  const QString title = QStringLiteral("Planul retelei, scara 1:%1").arg(first.scale);
  if (format == PlanFormat::kSvg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(kDpi);
    // The size is rounded to whole units, while the viewBox keeps the exact millimetre extent.
    svg.setSize(QSize(static_cast<int>(first.width * kPerMm + 0.5), static_cast<int>(first.height * kPerMm + 0.5)));
    svg.setViewBox(QRectF(0, 0, first.width * kPerMm, first.height * kPerMm));
    svg.setTitle(title);
    QPainter painter(&svg);
    Paint(painter, first);
  } else {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kDpi);
    // The first page's size must be set before the painter begins.
    pdf.setPageSize(QPageSize(QSizeF(first.width, first.height), QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("VELMORA"));
    QPainter painter(&pdf);
    for (size_t k = 0; k < pages.size(); ++k) {
      if (k > 0) {
        // Each page at its own size, before it begins.
        pdf.setPageSize(QPageSize(QSizeF(pages[k].width, pages[k].height), QPageSize::Millimeter));
        pdf.newPage();
      }
      Paint(painter, pages[k]);
    }
  }
  // Each painter is scoped inside its branch, so it has finished the document before the bytes are
  // copied.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QImage PlanImage(const Plan& page, double dotsPerMm) {
  // At 80 dpi, dotsPerMm is about 3.15, so a 210 mm page is 661 pixels wide.
  QImage image(static_cast<int>(page.width * dotsPerMm + 0.5), static_cast<int>(page.height * dotsPerMm + 0.5),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The scale maps the 100-units-per-mm drawing onto dotsPerMm.
  painter.scale(dotsPerMm / kPerMm, dotsPerMm / kPerMm);
  Paint(painter, page);
  return image;
}

}  // namespace geo
