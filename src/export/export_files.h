#pragma once
#include <string>
#include <vector>

#include "export/plan.h"
#include "network/module_state.h"

namespace geo {

enum class PlanFormat { kSvg, kPdf, kDxf };
enum class CoordinateFormat { kCsv, kGeoJson, kLandXml };

// The format a file name's extension names (".svg", ".pdf", ".dxf"; ".csv",
// ".geojson", ".xml"; case ignored); false for any other.
bool PlanFormatOf(const std::string& fileName, PlanFormat& format);
bool CoordinateFormatOf(const std::string& fileName, CoordinateFormat& format);

// Paints pages as a PDF or SVG document; the graphics library lives outside
// the computations.
class PlanRenderer {
 public:
  virtual ~PlanRenderer() = default;
  // The document's bytes; format is kSvg (the first page only) or kPdf (a
  // page each).
  virtual std::string Render(const std::vector<Plan>& pages, PlanFormat format) = 0;
};

// Writes the plan of the state's latest results to fileName, in the format
// its extension names; SVG and PDF need the renderer. With sheets the PDF
// holds the index and the sheets, the SVG and the DXF one drawing with the
// sheets' frames. The PDF ends with the statistics page after a plane
// adjustment. A plan without a date gets today's. Returns the message box's
// text. Throws RunError (kInvalidFilename for an extension of no plan format
// or a missing renderer, or the file errors).
std::string ExportPlan(const ModuleState& state, const std::string& fileName, PlanOptions options,
                       PlanRenderer* renderer);

// The statistics page of the latest plane adjustment alone, as PDF or SVG.
std::string ExportStatisticsPage(const ModuleState& state, const std::string& fileName, PlanOptions options,
                                 PlanRenderer* renderer);

struct CoordinateOptions {
  bool csvLegacy = false;  // the CSV header "point,x,y,z,..." of earlier versions
};

// Writes the state's points in the format fileName's extension names: CSV
// with its .csvt beside it; GeoJSON as two files, the points in fileName and
// the sightings in <name>_vize<ext>; LandXML with the points and the field
// book's setups. Returns the message box's text.
std::string ExportCoordinates(const ModuleState& state, const std::string& fileName,
                              const CoordinateOptions& options = {});

// The file beside a coordinate file: its .csvt, or the GeoJSON of its
// sightings.
std::string CsvTypesFileName(const std::string& csvFileName);
std::string SightingsFileName(const std::string& geoJsonFileName);

// Today's date, YYYY-MM-DD, and the time, HH:MM:SS, local time.
std::string TodayText();
std::string NowText();

}  // namespace geo
