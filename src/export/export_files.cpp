#include "export/export_files.h"

#include <cctype>
#include <ctime>
#include <filesystem>

#include "export/coordinates.h"
#include "export/dxf.h"
#include "export/geographic.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/output_files.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

std::string Extension(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string ShortName(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }

}  // namespace

bool PlanFormatOf(const std::string& fileName, PlanFormat& format) {
  const std::string ext = Extension(fileName);
  if (ext == ".svg") {
    format = PlanFormat::kSvg;
  } else if (ext == ".pdf") {
    format = PlanFormat::kPdf;
  } else if (ext == ".dxf") {
    format = PlanFormat::kDxf;
  } else {
    return false;
  }
  return true;
}

bool CoordinateFormatOf(const std::string& fileName, CoordinateFormat& format) {
  const std::string ext = Extension(fileName);
  if (ext == ".csv") {
    format = CoordinateFormat::kCsv;
  } else if (ext == ".geojson") {
    format = CoordinateFormat::kGeoJson;
  } else {
    return false;
  }
  return true;
}

std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string ExportPlan(const ModuleState& state, const std::string& fileName, PlanOptions options,
                       PlanRenderer* renderer) {
  PlanFormat format;
  if (!PlanFormatOf(fileName, format) || (format != PlanFormat::kDxf && renderer == nullptr)) {
    throw RunError(kInvalidFilename);
  }
  if (options.date.empty()) options.date = TodayText();
  const ExportData data = CollectExportData(state);
  const Plan plan = BuildPlan(data, options);
  WriteWholeFile(fileName, format == PlanFormat::kDxf ? DxfText(data, plan) : renderer->Render(plan, format));
  std::string message = "Plan scris: " + ShortName(fileName) + " (" + plan.pageName + ", scara 1:";
  AppendInt(message, plan.scale);
  if (plan.ellipseFactor > 0) {
    message += ", elipse x";
    AppendInt(message, plan.ellipseFactor);
  }
  return message + ")";
}

std::string ExportCoordinates(const ModuleState& state, const std::string& fileName) {
  CoordinateFormat format;
  if (!CoordinateFormatOf(fileName, format)) throw RunError(kInvalidFilename);
  const ExportData data = CollectExportData(state);
  if (format == CoordinateFormat::kCsv) {
    WriteWholeFile(fileName, CoordinatesCsv(data));
  } else {
    Stereo70ToWgs84 transform;
    WriteWholeFile(fileName, CoordinatesGeoJson(data, transform));
  }
  std::string message = "Coordonate scrise: " + ShortName(fileName) + " (";
  AppendInt(message, static_cast<int64_t>(data.points.size()));
  return message + " puncte)";
}

}  // namespace geo
