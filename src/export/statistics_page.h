#pragma once
#include "export/export_data.h"
#include "export/plan.h"

namespace geo {

// The page a reviewer reads the latest plane adjustment from, A4 portrait
// whatever the plan's paper: the options, s0 and the global test with its interval,
// verdict and reason, the outlier test; a histogram of the standardized
// residuals w under the standard normal curve; the flagged observations with
// the lines of their measurements in the field book; the largest |w|; the
// points' precision (the least precise first where not all fit, the rest
// being in <base>.PTS.csv). Its numbers are the report's, with the report's
// decimals. A Plan without a map (scale 0).
Plan BuildStatisticsPage(const ExportData& data, const PlanOptions& options);

}  // namespace geo
