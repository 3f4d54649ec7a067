#pragma once
#include <string>

#include "export/export_data.h"
#include "export/plan.h"

namespace geo {

// The DXF layers, one per kind of content.
namespace dxf_layer {
inline constexpr const char* kControl = "PUNCTE_CONTROL";
inline constexpr const char* kStations = "STATII";
inline constexpr const char* kOtherPoints = "ALTE_PUNCTE";
inline constexpr const char* kSightings = "VIZE";
inline constexpr const char* kNames = "NUME";
inline constexpr const char* kEllipses = "ELIPSE";
inline constexpr const char* kGrid = "CADRILAJ";
}  // namespace dxf_layer

// The plan as an ASCII DXF drawing (AutoCAD R12, which every CAD program
// reads), in true coordinates: the drawing's X is east (y), its Y north (x),
// its Z the height. Points are POINT entities (no Z where the point has no
// height), sightings LINEs (a flagged one in red), the magnified ellipses
// closed POLYLINEs, names and grid labels TEXTs where the plan puts them,
// sized for the plan's scale. Coordinates with 4 decimals.
std::string DxfText(const ExportData& data, const Plan& plan);

}  // namespace geo
