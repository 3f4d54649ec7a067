#pragma once
#include <string>

#include <QImage>
#include <vector>

#include "export/export_files.h"

namespace geo {

// The pages painted with Qt, each on a page of its size: PDF through
// QPdfWriter, SVG (the first page) through QSvgGenerator, at 100 dots per
// millimetre. Needs a QGuiApplication (the fonts; the "offscreen" platform
// will do).
class QtPlanRenderer : public PlanRenderer {
 public:
  std::string Render(const std::vector<Plan>& pages, PlanFormat format) override;
};

// A page as a picture at the given resolution, white behind it.
QImage PlanImage(const Plan& page, double dotsPerMm);

}  // namespace geo
