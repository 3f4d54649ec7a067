#pragma once
#include <string>

#include "export/plan.h"
#include "network/module_state.h"

namespace geo {

enum class PlanFormat { kSvg, kPdf, kDxf };
enum class CoordinateFormat { kCsv, kGeoJson };

// The format a file name's extension names (".svg", ".pdf", ".dxf"; ".csv",
// ".geojson"; case ignored); false for any other.
bool PlanFormatOf(const std::string& fileName, PlanFormat& format);
bool CoordinateFormatOf(const std::string& fileName, CoordinateFormat& format);

// Paints a plan as a PDF or SVG document; the graphics library lives outside
// the computations.
class PlanRenderer {
 public:
  virtual ~PlanRenderer() = default;
  // The document's bytes; format is kSvg or kPdf.
  virtual std::string Render(const Plan& plan, PlanFormat format) = 0;
};

// Writes the plan of the state's latest results to fileName, in the format
// its extension names; SVG and PDF need the renderer. A plan without a date
// gets today's. Returns the message box's text. Throws RunError
// (kInvalidFilename for an extension of no plan format or a missing renderer,
// or the file errors).
std::string ExportPlan(const ModuleState& state, const std::string& fileName, PlanOptions options,
                       PlanRenderer* renderer);

// Writes the state's points (CSV), or points and sightings (GeoJSON), to
// fileName in the format its extension names. Returns the message box's text.
std::string ExportCoordinates(const ModuleState& state, const std::string& fileName);

// Today's date, YYYY-MM-DD, local time.
std::string TodayText();

}  // namespace geo
