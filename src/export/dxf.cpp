/*
 * Writes the plan as an ASCII DXF text through Writer, which appends group-code and value pairs
 * with CR LF line ends. DxfText writes the sections in order: the header with extents and point
 * display, then the tables with line type, layers and text style. Next come one block per point
 * kind, then the entities, and finally EOF. Coordinates written with Position put east on the
 * drawing's X and north on its Y. Block contents are drawn in millimetres of paper and scaled at
 * insertion by the plan's scale divided by 1000. kKinds ties each point kind to its layer and
 * block name, and both the blocks section and the inserts look them up there.
 */
#include "export/dxf.h"

#include <algorithm>
#include <cmath>

#include "textfile/format.h"

namespace geo {

namespace {

// Default decimals for every real value that Real writes.
constexpr int kDecimals = 4;
// Number of vertices in each error ellipse's polyline.
constexpr int kEllipseVertices = 72;
constexpr double kHeightTextSize = 1.8;  // mm on paper

struct Layer {
  const char* name;
  int colour;  // AutoCAD colour index
};
// Every layer the entities use, with its colour index; the layer table is written from this list.
constexpr Layer kLayers[] = {{dxf_layer::kControl, 1},      {dxf_layer::kStations, 5},   {dxf_layer::kResection, 3},
                             {dxf_layer::kIntersection, 3}, {dxf_layer::kPolar, 3},      {dxf_layer::kSideShots, 8},
                             {dxf_layer::kSightings, 4},    {dxf_layer::kOneWay, 4},     {dxf_layer::kFlagged, 1},
                             {dxf_layer::kNames, 7},        {dxf_layer::kHeights, 7},    {dxf_layer::kEllipses, 6},
                             {dxf_layer::kGrid, 8},         {dxf_layer::kSheets, 94}};

// Each kind of point: its layer and its block.
struct KindEntry {
  PointKind kind;
  const char* layer;
  const char* block;
};
constexpr KindEntry kKinds[] = {{PointKind::kControl, dxf_layer::kControl, "PCT_CONTROL"},
                                {PointKind::kStation, dxf_layer::kStations, "PCT_STATIE"},
                                {PointKind::kResection, dxf_layer::kResection, "PCT_RETROINTERSECTAT"},
                                {PointKind::kIntersection, dxf_layer::kIntersection, "PCT_INTERSECTAT"},
                                {PointKind::kPolar, dxf_layer::kPolar, "PCT_POLAR"},
                                {PointKind::kSideShot, dxf_layer::kSideShots, "PCT_RADIAT"}};

const KindEntry& KindOf(PointKind kind) {
  for (const KindEntry& k : kKinds) {
    if (k.kind == kind) return k;
  }
  // A kind missing from the table falls back to the fifth entry, the polar point's.
  return kKinds[4];
}

// Group code and value pairs, each on a line of its own.
class Writer {
 public:
  // Every pair takes two lines: the group code, then the value, each ended with CR LF.
  void Pair(int code, std::string_view value) {
    AppendInt(out_, code);
    out_ += "\r\n";
    out_ += value;
    out_ += "\r\n";
  }
  void Int(int code, int64_t value) {
    std::string v;
    AppendInt(v, value);
    Pair(code, v);
  }
  void Real(int code, double value, int decimals = kDecimals) {
    AppendInt(out_, code);
    out_ += "\r\n";
    // No padding: the value alone on its line.
    AppendFixed(out_, value, 0, decimals);
    out_ += "\r\n";
  }
  // A position: east as X (code), north as Y (code + 10), the height as Z
  // (code + 20) when there is one.
  void Position(int code, double north, double east, double z) {
    // X takes the east value and Y the north value, so the drawing's axes run east and north.
    Real(code, east);
    Real(code + 10, north);
    // A missing height leaves out the Z code entirely, so the entity gets no Z value.
    if (z != NO_VALUE) Real(code + 20, z);
  }
  // A position in a block's own units (mm of paper), x right, y up.
  void Local(int code, double x, double y) {
    Real(code, x);
    Real(code + 10, y);
    Real(code + 20, 0);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Points without a height are placed at 0 in 3D entities and inserts.
double ZOf(const ExportPoint& p) { return p.z == NO_VALUE ? 0.0 : p.z; }

void Header(Writer& w, const Plan& plan) {
  w.Pair(0, "SECTION");
  w.Pair(2, "HEADER");
  w.Pair(9, "$ACADVER");
  w.Pair(1, "AC1009");
  // The corners of the plan's map rectangle on paper, converted to plane coordinates, give the
  // drawing's extents.
  const PlanePoint low = plan.ToPlane({plan.map.left, plan.map.bottom});
  const PlanePoint high = plan.ToPlane({plan.map.right, plan.map.top});
  w.Pair(9, "$EXTMIN");
  w.Position(10, low.x, low.y, 0);
  w.Pair(9, "$EXTMAX");
  w.Position(10, high.x, high.y, 0);
  // Points as a small cross, 1.5 mm at the plan's scale.
  w.Pair(9, "$PDMODE");
  w.Int(70, 3);
  w.Pair(9, "$PDSIZE");
  // At 1:500 the cross is 1.5 × 500 / 1000 = 0.75 m across.
  w.Real(40, 1.5 * static_cast<double>(plan.scale) / 1000.0);
  w.Pair(0, "ENDSEC");
}

void Tables(Writer& w) {
  w.Pair(0, "SECTION");
  w.Pair(2, "TABLES");
  w.Pair(0, "TABLE");
  w.Pair(2, "LTYPE");
  w.Int(70, 1);
  w.Pair(0, "LTYPE");
  w.Pair(2, "CONTINUOUS");
  w.Int(70, 0);
  w.Pair(3, "Solid line");
  w.Int(72, 65);
  w.Int(73, 0);
  w.Real(40, 0);
  w.Pair(0, "ENDTAB");

  w.Pair(0, "TABLE");
  w.Pair(2, "LAYER");
  // The count is one more than kLayers, for the layer "0" written first: 14 + 1 = 15.
  w.Int(70, static_cast<int64_t>(std::size(kLayers)) + 1);
  w.Pair(0, "LAYER");
  w.Pair(2, "0");  // the blocks' own entities take their insert's layer
  w.Int(70, 0);
  w.Int(62, 7);
  w.Pair(6, "CONTINUOUS");
  for (const Layer& l : kLayers) {
    w.Pair(0, "LAYER");
    w.Pair(2, l.name);
    w.Int(70, 0);
    w.Int(62, l.colour);
    w.Pair(6, "CONTINUOUS");
  }
  w.Pair(0, "ENDTAB");

  w.Pair(0, "TABLE");
  w.Pair(2, "STYLE");
  w.Int(70, 1);
  w.Pair(0, "STYLE");
  w.Pair(2, "STANDARD");
  w.Int(70, 0);
  w.Real(40, 0);
  w.Real(41, 1);
  w.Real(50, 0);
  w.Int(71, 0);
  w.Real(42, 2.5);
  w.Pair(3, "txt");
  w.Pair(4, "");
  w.Pair(0, "ENDTAB");
  w.Pair(0, "ENDSEC");
}

// The symbols of the plan in mm of paper around the block's base point: the
// same shapes and sizes (a control point's triangle, a resected point's
// square, an intersected point's diamond, circles for the others).
void BlockGeometry(Writer& w, PointKind kind) {
  // The symbol's pieces are drawn on layer "0" in block-local millimetres, at Z 0.
  const auto line = [&](double x1, double y1, double x2, double y2) {
    w.Pair(0, "LINE");
    w.Pair(8, "0");
    w.Local(10, x1, y1);
    w.Local(11, x2, y2);
  };
  const auto circle = [&](double r) {
    w.Pair(0, "CIRCLE");
    w.Pair(8, "0");
    w.Local(10, 0, 0);
    w.Real(40, r);
  };
  // Joins the vertices in order and closes back to the first, so three vertices give three lines.
  const auto polygon = [&](std::initializer_list<std::pair<double, double>> v) {
    const auto* p = v.begin();
    for (size_t k = 0; k < v.size(); ++k) {
      const auto& a = p[k];
      const auto& b = p[(k + 1) % v.size()];
      line(a.first, a.second, b.first, b.second);
    }
  };
  constexpr double kSymbol = 1.4;
  switch (kind) {
    case PointKind::kControl: {
      // r is the circumradius. With kSymbol 1.4 it is 1.75 mm, and half ≈ 1.516 mm places the two
      // lower corners of an upright equilateral triangle at y = -0.875.
      const double r = 1.25 * kSymbol, half = r * std::sqrt(3.0) / 2;
      polygon({{0, r}, {-half, -r / 2}, {half, -r / 2}});
      break;
    }
    case PointKind::kResection:
      polygon({{-kSymbol, -kSymbol}, {kSymbol, -kSymbol}, {kSymbol, kSymbol}, {-kSymbol, kSymbol}});
      break;
    case PointKind::kIntersection: {
      const double r = 1.3 * kSymbol;
      polygon({{0, r}, {r, 0}, {0, -r}, {-r, 0}});
      break;
    }
    case PointKind::kStation:
      // Stations, polar points and side shots get circles of radius 1.4, 0.7 and 0.448 mm.
      circle(kSymbol);
      break;
    case PointKind::kPolar:
      circle(0.5 * kSymbol);
      break;
    case PointKind::kSideShot:
      circle(0.32 * kSymbol);
      break;
  }
}

constexpr const char* kTags[] = {"NUME", "COTA", "TIP"};

// A block per kind of point: the symbol and the attributes NUME, COTA and
// TIP, hidden (the names and heights have layers of their own).
void Blocks(Writer& w) {
  w.Pair(0, "SECTION");
  w.Pair(2, "BLOCKS");
  for (const KindEntry& entry : kKinds) {
    const PointKind kind = entry.kind;
    w.Pair(0, "BLOCK");
    w.Pair(8, "0");
    w.Pair(2, DxfBlockName(kind));
    // Flag 2 marks a block that carries attribute definitions.
    w.Int(70, 2);  // has attributes
    w.Local(10, 0, 0);
    w.Pair(3, DxfBlockName(kind));
    BlockGeometry(w, kind);
    // The three attribute definitions stack downward, 2 mm right of the base point, at y -3, -5.5
    // and -8.
    double y = -3;
    for (const char* tag : kTags) {
      w.Pair(0, "ATTDEF");
      w.Pair(8, "0");
      w.Local(10, 2, y);
      w.Real(40, 2);
      w.Pair(1, "");
      w.Pair(3, tag);
      w.Pair(2, tag);
      w.Int(70, 1);  // invisible
      y -= 2.5;
    }
    w.Pair(0, "ENDBLK");
    w.Pair(8, "0");
  }
  w.Pair(0, "ENDSEC");
}

void Line(Writer& w, const char* layer, PlanePoint a, PlanePoint b) {
  w.Pair(0, "LINE");
  w.Pair(8, layer);
  w.Position(10, a.x, a.y, NO_VALUE);
  w.Position(11, b.x, b.y, NO_VALUE);
}

// A 3D polyline through the vertices (north, east, height).
struct Vertex {
  double north;
  double east;
  double z;
};
void Polyline3D(Writer& w, const char* layer, const std::vector<Vertex>& vertices, bool closed) {
  w.Pair(0, "POLYLINE");
  w.Pair(8, layer);
  // 66 = 1 announces the VERTEX entities that follow, which SEQEND closes.
  w.Int(66, 1);
  w.Position(10, 0, 0, 0);
  // 8 marks a 3D polyline and adding 1 closes it: 9 for sheet frames and ellipses, 8 for
  // sightings.
  w.Int(70, closed ? 9 : 8);  // 3D, closed
  for (const Vertex& v : vertices) {
    w.Pair(0, "VERTEX");
    w.Pair(8, layer);
    w.Position(10, v.north, v.east, v.z);
    w.Int(70, 32);  // a 3D polyline's vertex
  }
  w.Pair(0, "SEQEND");
  w.Pair(8, layer);
}

void Text(Writer& w, const char* layer, PlanePoint at, double height, const std::string& text, double angle) {
  w.Pair(0, "TEXT");
  w.Pair(8, layer);
  w.Position(10, at.x, at.y, NO_VALUE);
  w.Real(40, height);
  w.Pair(1, text);
  // The rotation is written only when it is nonzero, with one decimal.
  if (angle != 0) w.Real(50, angle, 1);
}

// A text of the plan where the plan puts it, at the plan's size.
void PlanText(Writer& w, const char* layer, const Plan& plan, const Primitive& text) {
  // Paper millimetres become metres through the scale, so 2.5 mm at 1:1000 is 2.5 m.
  Text(w, layer, plan.ToPlane(text.points[0]), text.textSize * static_cast<double>(plan.scale) / 1000.0, text.text,
       text.angle);
}

void Insert(Writer& w, const ExportPoint& p, double scale) {
  // Both the INSERT and its attributes go on the kind's layer.
  const char* layer = DxfPointLayer(p.kind);
  w.Pair(0, "INSERT");
  w.Pair(8, layer);
  w.Int(66, 1);  // attributes follow
  w.Pair(2, DxfBlockName(p.kind));
  w.Position(10, p.x, p.y, ZOf(p));
  w.Real(41, scale);
  w.Real(42, scale);
  w.Real(43, scale);
  std::string height;
  if (p.z != NO_VALUE) AppendFixed(height, p.z, 0, 3);
  // Attribute values follow the order of kTags: the name, the height with 3 decimals (empty
  // without one), and the kind's name.
  const std::string values[] = {p.name, height, std::string(PointKindName(p.kind))};
  for (size_t k = 0; k < std::size(kTags); ++k) {
    w.Pair(0, "ATTRIB");
    w.Pair(8, layer);
    // Matches the block's attribute definitions in metres. North is p.x minus 3, 5.5 or 8 mm times
    // the scale, and east is p.y plus 2 mm times the scale.
    w.Position(10, p.x - (3.0 + 2.5 * static_cast<double>(k)) * scale, p.y + 2 * scale, ZOf(p));
    w.Real(40, 2 * scale);
    w.Pair(1, values[k]);
    w.Pair(2, kTags[k]);
    w.Int(70, 1);
  }
  w.Pair(0, "SEQEND");
  w.Pair(8, layer);
}

const char* SightingLayer(const ExportSighting& s) {
  // A flagged sighting goes on the flagged layer whether it was measured one way or both.
  if (s.flagged) return dxf_layer::kFlagged;
  return s.bothWays ? dxf_layer::kSightings : dxf_layer::kOneWay;
}

}  // namespace

const char* DxfPointLayer(PointKind kind) { return KindOf(kind).layer; }

const char* DxfBlockName(PointKind kind) { return KindOf(kind).block; }

std::string DxfText(const ExportData& data, const Plan& plan, const std::vector<Sheet>& sheets) {
  Writer w;
  Header(w, plan);
  Tables(w);
  Blocks(w);
  w.Pair(0, "SECTION");
  w.Pair(2, "ENTITIES");

  // At 1:1000 one paper millimetre is 1 m; at 1:500 it is 0.5 m.
  const double scale = static_cast<double>(plan.scale) / 1000.0;  // metres per mm of paper
  // Only grid lines and grid labels are taken from the primitives here; names and leaders come
  // later in the entity list.
  for (const Primitive& p : plan.primitives) {
    if (p.part == PlanPart::kGrid) {
      Line(w, dxf_layer::kGrid, plan.ToPlane(p.points[0]), plan.ToPlane(p.points[1]));
    } else if (p.part == PlanPart::kGridLabel) {
      PlanText(w, dxf_layer::kGrid, plan, p);
    }
  }
  for (const Sheet& s : sheets) {
    Polyline3D(w, dxf_layer::kSheets, {{s.north, s.west, 0}, {s.north, s.east, 0}, {s.south, s.east, 0},
                                       {s.south, s.west, 0}},
               true);
    // The number's text height is an eighth of the sheet's shorter side, so a sheet 500 m
    // east–west and 400 m north–south gets 50 m text.
    const double size = std::min(s.east - s.west, s.north - s.south) / 8;
    std::string number;
    AppendInt(number, s.number);
    // The text starts half its height south and 0.3 of it west of the sheet's centre, so the
    // number sits roughly centred. A sheet with north 1000, south 600, west 0 and east 500 starts
    // it at north 775, east 235.
    Text(w, dxf_layer::kSheets, {(s.south + s.north) / 2 - size / 2, (s.west + s.east) / 2 - size * 0.3}, size,
         number, 0);
  }
  for (const ExportSighting& s : data.sightings) {
    const ExportPoint& a = data.points[static_cast<size_t>(s.from)];
    const ExportPoint& b = data.points[static_cast<size_t>(s.to)];
    // Each sighting is an open two-vertex 3D polyline between its points, at their heights or at
    // 0.
    Polyline3D(w, SightingLayer(s), {{a.x, a.y, ZOf(a)}, {b.x, b.y, ZOf(b)}}, false);
  }
  // Ellipses are drawn only when the plan magnifies them. Points without precision, or with a
  // major semi-axis of 0 or less, get none.
  if (plan.ellipseFactor > 0) {
    for (const ExportPoint& p : data.points) {
      if (!p.precision.present || p.precision.major <= 0) continue;
      std::vector<Vertex> outline;
      for (const PlanePoint& o :
           EllipseOutline(p.precision, static_cast<double>(plan.ellipseFactor), kEllipseVertices)) {
        // The outline's offsets are added to the point's plane coordinates, and the vertices sit
        // at its height.
        outline.push_back({p.x + o.x, p.y + o.y, ZOf(p)});
      }
      Polyline3D(w, dxf_layer::kEllipses, outline, true);
    }
  }
  for (const ExportPoint& p : data.points) {
    w.Pair(0, "POINT");
    w.Pair(8, DxfPointLayer(p.kind));
    // POINT uses the real z, so a point without a height has no Z here, unlike its insert, which
    // uses 0.
    w.Position(10, p.x, p.y, p.z);
  }
  for (const ExportPoint& p : data.points) Insert(w, p, scale);
  for (const Primitive& p : plan.primitives) {
    if (p.part == PlanPart::kLeader) Line(w, dxf_layer::kNames, plan.ToPlane(p.points[0]), plan.ToPlane(p.points[1]));
  }
  for (const Primitive& p : plan.primitives) {
    if (p.part != PlanPart::kName) continue;
    PlanText(w, dxf_layer::kNames, plan, p);
    // The height under the label.
    const ExportPoint& point = data.points[static_cast<size_t>(p.item)];
    if (point.z == NO_VALUE) continue;
    std::string height;
    AppendFixed(height, point.z, 0, 2);
    // The height text goes one line of 1.8 mm text plus 0.8 mm further along the page's y,
    // measured in paper millimetres before conversion to plane coordinates. It uses two decimals,
    // against three in the COTA attribute.
    const PagePoint below{p.points[0].x, p.points[0].y + (kAscent + kDescent) * kHeightTextSize + 0.8};
    Text(w, dxf_layer::kHeights, plan.ToPlane(below), kHeightTextSize * scale, height, 0);
  }
  w.Pair(0, "ENDSEC");
  w.Pair(0, "EOF");
  return w.Take();
}

}  // namespace geo
