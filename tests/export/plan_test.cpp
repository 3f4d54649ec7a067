/*
 * Tests the plan drawing of a network: page choice parsing, the most detailed standard scale that
 * fits, the ellipse magnification factor, and the primitives BuildPlan produces, checked by
 * geometry. Ground coordinates are metres with x as northing and y as easting. On the page, k =
 * 1000 / scale gives millimetres per metre, with north up (page y decreasing) and east to the
 * right. The helpers from plan_checks select primitives by part, measure their extents and symbol
 * centres, and check that name labels keep apart.
 */
#include "export/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "example_network.h"
#include "plan_checks.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::ExampleNetwork;
using test::Point;
using test::Precision;
using namespace test::plan_checks;

// The tolerance is in page millimetres or ground metres, depending on the check.
constexpr double kEps = 1e-9;

// A parse failure is only recorded; the date is fixed so title-block text can be matched.
PlanOptions Page(const char* name) {
  PlanOptions o;
  EXPECT_TRUE(ParsePageChoice(name, o.page)) << name;
  o.date = "2025-03-14";
  return o;
}

TEST(Plan, PageChoices) {
  const struct {
    const char* text;
    bool ok;
    PaperSize paper;
    Orientation orientation;
  } cases[] = {{"A3", true, PaperSize::kA3, Orientation::kBest},   {"a4p", true, PaperSize::kA4, Orientation::kPortrait},
               {"A4L", true, PaperSize::kA4, Orientation::kLandscape}, {"A3P", true, PaperSize::kA3, Orientation::kPortrait},
               {"A5", false, {}, {}}, {"A4X", false, {}, {}}, {"A3LL", false, {}, {}}, {"", false, {}, {}}};
  for (const auto& c : cases) {
    PageChoice page;
    // Preset to A3 so the A4 cases show that parsing overwrites the paper.
    page.paper = PaperSize::kA3;
    ASSERT_EQ(ParsePageChoice(c.text, page), c.ok) << c.text;
    // The result after a refused choice is not checked.
    if (!c.ok) continue;
    EXPECT_EQ(page.paper, c.paper) << c.text;
    EXPECT_EQ(page.orientation, c.orientation) << c.text;
  }
}

TEST(Plan, MostDetailedStandardScaleThatFits) {
  const struct {
    double north, east, width, height;
    int64_t scale;
  } cases[] = {
      {0, 0, 100, 100, 500},            // a single spot
      {40, 50, 100, 100, 500},          // 1:500 is the most detailed
      {100, 230, 100, 100, 2500},       // between 1:2000 and 1:5000
      {100, 500, 100, 100, 5000},       // exactly 100 mm at 1:5000
      {100, 500.001, 100, 100, 10000},  // a millimetre more
      {2000, 10, 100, 200, 10000},      // the height decides
      {100, 2100, 100, 100, 25000},     // no 1:20000 in the series
      {100, 2600, 100, 100, 50000},
      {1200, 1260, 299, 248, 5000},
      {3.1e6, 10, 100, 100, 50000000},  // no limit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FittingScale(c.north, c.east, c.width, c.height), c.scale) << c.north << " " << c.east << " in "
                                                                          << c.width << " x " << c.height;
  }
}

// The factor magnifies the ellipse so that the full major axis, 2 * major * factor * 1000 / scale
// mm, falls between 4 and 10 mm. For 0.8 m at 1:5000 with factor 20, that gives 6.4 mm. A factor
// of 1 is exempt from the bounds, since 20 m already draws 40 mm at 1:1000.
TEST(Plan, EllipseFactorDrawsTheLargestFullAxisAtMostTenMillimetres) {
  const struct {
    double major;
    int64_t scale;
    int64_t factor;
  } cases[] = {{0.0025, 5000, 10000},  // 10 mm exactly
               {0.00251, 5000, 5000},  {0.003, 1000, 1000},  {0.0049, 500, 500}, {20, 1000, 1}, {0.8, 5000, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(EllipseFactor(c.major, c.scale), c.factor) << c.major << " 1:" << c.scale;
    const double axis = 2 * c.major * static_cast<double>(c.factor) * 1000.0 / static_cast<double>(c.scale);
    if (c.factor > 1) {
      EXPECT_GE(axis, 4.0);  // clearly visible
      EXPECT_LE(axis, 10.0 + kEps);
    }
  }
}

// The sides are 100 m because 60² + 80² = 100². Equal sides and equal diagonals on both pages show
// one scale on both axes and no skew.
TEST(Plan, OneScaleOnBothAxesNorthUp) {
  // A square of 100 m turned against the axes: B is 60 m north and 80 m
  // east of A.
  ExportData data;
  const double x0 = 345000, y0 = 513000;
  data.points = {Point("A", x0, y0, NO_VALUE, PointKind::kStation),
                 Point("B", x0 + 60, y0 + 80, NO_VALUE, PointKind::kStation),
                 Point("C", x0 - 20, y0 + 140, NO_VALUE, PointKind::kStation),
                 Point("D", x0 - 80, y0 + 60, NO_VALUE, PointKind::kStation)};
  for (const char* page : {"A4P", "A3L"}) {
    const Plan plan = BuildPlan(data, Page(page));
    const double k = 1000.0 / static_cast<double>(plan.scale);
    std::vector<PagePoint> c;
    for (int32_t i = 0; i < 4; ++i) c.push_back(SymbolCentre(plan, i));
    const auto length = [](PagePoint a, PagePoint b) { return std::hypot(b.x - a.x, b.y - a.y); };
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(length(c[i], c[(i + 1) % 4]), 100 * k, kEps) << page << " side " << i;
    EXPECT_NEAR(length(c[0], c[2]), 100 * std::sqrt(2.0) * k, kEps) << page;
    EXPECT_NEAR(length(c[1], c[3]), 100 * std::sqrt(2.0) * k, kEps) << page;
    // North is up the page, east to the right.
    EXPECT_NEAR(c[1].x - c[0].x, 80 * k, kEps) << page;
    // Page y grows downward, so 60 m north appears as -60k.
    EXPECT_NEAR(c[1].y - c[0].y, -60 * k, kEps) << page;
  }
}

TEST(Plan, TheExampleFitsEveryPageWithItsNamesApart) {
  const ExportData data = ExampleNetwork().Data();
  for (const char* page : {"A3", "A3L", "A3P", "A4", "A4L", "A4P"}) {
    const Plan plan = BuildPlan(data, Page(page));
    // A 20 mm margin on the left and 10 mm on the other sides. Every primitive must lie inside it,
    // with kEps of slack.
    const PageRect frame{20, 10, plan.width - 10, plan.height - 10};
    for (const Primitive& p : plan.primitives) {
      const PageRect e = Extent(p);
      EXPECT_TRUE((PageRect{frame.left - kEps, frame.top - kEps, frame.right + kEps, frame.bottom + kEps}.Contains(e)))
          << page << " " << p.text;
    }
    for (size_t i = 0; i < data.points.size(); ++i) {
      EXPECT_TRUE(plan.map.Contains(SymbolCentre(plan, static_cast<int32_t>(i)))) << page << " " << data.points[i].name;
    }
    SCOPED_TRACE(page);
    ExpectLabelsApart(plan, data);
    // Empty because every name fits on the map without being replaced by a number.
    EXPECT_TRUE(plan.numberedNames.empty());
  }
}

// At 1:500, k is 2 mm per metre, so 4 m steps are 8 mm and 3 m steps are 6 mm. The scale is
// asserted so that this spacing holds.
TEST(Plan, CrowdedNamesMoveApart) {
  // Stations 8 mm apart on the page in a row, intersected points 6 mm apart
  // in a column: a name east of each point would run into the next symbol.
  ExportData data;
  for (int i = 0; i < 8; ++i) {
    data.points.push_back(
        Point("ST" + std::to_string(100 + i), 345000, 513000 + 4.0 * i, NO_VALUE, PointKind::kStation));
    data.points.push_back(
        Point("N" + std::to_string(100 + i), 345006 + 3.0 * i, 513010, NO_VALUE, PointKind::kIntersection));
  }
  const Plan plan = BuildPlan(data, Page("A4P"));
  ASSERT_EQ(plan.scale, 500);
  ExpectLabelsApart(plan, data);
}

TEST(Plan, DefaultPageIsTheA3ThatAllowsTheMoreDetailedScale) {
  ExportData data;
  data.points = {Point("V", 345000, 513000, NO_VALUE, PointKind::kStation),
                 Point("E", 345000, 514200, NO_VALUE, PointKind::kStation)};
  PlanOptions options;
  // Default options. The two points are 1200 m apart east–west, which is 240 mm at 1:5000, and the
  // landscape A3 is chosen.
  Plan plan = BuildPlan(data, options);
  EXPECT_EQ(plan.pageName, "A3 orizontal");
  EXPECT_EQ(plan.width, 420);
  EXPECT_EQ(plan.height, 297);
  EXPECT_EQ(plan.scale, 5000);
  // Moving the spread to north–south makes the portrait A3 the one that keeps 1:5000.
  data.points[1] = Point("N", 346200, 513000, NO_VALUE, PointKind::kStation);
  plan = BuildPlan(data, options);
  EXPECT_EQ(plan.pageName, "A3 vertical");
  EXPECT_EQ(plan.width, 297);
  EXPECT_EQ(plan.scale, 5000);
  // On the landscape page the same network needs the next scale.
  options.page.orientation = Orientation::kLandscape;
  // Forced to landscape, the 240 mm north span no longer fits the map height at 1:5000.
  EXPECT_EQ(BuildPlan(data, options).scale, 10000);
}

TEST(Plan, EllipsesAreTheirValuesTimesTheStatedFactor) {
  const struct {
    double major, minor, bearing;
  } cases[] = {{0.004, 0.002, 0.0}, {0.006, 0.0015, 50.0}, {0.003, 0.001, 130.5}, {0.005, 0.0049, 399.0},
               {0.002, 0.002, NO_VALUE}};
  ExportData data;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ExportPoint p = Point("P" + std::to_string(i), 345000 + 50.0 * static_cast<double>(i),
                          513000 + 70.0 * static_cast<double>(i % 2), NO_VALUE, PointKind::kStation);
    // The points are 50 m apart east and alternate 70 m north, so no two ellipses crowd each
    // other. The largest major semi-axis, 0.006, decides the factor.
    p.precision = Precision(0.001, 0.001, cases[i].major, cases[i].minor, cases[i].bearing);
    data.points.push_back(p);
  }
  // data.plane.present marks a 2D adjustment. R has no precision, so only the five cases get an
  // ellipse.
  data.points.push_back(Point("R", 344900, 513000, 0, PointKind::kControl));  // not adjusted: no ellipse
  data.plane.present = true;
  const Plan plan = BuildPlan(data, Page("A4P"));
  ASSERT_GT(plan.ellipseFactor, 0);
  const double f = static_cast<double>(plan.ellipseFactor);
  const double k = 1000.0 / static_cast<double>(plan.scale);
  EXPECT_EQ(plan.ellipseFactor, EllipseFactor(0.006, plan.scale));
  EXPECT_TRUE(HasText(plan, "Elipse (1 sigma) x" + std::to_string(plan.ellipseFactor)));
  EXPECT_TRUE(HasText(plan, "Elipsa absoluta x" + std::to_string(plan.ellipseFactor)));

  const std::vector<const Primitive*> ellipses = PartOf(plan, PlanPart::kEllipse);
  ASSERT_EQ(ellipses.size(), std::size(cases));
  for (const Primitive* e : ellipses) {
    const auto& c = cases[static_cast<size_t>(e->item)];
    const PagePoint centre = SymbolCentre(plan, e->item);
    // Bearings are in grads, at π/200 radians per grad; a missing bearing is taken as 0, which
    // suits the circular last case.
    const double theta = c.bearing == NO_VALUE ? 0 : c.bearing * M_PI / 200;
    double largestU = 0, largestV = 0;
    for (const PagePoint& v : e->points) {
      // Back to metres on the ground, north and east, then along the axes.
      const double north = -(v.y - centre.y) / k / f;
      const double east = (v.x - centre.x) / k / f;
      // u runs along the major axis and w across it, so every vertex must satisfy u²/a² + w²/b² =
      // 1.
      const double u = north * std::cos(theta) + east * std::sin(theta);
      const double w = -north * std::sin(theta) + east * std::cos(theta);
      EXPECT_NEAR(u * u / (c.major * c.major) + w * w / (c.minor * c.minor), 1.0, 1e-9) << e->item;
      largestU = std::max(largestU, std::fabs(u));
      largestV = std::max(largestV, std::fabs(w));
    }
    // The extremes matching the semi-axes to 1e-12 means the vertices include the ends of both
    // axes.
    EXPECT_NEAR(largestU, c.major, 1e-12) << e->item;
    EXPECT_NEAR(largestV, c.minor, 1e-12) << e->item;
  }
}

TEST(Plan, SightingsOneWayThinnerFlaggedInTheWarningColour) {
  ExportData data;
  data.points = {Point("A", 345000, 513000, NO_VALUE, PointKind::kStation),
                 Point("B", 345100, 513000, NO_VALUE, PointKind::kStation),
                 Point("C", 345000, 513100, NO_VALUE, PointKind::kPolar)};
  // Judging by the checks below, the third field marks a reciprocal sighting and the fourth a
  // flagged one. The lines are compared in the order of data.sightings.
  data.sightings = {{0, 1, true, false}, {0, 2, false, false}, {1, 2, true, true}, {2, 0, false, true}};
  const Plan plan = BuildPlan(data, Page("A4P"));
  const std::vector<const Primitive*> lines = PartOf(plan, PlanPart::kSighting);
  ASSERT_EQ(lines.size(), 4u);
  const Primitive& both = *lines[0];
  const Primitive& oneWay = *lines[1];
  const Primitive& flagged = *lines[2];
  const Primitive& flaggedOneWay = *lines[3];
  EXPECT_LT(oneWay.strokeWidth, both.strokeWidth);
  EXPECT_EQ(oneWay.stroke, both.stroke);
  EXPECT_EQ(flagged.strokeWidth, both.strokeWidth);
  EXPECT_FALSE(flagged.stroke == both.stroke);
  EXPECT_EQ(flaggedOneWay.stroke, flagged.stroke);
  EXPECT_EQ(flaggedOneWay.strokeWidth, oneWay.strokeWidth);
  // From point to point.
  const PagePoint b = SymbolCentre(plan, 1), c = SymbolCentre(plan, 2);
  // The flagged line runs from B's symbol centre to C's.
  EXPECT_EQ(flagged.points[0].x, b.x);
  EXPECT_EQ(flagged.points[1].y, c.y);
  for (const char* label : {"Viza reciproca", "Viza intr-un singur sens", "Posibila eroare grosiera"}) {
    EXPECT_TRUE(HasText(plan, label)) << label;
  }
}

TEST(Plan, TitleBlockAndNoEllipsesBeforeAnAdjustment) {
  ExportData data;
  data.fieldBook = "retea.RAW";
  data.points = {Point("A", 345000, 513000, NO_VALUE, PointKind::kControl),
                 Point("B", 345100, 513000, NO_VALUE, PointKind::kStation)};
  Plan plan = BuildPlan(data, Page("A4L"));
  // A factor of 0 means no adjustment has been made, so no ellipse is drawn.
  EXPECT_EQ(plan.ellipseFactor, 0);
  EXPECT_TRUE(PartOf(plan, PlanPart::kEllipse).empty());
  for (const char* text : {"PLANUL RETELEI", "Fisier: retea.RAW", "Data: 2025-03-14", "Puncte: 2",
                           "Coordonate provizorii", "Scara 1:1000", "Stereo 70 (EPSG:3844)", "Punct de control (reper)",
                           "Punct de statie"}) {
    EXPECT_TRUE(HasText(plan, text)) << text;
  }
  // The legend lists only the point kinds that occur in the data.
  EXPECT_FALSE(HasText(plan, "Punct radiat"));  // only the kinds there are
  // A local frame is no projection.
  data.localFrame = true;
  plan = BuildPlan(data, Page("A4L"));
  EXPECT_TRUE(HasText(plan, "Sistem local"));
  EXPECT_FALSE(HasText(plan, "Stereo 70 (EPSG:3844)"));
  data.localFrame = false;

  data.planeIterations = 3;
  data.plane.present = true;
  data.plane.s0Formed = true;
  // The value is printed to six significant digits, so 1.234567 appears as "1.23457".
  data.plane.s0 = 1.234567;
  data.plane.verdict = "ACCEPTAT";
  data.points[1].precision = Precision(0.002, 0.003, 0.0035, 0.0015, 120);
  plan = BuildPlan(data, Page("A4L"));
  for (const char* text : {"Compensare 2D: iteratia 3", "s0 = 1.23457", "Testul global: ACCEPTAT"}) {
    EXPECT_TRUE(HasText(plan, text)) << text;
  }
  // Only B has a precision, so only B gets an ellipse.
  EXPECT_EQ(PartOf(plan, PlanPart::kEllipse).size(), 1u);

  // A rejection gives its reason, over as many lines as it takes.
  data.plane.verdict = "RESPINS";
  data.plane.tests.reason = "s0 sub interval: abaterile standard a priori sunt prea pesimiste, nu o eroare a datelor";
  const std::vector<std::string> texts = Texts(BuildPlan(data, Page("A4P")), PlanPart::kPanel);
  const auto verdict = std::find(texts.begin(), texts.end(), "Testul global: RESPINS");
  ASSERT_NE(verdict, texts.end());
  std::string reason;
  // The reason follows the verdict in parentheses, wrapped over panel lines. Joining the lines
  // with single spaces until one holds ')' rebuilds it.
  for (auto it = verdict + 1; it != texts.end() && reason.find(')') == std::string::npos; ++it) {
    reason += (reason.empty() ? "" : " ") + *it;
  }
  EXPECT_EQ(reason, "(" + data.plane.tests.reason + ")");
}

// Placed at bearing 100 grads, the major axes point east, along the line from A to B.
TEST(Plan, NeighbouringEllipsesKeepApart) {
  // 3.5 m apart at 1:500: the size alone would allow x500 (4 mm semi-axes
  // along the line between them), which would make the two overlap.
  ExportData data;
  data.points = {Point("A", 345000, 513000, NO_VALUE, PointKind::kStation),
                 Point("B", 345000, 513003.5, NO_VALUE, PointKind::kStation)};
  data.points[0].precision = Precision(0.003, 0.003, 0.004, 0.002, 100);
  data.points[1].precision = Precision(0.003, 0.003, 0.004, 0.002, 100);
  const Plan plan = BuildPlan(data, Page("A4P"));
  ASSERT_EQ(plan.scale, 500);
  EXPECT_EQ(EllipseFactor(0.004, 500), 500);
  // 3.5 m is 7 mm at 1:500; with factor 500, each semi-axis would be 4 mm, overlapping by 1 mm.
  // The ceiling of 437.5 leaves 200 as the next factor in the series.
  EXPECT_EQ(plan.ellipseFactor, 200);  // 3.5 m / (4 mm + 4 mm) = 437.5 at most
  const std::vector<const Primitive*> ellipses = PartOf(plan, PlanPart::kEllipse);
  ASSERT_EQ(ellipses.size(), 2u);
  // B is east of A, so keeping apart means A's ellipse ends left of B's.
  EXPECT_LT(Extent(*ellipses[0]).right, Extent(*ellipses[1]).left);
}

TEST(Plan, AChosenScaleOrAnErrorWhenTheNetworkDoesNotFit) {
  ExportData data;
  data.points = {Point("V", 345000, 513000, NO_VALUE, PointKind::kStation),
                 Point("E", 345000, 514200, NO_VALUE, PointKind::kStation)};
  PlanOptions options = Page("A3L");
  options.scale = 10000;
  // A chosen scale that fits is used as given.
  EXPECT_EQ(BuildPlan(data, options).scale, 10000);
  options.scale = 2000;
  try {
    // At 1:2000 the 1200 m span would take 600 mm, more than an A3 allows, so BuildPlan throws
    // RunError naming that scale.
    BuildPlan(data, options);
    ADD_FAILURE() << "1200 m at 1:2000 on A3";
  } catch (const RunError& e) {
    EXPECT_NE(e.detail().find("1:2000"), std::string::npos) << e.detail();
  }
}

TEST(Plan, GridLinesAtRoundMetresLabelledWithTheirValues) {
  const ExportData data = ExampleNetwork().Data();
  const Plan plan = BuildPlan(data, Page("A3L"));
  EXPECT_EQ(plan.scale, 5000);
  // The grid step is in ground metres: 200 m at 1:5000 is 40 mm on the page.
  EXPECT_EQ(plan.gridStep, 200);
  int east = 0, north = 0;
  std::vector<std::string> labels;
  for (const Primitive* line : PartOf(plan, PlanPart::kGrid)) {
    const PlanePoint a = plan.ToPlane(line->points[0]);
    const PlanePoint b = plan.ToPlane(line->points[1]);
    // A vertical page line has constant easting (y), a horizontal one constant northing (x), and
    // both ends carry the same value.
    const bool vertical = line->points[0].x == line->points[1].x;
    const double value = vertical ? a.y : a.x;
    EXPECT_NEAR(value, std::round(value / plan.gridStep) * plan.gridStep, 1e-6);
    EXPECT_NEAR(vertical ? b.y : b.x, value, 1e-6);
    (vertical ? east : north) += 1;
    labels.push_back(std::to_string(static_cast<int64_t>(std::round(value))));
  }
  EXPECT_GE(east, 5);
  EXPECT_GE(north, 4);
  for (const std::string& label : Texts(plan, PlanPart::kGridLabel)) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
  }
  // Every grid label must be the rounded value of some grid line.
  EXPECT_GE(Texts(plan, PlanPart::kGridLabel).size(), 8u);
}

}  // namespace
}  // namespace geo
