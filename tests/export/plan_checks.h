#pragma once
// What the tests look for in a plan's primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "export/plan.h"

namespace geo::test::plan_checks {

inline std::vector<const Primitive*> PartOf(const Plan& plan, PlanPart part) {
  std::vector<const Primitive*> out;
  for (const Primitive& p : plan.primitives) {
    if (p.part == part) out.push_back(&p);
  }
  return out;
}

// The bounding box of a shape or text.
inline PageRect Extent(const Primitive& p) {
  if (p.shape == Primitive::Shape::kText) return TextBox(p);
  if (p.shape == Primitive::Shape::kCircle) {
    const PagePoint c = p.points[0];
    return {c.x - p.radius, c.y - p.radius, c.x + p.radius, c.y + p.radius};
  }
  PageRect r{p.points[0].x, p.points[0].y, p.points[0].x, p.points[0].y};
  for (const PagePoint& v : p.points) {
    r = {std::min(r.left, v.x), std::min(r.top, v.y), std::max(r.right, v.x), std::max(r.bottom, v.y)};
  }
  return r;
}

// Where a point's symbol stands: every symbol ends in a disc at the point.
inline PagePoint SymbolCentre(const Plan& plan, int32_t item) {
  PagePoint c{-1, -1};
  for (const Primitive* p : PartOf(plan, PlanPart::kSymbol)) {
    if (p->item == item && p->shape == Primitive::Shape::kCircle) c = p->points[0];
  }
  return c;
}

inline std::vector<std::string> Texts(const Plan& plan, PlanPart part) {
  std::vector<std::string> out;
  for (const Primitive* p : PartOf(plan, part)) {
    if (p->shape == Primitive::Shape::kText) out.push_back(p->text);
  }
  return out;
}

inline bool HasText(const Plan& plan, const std::string& text) {
  const std::vector<std::string> texts = Texts(plan, PlanPart::kPanel);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Every point on the page has its label: its name, or its number with the
// name at that number in the sheet's list. No label overlaps another label
// or a symbol, each stays on the map, and a leader line meets no other
// symbol.
inline void ExpectLabelsApart(const Plan& plan, const ExportData& data) {
  std::map<int32_t, PageRect> symbols;
  for (const Primitive* p : PartOf(plan, PlanPart::kSymbol)) {
    const PageRect e = Extent(*p);
    auto [it, fresh] = symbols.try_emplace(p->item, e);
    PageRect& s = it->second;
    if (!fresh) {
      s = {std::min(s.left, e.left), std::min(s.top, e.top), std::max(s.right, e.right), std::max(s.bottom, e.bottom)};
    }
  }
  const std::vector<const Primitive*> names = PartOf(plan, PlanPart::kName);
  ASSERT_EQ(names.size(), symbols.size());
  std::vector<PageRect> boxes;
  for (const Primitive* name : names) {
    const std::string& expected = data.points[static_cast<size_t>(name->item)].name;
    if (name->text != expected) {
      const size_t number = std::stoul(name->text);
      ASSERT_GE(number, 1u) << expected;
      ASSERT_LE(number, plan.numberedNames.size()) << expected;
      EXPECT_EQ(plan.numberedNames[number - 1], expected);
    }
    boxes.push_back(TextBox(*name));
    EXPECT_TRUE(plan.map.Contains(boxes.back())) << name->text;
  }
  for (size_t a = 0; a < boxes.size(); ++a) {
    for (size_t b = a + 1; b < boxes.size(); ++b) {
      EXPECT_FALSE(boxes[a].Overlaps(boxes[b])) << names[a]->text << " / " << names[b]->text;
    }
    for (const auto& [item, symbol] : symbols) {
      EXPECT_FALSE(boxes[a].Overlaps(symbol)) << names[a]->text << " on " << data.points[static_cast<size_t>(item)].name;
    }
  }
  for (const Primitive* leader : PartOf(plan, PlanPart::kLeader)) {
    const PagePoint a = leader->points[0], b = leader->points[1];
    for (const auto& [item, symbol] : symbols) {
      if (item == leader->item) continue;
      EXPECT_FALSE(SegmentMeetsBox(a, b, symbol)) << "leader of " << data.points[static_cast<size_t>(leader->item)].name
                                                  << " over " << data.points[static_cast<size_t>(item)].name;
    }
  }
}

}  // namespace geo::test::plan_checks
