#include "gui/plan_render.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>
#include <cmath>
#include <string>
#include <vector>

#include "export/plan.h"
#include "export/statistics_page.h"

namespace geo {
namespace {

ExportData Results() {
  ExportData data;
  data.fieldBook = "retea.RAW";
  const struct {
    const char* name;
    double x, y;
    PointKind kind;
  } points[] = {{"T1207", 345210.512, 512380.274, PointKind::kControl},
                {"S1", 345402.319, 512652.907, PointKind::kStation},
                {"BIS", 345731.409, 512688.117, PointKind::kIntersection},
                {"201", 345268.331, 512455.871, PointKind::kSideShot}};
  for (const auto& p : points) {
    ExportPoint e;
    e.name = p.name;
    e.x = p.x;
    e.y = p.y;
    e.kind = p.kind;
    data.points.push_back(e);
  }
  data.sightings = {{0, 1, true, false}, {1, 2, false, true}};
  return data;
}

// The numbers of an SVG attribute's value: name="1,2 3".
std::vector<double> Numbers(const std::string& svg, size_t from, const std::string& name) {
  const size_t at = svg.find(name + "=\"", from);
  std::vector<double> out;
  if (at == std::string::npos) return out;
  std::string value = svg.substr(at + name.size() + 2, svg.find('"', at + name.size() + 2) - at - name.size() - 2);
  for (char& c : value) {
    if (c == ',' || c == '(' || c == ')' || (c >= 'a' && c <= 'z')) c = ' ';
  }
  size_t pos = 0;
  while (pos < value.size()) {
    size_t used = 0;
    try {
      out.push_back(std::stod(value.substr(pos), &used));
    } catch (const std::exception&) {
      break;
    }
    pos += used;
  }
  return out;
}

TEST(PlanRender, SvgAtOneHundredUnitsToTheMillimetre) {
  PlanOptions options;
  options.page.paper = PaperSize::kA4;
  options.page.orientation = Orientation::kLandscape;
  options.date = "2025-03-14";
  const Plan plan = BuildPlan(Results(), options);
  QtPlanRenderer renderer;
  const std::string svg = renderer.Render({plan}, PlanFormat::kSvg);
  ASSERT_EQ(svg.substr(0, 5), "<?xml");
  EXPECT_NE(svg.find("<svg width=\"297mm\" height=\"210mm\""), std::string::npos);
  EXPECT_EQ(Numbers(svg, 0, "viewBox"), (std::vector<double>{0, 0, 29700, 21000}));

  // Every circle where the plan has it, round on the page.
  std::vector<const Primitive*> circles;
  for (const Primitive& p : plan.primitives) {
    if (p.shape == Primitive::Shape::kCircle) circles.push_back(&p);
  }
  size_t at = 0;
  for (const Primitive* c : circles) {
    at = svg.find("<circle ", at);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(Numbers(svg, at, "cx").at(0), 100 * c->points[0].x, 0.05);
    EXPECT_NEAR(Numbers(svg, at, "cy").at(0), 100 * c->points[0].y, 0.05);
    EXPECT_NEAR(Numbers(svg, at, " r").at(0), 100 * c->radius, 0.05);
    ++at;
  }
  EXPECT_EQ(svg.find("<circle ", at), std::string::npos);

  // The names from their baselines' left ends, in the plan's font.
  for (const Primitive& p : plan.primitives) {
    if (p.part != PlanPart::kName) continue;
    const size_t text = svg.find(">" + p.text + "</text>");
    ASSERT_NE(text, std::string::npos) << p.text;
    const size_t group = svg.rfind("<g ", text);
    const std::vector<double> m = Numbers(svg, group, "transform");
    ASSERT_EQ(m.size(), 6u) << p.text;
    EXPECT_NEAR(m[4], 100 * p.points[0].x, 0.05) << p.text;
    EXPECT_NEAR(m[5], 100 * p.points[0].y, 0.05) << p.text;
    EXPECT_NE(svg.substr(group, text - group).find("font-family=\"Liberation Mono\" font-size=\"220\""),
              std::string::npos)
        << p.text;
  }
}

TEST(PlanRender, PdfOnThePlansPageWithItsFontEmbedded) {
  PlanOptions options;
  options.page.orientation = Orientation::kLandscape;
  const Plan plan = BuildPlan(Results(), options);
  ASSERT_EQ(plan.pageName, "A3 orizontal");
  QtPlanRenderer renderer;
  const std::string pdf = renderer.Render({plan}, PlanFormat::kPdf);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // 420 x 297 mm in points, which the writer rounds to whole ones.
  EXPECT_NE(pdf.find("/MediaBox [0 0 1191"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /LiberationMono"), std::string::npos);

  // Several pages, each of its own size: the plan on A3, then a page on A4.
  const std::string both = renderer.Render({plan, BuildStatisticsPage(Results(), options)}, PlanFormat::kPdf);
  const size_t a3 = both.find("/MediaBox [0 0 1191");
  ASSERT_NE(a3, std::string::npos);
  EXPECT_NE(both.find("/MediaBox [0 0 595", a3), std::string::npos);
}

// The layout reckons with a monospaced font of 1229/2048 em advance whose capitals
// and digits stay within 0.8 em above the baseline and 0.25 em below; the
// font that paints the plan must keep to that, or names would overlap.
TEST(PlanRender, TheFontKeepsToTheLayoutsMetrics) {
  QFont font(QString::fromLatin1(kPlanFont));
  font.setPixelSize(1000);
  EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(kPlanFont));
  const QFontMetricsF metrics(font);
  for (const char* text : {"T1207", "BIS", "100", "Punct de control (reper)", "Sgjpqy|"}) {
    const QString s = QString::fromLatin1(text);
    EXPECT_NEAR(metrics.horizontalAdvance(s), TextWidth(text, 1000), 0.5) << text;
    const QRectF ink = metrics.tightBoundingRect(s);
    EXPECT_GE(ink.top(), -800) << text;
    EXPECT_LE(ink.bottom(), 250) << text;
  }
}

}  // namespace
}  // namespace geo
