#include "export/dxf.h"

#include <algorithm>

#include "textfile/format.h"

namespace geo {

namespace {

constexpr int kDecimals = 4;
constexpr int kEllipseVertices = 72;
constexpr int kRed = 1;  // AutoCAD colour index

struct Layer {
  const char* name;
  int colour;
};
constexpr Layer kLayers[] = {{dxf_layer::kControl, 1},   {dxf_layer::kStations, 5}, {dxf_layer::kOtherPoints, 3},
                             {dxf_layer::kSightings, 4}, {dxf_layer::kNames, 7},    {dxf_layer::kEllipses, 6},
                             {dxf_layer::kGrid, 8}};

// Group code and value pairs, each on a line of its own.
class Writer {
 public:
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
    Real(code, east);
    Real(code + 10, north);
    if (z != NO_VALUE) Real(code + 20, z);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

const char* LayerOf(PointKind kind) {
  switch (kind) {
    case PointKind::kControl:
      return dxf_layer::kControl;
    case PointKind::kStation:
      return dxf_layer::kStations;
    default:
      return dxf_layer::kOtherPoints;
  }
}

void Header(Writer& w, const Plan& plan) {
  w.Pair(0, "SECTION");
  w.Pair(2, "HEADER");
  w.Pair(9, "$ACADVER");
  w.Pair(1, "AC1009");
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
  w.Int(70, static_cast<int64_t>(std::size(kLayers)));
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

void Line(Writer& w, const char* layer, PlanePoint a, PlanePoint b, bool red) {
  w.Pair(0, "LINE");
  w.Pair(8, layer);
  if (red) w.Int(62, kRed);
  w.Position(10, a.x, a.y, NO_VALUE);
  w.Position(11, b.x, b.y, NO_VALUE);
}

// A text of the plan where the plan puts it, at the plan's size.
void Text(Writer& w, const char* layer, const Plan& plan, const Primitive& text) {
  const PlanePoint at = plan.ToPlane(text.points[0]);
  w.Pair(0, "TEXT");
  w.Pair(8, layer);
  w.Position(10, at.x, at.y, NO_VALUE);
  w.Real(40, text.textSize * static_cast<double>(plan.scale) / 1000.0);
  w.Pair(1, text.text);
  if (text.angle != 0) w.Real(50, text.angle, 1);
}

}  // namespace

std::string DxfText(const ExportData& data, const Plan& plan) {
  Writer w;
  Header(w, plan);
  Tables(w);
  w.Pair(0, "SECTION");
  w.Pair(2, "ENTITIES");

  for (const Primitive& p : plan.primitives) {
    if (p.part == PlanPart::kGrid) {
      Line(w, dxf_layer::kGrid, plan.ToPlane(p.points[0]), plan.ToPlane(p.points[1]), false);
    } else if (p.part == PlanPart::kGridLabel) {
      Text(w, dxf_layer::kGrid, plan, p);
    }
  }
  for (const ExportSighting& s : data.sightings) {
    const ExportPoint& a = data.points[static_cast<size_t>(s.from)];
    const ExportPoint& b = data.points[static_cast<size_t>(s.to)];
    Line(w, dxf_layer::kSightings, {a.x, a.y}, {b.x, b.y}, s.flagged);
  }
  if (plan.ellipseFactor > 0) {
    for (const ExportPoint& p : data.points) {
      if (!p.precision.present || p.precision.major <= 0) continue;
      w.Pair(0, "POLYLINE");
      w.Pair(8, dxf_layer::kEllipses);
      w.Int(66, 1);
      w.Position(10, 0, 0, 0);
      w.Int(70, 1);  // closed
      for (const PlanePoint& o :
           EllipseOutline(p.precision, static_cast<double>(plan.ellipseFactor), kEllipseVertices)) {
        w.Pair(0, "VERTEX");
        w.Pair(8, dxf_layer::kEllipses);
        w.Position(10, p.x + o.x, p.y + o.y, NO_VALUE);
      }
      w.Pair(0, "SEQEND");
      w.Pair(8, dxf_layer::kEllipses);
    }
  }
  for (const ExportPoint& p : data.points) {
    w.Pair(0, "POINT");
    w.Pair(8, LayerOf(p.kind));
    w.Position(10, p.x, p.y, p.z);
  }
  for (const Primitive& p : plan.primitives) {
    if (p.part == PlanPart::kName) Text(w, dxf_layer::kNames, plan, p);
  }
  w.Pair(0, "ENDSEC");
  w.Pair(0, "EOF");
  return w.Take();
}

}  // namespace geo
