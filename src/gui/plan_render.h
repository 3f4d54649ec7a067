#pragma once
#include <string>

#include "export/export_files.h"

namespace geo {

// The plan painted with Qt on a page of its size: PDF through QPdfWriter,
// SVG through QSvgGenerator, at 100 dots per millimetre. Needs a QGuiApplication
// (the fonts; the "offscreen" platform will do).
class QtPlanRenderer : public PlanRenderer {
 public:
  std::string Render(const Plan& plan, PlanFormat format) override;
};

}  // namespace geo
