/*
 * Tests the DXF export by reading the written text back with a small reader and checking it
 * against the export data and the plan it was drawn from. ReadDxf splits the text into group-code
 * and value pairs, follows the current section and block, and gathers the version, layer names,
 * block contents and entities into a Drawing. It throws on any break in structure, so a malformed
 * file fails the test. Entity, OnLayer, Following and ExpectWritten then look up groups, filter
 * entities, collect what follows a POLYLINE or INSERT, and compare reals written to four decimals.
 */
#include "export/dxf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "example_network.h"
#include "textfile/format.h"

namespace geo {
namespace {

using test::ExampleNetwork;

// A reader of ASCII DXF as a CAD program reads it: pairs of lines, a group
// code and its value; sections between SECTION and ENDSEC; entities each
// started by a 0 group.
struct Entity {
  // The value of the 0 group that opened the entity; groups keeps the pairs after it in file
  // order, repeated codes included.
  std::string type;
  std::vector<std::pair<int, std::string>> groups;

  bool Has(int code) const {
    for (const auto& g : groups) {
      if (g.first == code) return true;
    }
    return false;
  }
  // Returns the first group with this code; throws naming the entity type and code when it is
  // absent, so a missing group fails the test instead of reading as empty.
  const std::string& Text(int code) const {
    for (const auto& g : groups) {
      if (g.first == code) return g.second;
    }
    throw std::runtime_error(type + " without group " + std::to_string(code));
  }
  // std::stod throws on a value that does not start with a number, an empty one included.
  double Real(int code) const { return std::stod(Text(code)); }
  // Decimals of a real as written.
  size_t Decimals(int code) const {
    // Counts the characters after the first dot: "231.8420" gives 4, a value without a dot gives
    // 0.
    const std::string& t = Text(code);
    const size_t dot = t.find('.');
    return dot == std::string::npos ? 0 : t.size() - dot - 1;
  }
};

struct Drawing {
  std::string version;
  std::set<std::string> layers;
  // The entities between BLOCK and ENDBLK; the BLOCK's own groups are not kept.
  std::map<std::string, std::vector<Entity>> blocks;  // BLOCK to ENDBLK, by name
  std::vector<Entity> entities;
};

Drawing ReadDxf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // Every line must end in CR LF, the last one too; a line ending in LF alone throws.
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) throw std::runtime_error("a line without CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // An odd count means a group code without its value.
  if (lines.size() % 2 != 0) throw std::runtime_error("an odd number of lines");
  std::vector<std::pair<int, std::string>> pairs;
  for (size_t i = 0; i < lines.size(); i += 2) {
    size_t used = 0;
    // std::stoi skips leading spaces, so right-aligned codes such as "  0" pass; used then rejects
    // trailing characters such as "10a".
    const int code = std::stoi(lines[i], &used);
    if (used != lines[i].size()) throw std::runtime_error("bad group code " + lines[i]);
    pairs.push_back({code, lines[i + 1]});
  }
  Drawing d;
  std::string section;
  std::string block;
  bool ended = false;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& [code, value] = pairs[i];
    // Any pair after the EOF group throws.
    if (ended) throw std::runtime_error("data after EOF");
    if (code == 0 && value == "EOF") {
      if (!section.empty()) throw std::runtime_error("EOF inside " + section);
      ended = true;
    } else if (code == 0 && value == "SECTION") {
      // A SECTION must come right after the previous ENDSEC and be followed by its 2 group;
      // pairs.at throws std::out_of_range if the file ends first.
      if (!section.empty() || pairs.at(i + 1).first != 2) throw std::runtime_error("bad SECTION");
      // Consumes the name pair, so it is not read again as a group of the section.
      section = pairs[++i].second;
    } else if (code == 0 && value == "ENDSEC") {
      section.clear();
    } else if (section == "HEADER" && code == 9 && value == "$ACADVER") {
      // The version is the next pair's value; its code is not checked.
      d.version = pairs.at(++i).second;
    } else if (section == "TABLES" && code == 0 && value == "LAYER") {
      if (pairs.at(i + 1).first != 2) throw std::runtime_error("LAYER without name");
      d.layers.insert(pairs[i + 1].second);
    } else if (section == "BLOCKS") {
      if (code == 0 && value == "BLOCK") {
        // This reader needs the layer (8) then the name (2) right after BLOCK, in that order.
        if (pairs.at(i + 1).first != 8 || pairs.at(i + 2).first != 2) throw std::runtime_error("bad BLOCK");
        block = pairs[i + 2].second;
        // A second block with the same name throws.
        if (!d.blocks.emplace(block, std::vector<Entity>{}).second) throw std::runtime_error("two blocks " + block);
      } else if (code == 0 && value == "ENDBLK") {
        block.clear();
      } else if (code == 0) {
        if (block.empty()) throw std::runtime_error("an entity outside a block");
        d.blocks[block].push_back({value, {}});
      } else if (!block.empty() && !d.blocks[block].empty()) {
        d.blocks[block].back().groups.push_back({code, value});
      }
    } else if (section == "ENTITIES") {
      if (code == 0) {
        // Each 0 group starts an entity, VERTEX, ATTRIB and SEQEND included; Following relies on
        // this flat order.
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
  // The tolerance is half a unit of the fourth decimal plus 1e-9 for binary rounding: 231.84249
  // written as 231.8425 differs by 1e-5 and passes.
  EXPECT_EQ(e.Decimals(code), 4u) << what;
  EXPECT_LE(std::fabs(e.Real(code) - value), 0.5e-4 + 1e-9) << what << " " << e.Text(code) << " " << value;
}

std::vector<const Entity*> OnLayer(const Drawing& d, const std::string& type, const std::string& layer) {
  std::vector<const Entity*> out;
  for (const Entity& e : d.entities) {
    // Text(8) throws for an entity of this type without a layer.
    if (e.type == type && e.Text(8) == layer) out.push_back(&e);
  }
  return out;
}

// The entities of an INSERT or a POLYLINE: those after it up to its SEQEND.
std::vector<const Entity*> Following(const Drawing& d, size_t at) {
  std::vector<const Entity*> out;
  // Stops at SEQEND or at the end of the entities: a POLYLINE yields its VERTEX entities, an
  // INSERT its ATTRIBs.
  for (size_t k = at + 1; k < d.entities.size() && d.entities[k].type != "SEQEND"; ++k) out.push_back(&d.entities[k]);
  return out;
}

TEST(Dxf, TheExampleReadBack) {
  ExampleNetwork run;
  ExportData data = run.Data();
  // A flagged sighting of each kind.
  ASSERT_GE(data.sightings.size(), 3u);
  // Sightings 0 and 2 are flagged so the flagged layer is used as well.
  data.sightings[0].flagged = true;
  data.sightings[2].flagged = true;
  const Plan plan = BuildPlan(data, PlanOptions{});
  ASSERT_GT(plan.ellipseFactor, 0);
  const Drawing d = ReadDxf(DxfText(data, plan));
  // Drawing units per millimetre of paper: a plan at 1:2000 gives 2.0, used for block scales and
  // text heights.
  const double scale = static_cast<double>(plan.scale) / 1000.0;

  EXPECT_EQ(d.version, "AC1009");
  EXPECT_EQ(d.layers, (std::set<std::string>{"0", "PUNCTE_CONTROL", "STATII", "PUNCTE_RETROINTERSECTATE",
                                             "PUNCTE_INTERSECTATE", "PUNCTE_POLARE", "PUNCTE_RADIATE", "VIZE",
                                             "VIZE_UNILATERALE", "VIZE_SEMNALATE", "NUME", "COTE", "ELIPSE",
                                             "CADRILAJ", "FOI"}));
  // Text(8) also throws for any entity without a layer.
  for (const Entity& e : d.entities) EXPECT_EQ(d.layers.count(e.Text(8)), 1u) << e.type;

  // A block per kind: the symbol on layer 0 and the three attributes.
  ASSERT_EQ(d.blocks.size(), 6u);
  for (PointKind kind : {PointKind::kControl, PointKind::kStation, PointKind::kResection, PointKind::kIntersection,
                         PointKind::kPolar, PointKind::kSideShot}) {
    const auto block = d.blocks.find(DxfBlockName(kind));
    ASSERT_NE(block, d.blocks.end()) << DxfBlockName(kind);
    std::vector<std::string> tags;
    size_t shapes = 0;
    // Every block entity sits on layer 0; ATTDEF carries its tag in group 2, expected in the order
    // NUME, COTA, TIP.
    for (const Entity& e : block->second) {
      EXPECT_EQ(e.Text(8), "0");
      if (e.type == "ATTDEF") {
        tags.push_back(e.Text(2));
      } else {
        ++shapes;
      }
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"NUME", "COTA", "TIP"})) << block->first;
    EXPECT_GE(shapes, 1u) << block->first;
  }

  // Each point: a POINT and an INSERT of its kind's block on its kind's
  // layer, at its true coordinates (X east, Y north, Z the height; an
  // INSERT without height at 0), with its attributes.
  size_t point = 0, insert = 0;
  // POINTs and INSERTs are matched to data.points in order, each with its own counter.
  for (size_t k = 0; k < d.entities.size(); ++k) {
    const Entity& e = d.entities[k];
    if (e.type == "POINT") {
      ASSERT_LT(point, data.points.size());
      const ExportPoint& p = data.points[point++];
      EXPECT_EQ(e.Text(8), DxfPointLayer(p.kind)) << p.name;
      // DXF X (10) takes p.y and Y (20) takes p.x: the export data keeps x north and y east.
      ExpectWritten(e, 10, p.y, p.name + " X");
      ExpectWritten(e, 20, p.x, p.name + " Y");
      EXPECT_EQ(e.Has(30), p.z != NO_VALUE) << p.name;
      if (p.z != NO_VALUE) ExpectWritten(e, 30, p.z, p.name + " Z");
    } else if (e.type == "INSERT") {
      ASSERT_LT(insert, data.points.size());
      const ExportPoint& p = data.points[insert++];
      EXPECT_EQ(e.Text(2), DxfBlockName(p.kind)) << p.name;
      EXPECT_EQ(e.Text(8), DxfPointLayer(p.kind)) << p.name;
      // Group 66 set to 1 says attributes follow the INSERT.
      EXPECT_EQ(e.Text(66), "1");
      ExpectWritten(e, 10, p.y, p.name + " X");
      ExpectWritten(e, 20, p.x, p.name + " Y");
      ExpectWritten(e, 30, p.z == NO_VALUE ? 0.0 : p.z, p.name + " Z");
      // Groups 41, 42 and 43 scale the block equally in X, Y and Z.
      for (int c : {41, 42, 43}) EXPECT_DOUBLE_EQ(e.Real(c), scale) << p.name;
      const std::vector<const Entity*> attributes = Following(d, k);
      ASSERT_EQ(attributes.size(), 3u) << p.name;
      std::map<std::string, std::string> values;
      for (const Entity* a : attributes) {
        EXPECT_EQ(a->type, "ATTRIB");
        values[a->Text(2)] = a->Text(1);
      }
      EXPECT_EQ(values["NUME"], p.name);
      EXPECT_EQ(values["COTA"], p.z == NO_VALUE ? "" : FormatFixed(p.z, 0, 3)) << p.name;
      EXPECT_EQ(values["TIP"], PointKindName(p.kind)) << p.name;
    }
  }
  EXPECT_EQ(point, data.points.size());
  EXPECT_EQ(insert, data.points.size());

  // Sightings and ellipses: 3D polylines at their points' heights, each
  // sighting on the layer of what it is.
  std::vector<std::vector<const Entity*>> sightings, ellipses;
  for (size_t k = 0; k < d.entities.size(); ++k) {
    const Entity& e = d.entities[k];
    if (e.type != "POLYLINE") continue;
    const std::string& layer = e.Text(8);
    if (layer == "ELIPSE") {
      EXPECT_EQ(e.Text(70), "9");  // 3D, closed
      ellipses.push_back(Following(d, k));
    } else if (layer.rfind("VIZE", 0) == 0) {
      // Flag 8 is a 3D polyline, left open.
      EXPECT_EQ(e.Text(70), "8");
      sightings.push_back(Following(d, k));
      // Sighting polylines follow data.sightings in order; at throws if there are more polylines
      // than sightings.
      const ExportSighting& s = data.sightings.at(sightings.size() - 1);
      // Flagged wins over bothWays.
      EXPECT_EQ(layer, s.flagged ? "VIZE_SEMNALATE" : s.bothWays ? "VIZE" : "VIZE_UNILATERALE");
    }
  }
  ASSERT_EQ(sightings.size(), data.sightings.size());
  for (size_t k = 0; k < sightings.size(); ++k) {
    const ExportSighting& s = data.sightings[k];
    ASSERT_EQ(sightings[k].size(), 2u);
    for (size_t end = 0; end < 2; ++end) {
      const ExportPoint& p = data.points[static_cast<size_t>(end == 0 ? s.from : s.to)];
      const Entity& v = *sightings[k][end];
      // Flag 32 marks a vertex of a 3D polyline.
      EXPECT_EQ(v.Text(70), "32");
      ExpectWritten(v, 10, p.y, p.name);
      ExpectWritten(v, 20, p.x, p.name);
      ExpectWritten(v, 30, p.z == NO_VALUE ? 0.0 : p.z, p.name);
    }
  }
  size_t adjusted = 0;
  for (const ExportPoint& p : data.points) {
    if (!p.precision.present) continue;
    ASSERT_LT(adjusted, ellipses.size());
    // Ellipses follow the points with precision in order; each has 72 vertices, offsets added to
    // its point.
    const std::vector<PlanePoint> outline = EllipseOutline(p.precision, static_cast<double>(plan.ellipseFactor), 72);
    const std::vector<const Entity*>& vertices = ellipses[adjusted++];
    ASSERT_EQ(vertices.size(), outline.size()) << p.name;
    for (size_t v = 0; v < outline.size(); ++v) {
      ExpectWritten(*vertices[v], 10, p.y + outline[v].y, p.name);
      ExpectWritten(*vertices[v], 20, p.x + outline[v].x, p.name);
      ExpectWritten(*vertices[v], 30, p.z == NO_VALUE ? 0.0 : p.z, p.name);
    }
  }
  EXPECT_EQ(adjusted, 5u);  // S1, BIS, S2, 100, S3
  EXPECT_EQ(ellipses.size(), adjusted);

  // The labels where the plan puts them, as high as on the plan; the
  // heights on their layer.
  const std::vector<const Entity*> names = OnLayer(d, "TEXT", "NUME");
  std::vector<const Primitive*> planNames;
  for (const Primitive& p : plan.primitives) {
    if (p.part == PlanPart::kName) planNames.push_back(&p);
  }
  ASSERT_EQ(names.size(), planNames.size());
  size_t heights = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    // Converts the label's paper anchor to ground coordinates, where the DXF text must stand.
    const PlanePoint at = plan.ToPlane(planNames[k]->points[0]);
    EXPECT_EQ(names[k]->Text(1), planNames[k]->text);
    ExpectWritten(*names[k], 10, at.y, planNames[k]->text);
    ExpectWritten(*names[k], 20, at.x, planNames[k]->text);
    EXPECT_DOUBLE_EQ(names[k]->Real(40), 2.2 * scale);
    // Counts labelled points with a height; each should have one text on COTE.
    heights += data.points[static_cast<size_t>(planNames[k]->item)].z != NO_VALUE;
  }
  EXPECT_EQ(OnLayer(d, "TEXT", "COTE").size(), heights);

  // Grid lines on round metres.
  const std::vector<const Entity*> grid = OnLayer(d, "LINE", "CADRILAJ");
  EXPECT_GE(grid.size(), 9u);
  for (const Entity* g : grid) {
    // A line is vertical when its start and end X are written alike.
    const bool vertical = g->Text(10) == g->Text(11);
    const double value = g->Real(vertical ? 10 : 20);
    EXPECT_NEAR(value, std::round(value / plan.gridStep) * plan.gridStep, 0.5e-4) << g->Text(10);
  }
  // Without sheets no frame is drawn.
  EXPECT_TRUE(OnLayer(d, "POLYLINE", "FOI").empty());
}

TEST(Dxf, SheetFramesOnTheirLayer) {
  ExampleNetwork run;
  const ExportData data = run.Data();
  PlanOptions options;
  options.scale = 2000;
  options.sheets = true;
  const std::vector<Sheet> sheets = DivideIntoSheets(data, options);
  ASSERT_GT(sheets.size(), 1u);
  const Drawing d = ReadDxf(DxfText(data, BuildWholeDrawing(data, options, sheets), sheets));
  const std::vector<const Entity*> frames = OnLayer(d, "POLYLINE", "FOI");
  ASSERT_EQ(frames.size(), sheets.size());
  for (size_t k = 0; k < sheets.size(); ++k) {
    // Following takes an index, so the frame's position is found by its address.
    size_t at = 0;
    while (&d.entities[at] != frames[k]) ++at;
    const std::vector<const Entity*> corners = Following(d, at);
    ASSERT_EQ(corners.size(), 4u);
    // The first and third vertices are opposite corners, north-west and south-east.
    ExpectWritten(*corners[0], 10, sheets[k].west, "west");
    ExpectWritten(*corners[0], 20, sheets[k].north, "north");
    ExpectWritten(*corners[2], 10, sheets[k].east, "east");
    ExpectWritten(*corners[2], 20, sheets[k].south, "south");
  }
  EXPECT_EQ(OnLayer(d, "TEXT", "FOI").size(), sheets.size());
}

// GDAL reads the drawing: every layer of ours, the blocks inserted.
TEST(Dxf, GdalReadsIt) {
  // The shell's command -v fails when ogrinfo is not on the PATH.
  if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "GDAL (gdal-bin) is not installed";
  ExampleNetwork run;
  const ExportData data = run.Data();
  const std::string file = run.dir.File("plan.dxf");
  test::WriteFile(file, DxfText(data, BuildPlan(data, PlanOptions{})));
  const std::string out = run.dir.File("ogrinfo.txt");
  // -ro opens read-only, -al lists all layers, -q keeps only the features; errors go into the same
  // file.
  ASSERT_EQ(std::system(("ogrinfo -ro -al -q " + file + " >" + out + " 2>&1").c_str()), 0);
  const std::string text = test::ReadFile(out);
  // Shows at most the first 2000 characters of the output.
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text.substr(0, 2000);
  for (const char* layer : {"Layer (String) = PUNCTE_CONTROL", "Layer (String) = PUNCTE_RADIATE",
                            "Layer (String) = VIZE_UNILATERALE", "Layer (String) = COTE",
                            "Text (String) = T1207"}) {
    EXPECT_NE(text.find(layer), std::string::npos) << layer;
  }
  // A 3D line from T1207 at its height.
  EXPECT_NE(text.find("LINESTRING Z (512380.274 345210.512 231.842"), std::string::npos);
}

}  // namespace
}  // namespace geo
