// The plan of a dense network: 600 generated points, computed as the
// program computes them, on one A3 page and on sheets at 1:1000.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../../bench/network_generator.h"
#include "export/plan.h"
#include "plan_checks.h"
#include "provisional/radiate.h"
#include "support/survey_files.h"

namespace geo {
namespace {

using namespace test::plan_checks;

// The provisional computation and one plane iteration; with the side shots
// (as many again) when asked.
const ExportData& DenseData(bool sideShots) {
  static const std::pair<ExportData, ExportData> data = [] {
    bench::NetworkOptions options;
    options.points = 600;
    const bench::GeneratedNetwork net = bench::GenerateNetwork(options);
    test::SurveyFiles run("dense", net.raw, net.rep);
    run.state.writeDumps = false;
    run.Provisional();
    run.Plane();
    const ExportData network = CollectExportData(run.state);
    ComputeRadiatedPoints(run.state);
    return std::make_pair(network, CollectExportData(run.state));
  }();
  return sideShots ? data.second : data.first;
}

PlanOptions A3() {
  PlanOptions options;
  options.date = "2025-03-14";
  return options;
}

TEST(DensePlan, EveryLabelClearOnOneA3Page) {
  const ExportData& data = DenseData(false);
  ASSERT_EQ(data.points.size(), 600u);
  const Plan plan = BuildPlan(data, A3());
  EXPECT_EQ(plan.scale, 25000);  // 3.75 km across; no 1:20000 in the series
  for (size_t i = 0; i < data.points.size(); ++i) {
    EXPECT_TRUE(plan.map.Contains(SymbolCentre(plan, static_cast<int32_t>(i)))) << data.points[i].name;
  }
  ExpectLabelsApart(plan, data);
  // The numbered names are listed on the sheet with their numbers.
  const std::vector<std::string> list = Texts(plan, PlanPart::kList);
  for (size_t k = 0; k < plan.numberedNames.size(); ++k) {
    const std::string entry = std::to_string(k + 1) + " " + plan.numberedNames[k];
    EXPECT_NE(std::find(list.begin(), list.end(), entry), list.end()) << entry;
  }
  // Most names stand beside their points.
  EXPECT_LT(plan.numberedNames.size(), data.points.size() / 10);
}

TEST(DensePlan, SheetsAt1000CoverEveryPointWithTheirOverlaps) {
  const ExportData& data = DenseData(true);
  PlanOptions options = A3();
  options.scale = 1000;
  options.sheets = true;
  const std::vector<Sheet> sheets = DivideIntoSheets(data, options);
  ASSERT_GT(sheets.size(), 4u);
  const std::vector<Plan> pages = BuildPlanPages(data, options);
  ASSERT_EQ(pages.size(), sheets.size() + 1);

  // The index: the whole network with every sheet's frame and number.
  const Plan& index = pages[0];
  EXPECT_EQ(index.sheet, 0);
  EXPECT_TRUE(PartOf(index, PlanPart::kName).empty());
  size_t frames = 0;
  for (const Primitive* p : PartOf(index, PlanPart::kSheet)) frames += p->shape == Primitive::Shape::kPolygon;
  EXPECT_EQ(frames, sheets.size());

  std::vector<int> onSheets(data.points.size(), 0);
  for (size_t k = 0; k < sheets.size(); ++k) {
    const Sheet& s = sheets[k];
    const Plan& page = pages[k + 1];
    SCOPED_TRACE("sheet " + std::to_string(s.number));
    ASSERT_EQ(page.sheet, s.number);
    EXPECT_EQ(page.scale, 1000);
    // The map shows the sheet's ground.
    const PlanePoint nw = page.ToPlane({page.map.left, page.map.top});
    const PlanePoint se = page.ToPlane({page.map.right, page.map.bottom});
    EXPECT_NEAR(nw.x, s.north, 1e-6);
    EXPECT_NEAR(nw.y, s.west, 1e-6);
    EXPECT_NEAR(se.x, s.south, 1e-6);
    EXPECT_NEAR(se.y, s.east, 1e-6);
    std::set<int32_t> drawn;
    for (const Primitive* p : PartOf(page, PlanPart::kSymbol)) drawn.insert(p->item);
    for (int32_t i : drawn) ++onSheets[static_cast<size_t>(i)];
    ExpectLabelsApart(page, data);
    // Neighbours overlap by 1 cm of paper, 10 m at 1:1000, and name each
    // other; the neighbours' numbers stand on the frame.
    for (int d = 0; d < 8; ++d) {
      if (s.neighbours[d] == 0) continue;
      const Sheet& n = sheets[static_cast<size_t>(s.neighbours[d] - 1)];
      EXPECT_EQ(n.neighbours[(d + 4) % 8], s.number) << d;
      if (d == 2) {
        EXPECT_NEAR(s.east - n.west, 10, 1e-9);
      }
      if (d == 4) {
        EXPECT_NEAR(n.north - s.south, 10, 1e-9);
      }
      const std::vector<std::string> marks = Texts(page, PlanPart::kSheet);
      EXPECT_NE(std::find(marks.begin(), marks.end(), std::to_string(n.number)), marks.end()) << d;
    }
  }
  for (size_t i = 0; i < data.points.size(); ++i) {
    EXPECT_GE(onSheets[i], 1) << data.points[i].name << " on no sheet";
  }
}

}  // namespace
}  // namespace geo
