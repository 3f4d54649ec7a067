#pragma once
#include <optional>
#include <string>

#include "export/plan.h"

class QWidget;

namespace geo {

// "Exporta plan...": the file to write, proposed as the field book's base
// name with ".pdf"; the file type picks the format and, for PDF and SVG,
// the page (A3 or A4, in the orientation that allows the finer scale); below
// it the scale (the most detailed that fits, or a standard one) and whether
// the network goes on numbered sheets. nullopt when cancelled.
struct PlanTarget {
  std::string fileName;
  PlanOptions options;
};
std::optional<PlanTarget> AskPlanFile(QWidget* parent, const std::string& baseName);

// "Exporta coordonate...": the CSV, GeoJSON or LandXML file to write,
// proposed as the base name with ".csv"; nullopt when cancelled.
std::optional<std::string> AskCoordinatesFile(QWidget* parent, const std::string& baseName);

}  // namespace geo
