/*
 * Links the export commands to the writers. Each command picks the format from the file's
 * extension, gathers ExportData from the state and builds the plan pages or coordinate texts. It
 * then writes the file or files and returns a status message for the user. SVG and PDF plans go
 * through the given PlanRenderer, while DXF is produced directly and needs none. Where one export
 * produces two files, WriteFiles writes them together through OutputFiles.
 */
#include "export/export_files.h"

#include <cctype>
#include <ctime>
#include <filesystem>

#include "export/coordinates.h"
#include "export/dxf.h"
#include "export/geographic.h"
#include "export/landxml.h"
#include "export/statistics_page.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/output_files.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

// Lowercased so that "PLAN.PDF" and "plan.pdf" select the same format.
std::string Extension(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string ShortName(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }

std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // 16 bytes hold the longest text made here, the 10 characters of a date plus the terminator.
  char text[16];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// Several files as one: all written, or none.
void WriteFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  OutputFiles out;
  for (const auto& [name, bytes] : files) {
    TextFile file;
    // Each file is rewritten through out; nothing is committed until every file has been written
    // and closed.
    out.Rewrite(file, name);
    file.Write(bytes);
    file.Close();
  }
  out.Commit();
}

std::string Count(size_t n, const char* what) {
  std::string s;
  AppendInt(s, static_cast<int64_t>(n));
  return s + " " + what;
}

}  // namespace

// Returns false and leaves format untouched for any other extension.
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
  } else if (ext == ".xml") {
    format = CoordinateFormat::kLandXml;
  } else {
    return false;
  }
  return true;
}

std::string TodayText() { return LocalTime("%Y-%m-%d"); }

std::string NowText() { return LocalTime("%H:%M:%S"); }

std::string CsvTypesFileName(const std::string& csvFileName) {
  std::filesystem::path p(csvFileName);
  const std::string ext = p.extension().string();
  // The same case as the extension's: GDAL looks for it beside the file.
  const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext.back()));
  // "pts.csv" becomes "pts.csvt" and "PTS.CSV" becomes "PTS.CSVT"; only the extension's last
  // character decides the case.
  return p.replace_extension(ext + (upper ? "T" : "t")).string();
}

std::string SightingsFileName(const std::string& geoJsonFileName) {
  std::filesystem::path p(geoJsonFileName);
  const std::string ext = p.extension().string();
  // "out/puncte.geojson" becomes "out/puncte_vize.geojson", keeping the folder and the extension.
  return (p.parent_path() / (p.stem().string() + "_vize" + ext)).string();
}

std::string ExportPlan(const ModuleState& state, const std::string& fileName, PlanOptions options,
                       PlanRenderer* renderer) {
  PlanFormat format;
  // Only DXF can be written without a renderer. Any other format without one, or an unknown
  // extension, raises kInvalidFilename.
  if (!PlanFormatOf(fileName, format) || (format != PlanFormat::kDxf && renderer == nullptr)) {
    throw RunError(kInvalidFilename);
  }
  if (options.date.empty()) options.date = TodayText();
  // Sheets need a scale, so a scale of 0 or less becomes 1:1000.
  if (options.sheets && options.scale <= 0) options.scale = 1000;
  const ExportData data = CollectExportData(state);
  std::vector<Sheet> sheets;
  if (options.sheets) sheets = DivideIntoSheets(data, options);
  // A division into one sheet or none is drawn as a single plan. The vector itself is kept, so a
  // DXF still receives that one sheet's frame.
  if (sheets.size() <= 1) options.sheets = false;

  std::vector<Plan> pages;
  if (format == PlanFormat::kPdf) {
    pages = BuildPlanPages(data, options);
    // PDF pages come from BuildPlanPages, and a statistics page is appended only after a plane
    // adjustment.
    if (data.plane.present) pages.push_back(BuildStatisticsPage(data, options));
  } else if (options.sheets) {
    pages.push_back(BuildWholeDrawing(data, options, sheets));
  } else {
    pages.push_back(BuildPlan(data, options));
  }
  // The plan whose scale and ellipses the message tells: a sheet's.
  const Plan& plan = pages[options.sheets && format == PlanFormat::kPdf ? 1 : 0];
  WriteWholeFile(fileName, format == PlanFormat::kDxf ? DxfText(data, pages.front(), sheets)
                                                      : renderer->Render(pages, format));
  std::string message = "Plan scris: " + ShortName(fileName) + " (" + plan.pageName + ", scara 1:";
  AppendInt(message, plan.scale);
  if (options.sheets) message += ", " + Count(sheets.size(), "foi");
  if (plan.ellipseFactor > 0) {
    message += ", elipse x";
    AppendInt(message, plan.ellipseFactor);
  }
  size_t numbered = 0;
  // Names moved to a page's list are counted over all pages, the statistics page included.
  for (const Plan& p : pages) numbered += p.numberedNames.size();
  if (numbered > 0) message += ", " + Count(numbered, "nume in lista foii");
  return message + ")";
}

std::string ExportStatisticsPage(const ModuleState& state, const std::string& fileName, PlanOptions options,
                                 PlanRenderer* renderer) {
  PlanFormat format;
  if (!PlanFormatOf(fileName, format) || format == PlanFormat::kDxf || renderer == nullptr) {
    throw RunError(kInvalidFilename);
  }
  if (options.date.empty()) options.date = TodayText();
  const ExportData data = CollectExportData(state);
  WriteWholeFile(fileName, renderer->Render({BuildStatisticsPage(data, options)}, format));
  return "Pagina de statistica scrisa: " + ShortName(fileName);
}

std::string ExportCoordinates(const ModuleState& state, const std::string& fileName,
                              const CoordinateOptions& options) {
  CoordinateFormat format;
  if (!CoordinateFormatOf(fileName, format)) throw RunError(kInvalidFilename);
  const ExportData data = CollectExportData(state);
  const std::string points = Count(data.points.size(), "puncte");
  switch (format) {
    case CoordinateFormat::kCsv:
      // The CSV and its type file go out together, with the type file named by CsvTypesFileName.
      WriteFiles({{fileName, CoordinatesCsv(data, options.csvLegacy)}, {CsvTypesFileName(fileName), CoordinatesCsvTypes()}});
      return "Coordonate scrise: " + ShortName(fileName) + " (" + points + ")";
    case CoordinateFormat::kGeoJson: {
      // A fresh transform is used for each export, and CoordinatesGeoJson reads its operations
      // into both files.
      Stereo70ToWgs84 transform;
      const GeoJsonFiles files = CoordinatesGeoJson(data, transform);
      const std::string sightings = SightingsFileName(fileName);
      WriteFiles({{fileName, files.points}, {sightings, files.sightings}});
      return "Coordonate scrise: " + ShortName(fileName) + " (" + points + ") si " + ShortName(sightings) + " (" +
             Count(data.sightings.size(), "vize") + ")";
    }
    case CoordinateFormat::kLandXml: {
      const std::vector<RawSetup> setups = SurveySetups(state);
      size_t observations = 0;
      // The message counts the observations of all setups together.
      for (const RawSetup& s : setups) observations += s.observations.size();
      WriteWholeFile(fileName, LandXmlText(data, setups, TodayText(), NowText()));
      return "LandXML scris: " + ShortName(fileName) + " (" + points + ", " + Count(setups.size(), "statii") + ", " +
             Count(observations, "observatii") + ")";
    }
  }
  // Reached only for a format value outside the three cases.
  return std::string();
}

}  // namespace geo
