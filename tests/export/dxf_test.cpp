#include "export/dxf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "example_network.h"

namespace geo {
namespace {

using test::ExampleNetwork;

// A reader of ASCII DXF as a CAD program reads it: pairs of lines, a group
// code and its value; sections between SECTION and ENDSEC; entities each
// started by a 0 group.
struct Entity {
  std::string type;
  std::vector<std::pair<int, std::string>> groups;

  bool Has(int code) const {
    for (const auto& g : groups) {
      if (g.first == code) return true;
    }
    return false;
  }
  const std::string& Text(int code) const {
    for (const auto& g : groups) {
      if (g.first == code) return g.second;
    }
    throw std::runtime_error(type + " without group " + std::to_string(code));
  }
  double Real(int code) const { return std::stod(Text(code)); }
  // Decimals of a real as written.
  size_t Decimals(int code) const {
    const std::string& t = Text(code);
    const size_t dot = t.find('.');
    return dot == std::string::npos ? 0 : t.size() - dot - 1;
  }
};

struct Drawing {
  std::string version;
  std::set<std::string> layers;
  std::vector<Entity> entities;
};

Drawing ReadDxf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) throw std::runtime_error("a line without CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (lines.size() % 2 != 0) throw std::runtime_error("an odd number of lines");
  std::vector<std::pair<int, std::string>> pairs;
  for (size_t i = 0; i < lines.size(); i += 2) {
    size_t used = 0;
    const int code = std::stoi(lines[i], &used);
    if (used != lines[i].size()) throw std::runtime_error("bad group code " + lines[i]);
    pairs.push_back({code, lines[i + 1]});
  }
  Drawing d;
  std::string section;
  bool ended = false;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& [code, value] = pairs[i];
    if (ended) throw std::runtime_error("data after EOF");
    if (code == 0 && value == "EOF") {
      if (!section.empty()) throw std::runtime_error("EOF inside " + section);
      ended = true;
    } else if (code == 0 && value == "SECTION") {
      if (!section.empty() || pairs.at(i + 1).first != 2) throw std::runtime_error("bad SECTION");
      section = pairs[++i].second;
    } else if (code == 0 && value == "ENDSEC") {
      section.clear();
    } else if (section == "HEADER" && code == 9 && value == "$ACADVER") {
      d.version = pairs.at(++i).second;
    } else if (section == "TABLES" && code == 0 && value == "LAYER") {
      if (pairs.at(i + 1).first != 2) throw std::runtime_error("LAYER without name");
      d.layers.insert(pairs[i + 1].second);
    } else if (section == "ENTITIES") {
      if (code == 0) {
        d.entities.push_back({value, {}});
      } else {
        if (d.entities.empty()) throw std::runtime_error("a group before the first entity");
        d.entities.back().groups.push_back({code, value});
      }
    } else if (section.empty()) {
      throw std::runtime_error("group outside the sections: " + value);
    }
  }
  if (!ended) throw std::runtime_error("no EOF");
  return d;
}

// Equal to the written decimals: 4 of them, the value rounded.
void ExpectWritten(const Entity& e, int code, double value, const std::string& what) {
  EXPECT_EQ(e.Decimals(code), 4u) << what;
  EXPECT_LE(std::fabs(e.Real(code) - value), 0.5e-4 + 1e-9) << what << " " << e.Text(code) << " " << value;
}

std::vector<const Entity*> OnLayer(const Drawing& d, const std::string& type, const std::string& layer) {
  std::vector<const Entity*> out;
  for (const Entity& e : d.entities) {
    if (e.type == type && e.Text(8) == layer) out.push_back(&e);
  }
  return out;
}

TEST(Dxf, TheExampleReadBack) {
  ExampleNetwork run;
  ExportData data = run.Data();
  // Two flagged sightings.
  ASSERT_GE(data.sightings.size(), 3u);
  data.sightings[0].flagged = true;
  data.sightings[2].flagged = true;
  const Plan plan = BuildPlan(data, PlanOptions{});
  ASSERT_GT(plan.ellipseFactor, 0);
  const Drawing d = ReadDxf(DxfText(data, plan));

  EXPECT_EQ(d.version, "AC1009");
  EXPECT_EQ(d.layers, (std::set<std::string>{"PUNCTE_CONTROL", "STATII", "ALTE_PUNCTE", "VIZE", "NUME", "ELIPSE",
                                             "CADRILAJ"}));
  for (const Entity& e : d.entities) {
    if (e.type == "VERTEX" || e.type == "SEQEND" || e.type == "POLYLINE" || e.type == "POINT" || e.type == "LINE" ||
        e.type == "TEXT") {
      EXPECT_EQ(d.layers.count(e.Text(8)), 1u) << e.type;
    } else {
      ADD_FAILURE() << "entity " << e.type;
    }
  }

  // Points at their true coordinates: X east, Y north, Z the height.
  std::vector<const Entity*> points;
  for (const Entity& e : d.entities) {
    if (e.type == "POINT") points.push_back(&e);
  }
  ASSERT_EQ(points.size(), data.points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const ExportPoint& p = data.points[i];
    const Entity& e = *points[i];
    const char* layer = p.kind == PointKind::kControl   ? "PUNCTE_CONTROL"
                        : p.kind == PointKind::kStation ? "STATII"
                                                        : "ALTE_PUNCTE";
    EXPECT_EQ(e.Text(8), layer) << p.name;
    ExpectWritten(e, 10, p.y, p.name + " X");
    ExpectWritten(e, 20, p.x, p.name + " Y");
    EXPECT_EQ(e.Has(30), p.z != NO_VALUE) << p.name;
    if (p.z != NO_VALUE) ExpectWritten(e, 30, p.z, p.name + " Z");
  }

  const std::vector<const Entity*> lines = OnLayer(d, "LINE", "VIZE");
  ASSERT_EQ(lines.size(), data.sightings.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    const ExportSighting& s = data.sightings[k];
    const ExportPoint& a = data.points[static_cast<size_t>(s.from)];
    const ExportPoint& b = data.points[static_cast<size_t>(s.to)];
    ExpectWritten(*lines[k], 10, a.y, a.name);
    ExpectWritten(*lines[k], 20, a.x, a.name);
    ExpectWritten(*lines[k], 11, b.y, b.name);
    ExpectWritten(*lines[k], 21, b.x, b.name);
    EXPECT_EQ(lines[k]->Has(62) ? lines[k]->Text(62) : "", s.flagged ? "1" : "") << a.name << "-" << b.name;
  }

  // The ellipses magnified by the plan's factor, closed, 72 vertices each.
  size_t polyline = 0;
  size_t adjusted = 0;
  for (size_t i = 0; i < data.points.size(); ++i) {
    const ExportPoint& p = data.points[i];
    if (!p.precision.present) continue;
    ++adjusted;
    while (polyline < d.entities.size() && d.entities[polyline].type != "POLYLINE") ++polyline;
    ASSERT_LT(polyline, d.entities.size()) << p.name;
    EXPECT_EQ(d.entities[polyline].Text(8), "ELIPSE");
    EXPECT_EQ(d.entities[polyline].Text(70), "1");
    const std::vector<PlanePoint> outline =
        EllipseOutline(p.precision, static_cast<double>(plan.ellipseFactor), 72);
    for (size_t v = 0; v < outline.size(); ++v) {
      const Entity& vertex = d.entities.at(polyline + 1 + v);
      ASSERT_EQ(vertex.type, "VERTEX");
      ExpectWritten(vertex, 10, p.y + outline[v].y, p.name);
      ExpectWritten(vertex, 20, p.x + outline[v].x, p.name);
    }
    EXPECT_EQ(d.entities.at(polyline + 1 + outline.size()).type, "SEQEND");
    ++polyline;
  }
  EXPECT_EQ(adjusted, 5u);  // S1, BIS, S2, 100, S3
  EXPECT_EQ(OnLayer(d, "POLYLINE", "ELIPSE").size(), adjusted);

  // The names where the plan puts them, as high as on the plan.
  const std::vector<const Entity*> names = OnLayer(d, "TEXT", "NUME");
  std::vector<const Primitive*> planNames;
  for (const Primitive& p : plan.primitives) {
    if (p.part == PlanPart::kName) planNames.push_back(&p);
  }
  ASSERT_EQ(names.size(), planNames.size());
  for (size_t k = 0; k < names.size(); ++k) {
    const PlanePoint at = plan.ToPlane(planNames[k]->points[0]);
    EXPECT_EQ(names[k]->Text(1), planNames[k]->text);
    ExpectWritten(*names[k], 10, at.y, planNames[k]->text);
    ExpectWritten(*names[k], 20, at.x, planNames[k]->text);
    EXPECT_DOUBLE_EQ(names[k]->Real(40), 2.2 * static_cast<double>(plan.scale) / 1000.0);
  }

  // Grid lines on round metres.
  const std::vector<const Entity*> grid = OnLayer(d, "LINE", "CADRILAJ");
  EXPECT_GE(grid.size(), 9u);
  for (const Entity* g : grid) {
    const bool vertical = g->Text(10) == g->Text(11);
    const double value = g->Real(vertical ? 10 : 20);
    EXPECT_NEAR(value, std::round(value / plan.gridStep) * plan.gridStep, 0.5e-4) << g->Text(10);
  }
}

}  // namespace
}  // namespace geo
