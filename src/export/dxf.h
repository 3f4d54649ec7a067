#pragma once
#include <string>
#include <vector>

#include "export/export_data.h"
#include "export/plan.h"

namespace geo {

// The DXF layers, one per kind of content.
namespace dxf_layer {
inline constexpr const char* kControl = "PUNCTE_CONTROL";
inline constexpr const char* kStations = "STATII";
inline constexpr const char* kResection = "PUNCTE_RETROINTERSECTATE";
inline constexpr const char* kIntersection = "PUNCTE_INTERSECTATE";
inline constexpr const char* kPolar = "PUNCTE_POLARE";
inline constexpr const char* kSideShots = "PUNCTE_RADIATE";
inline constexpr const char* kSightings = "VIZE";                  // measured from both ends
inline constexpr const char* kOneWay = "VIZE_UNILATERALE";         // measured from one end
inline constexpr const char* kFlagged = "VIZE_SEMNALATE";          // a possible gross error, red
inline constexpr const char* kNames = "NUME";
inline constexpr const char* kHeights = "COTE";
inline constexpr const char* kEllipses = "ELIPSE";
inline constexpr const char* kGrid = "CADRILAJ";
inline constexpr const char* kSheets = "FOI";
}  // namespace dxf_layer

// The layer of a kind of point and the name of its block.
const char* DxfPointLayer(PointKind kind);
const char* DxfBlockName(PointKind kind);

// The plan as an ASCII DXF drawing (AutoCAD R12, which every CAD program
// reads), in true coordinates: the drawing's X is east (y), its Y north (x),
// its Z the height. Each point is a POINT entity (no Z where the point has no
// height) and an INSERT of its kind's block (the plan's symbol, drawn in
// millimetres of paper and inserted at the plan's scale) with the attributes
// NUME, COTA and TIP; each on its kind's layer. Sightings and the magnified
// ellipses are 3D polylines at their points' heights (0 where a point has
// none); names and leaders where the plan puts them, heights below the
// names, grid lines and labels, sized for the plan's scale; with sheets,
// their frames and numbers. Coordinates with 4 decimals.
std::string DxfText(const ExportData& data, const Plan& plan, const std::vector<Sheet>& sheets = {});

}  // namespace geo
