/*
 * Checks the coordinate export in three ways: the names of the companion files derived from an
 * export path, the CSV and GeoJSON files written for the example network, and the older CSV
 * header. When ogr2ogr and ogrinfo are both on the PATH, the written files are also read back
 * through GDAL and converted to a Shapefile and a GeoPackage. The layer summary from ogrinfo is
 * then searched for the expected field types, geometries and feature counts. Without those tools,
 * the GDAL part is skipped once the plain-text checks have run.
 */
#include "export/export_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "example_network.h"

namespace geo {
namespace {

using test::ExampleNetwork;

// Each case pairs an export path with the file expected beside it. A CSV gets a .csvt types file,
// and a GeoJSON gets a sightings file with a suffix before the extension. The extension keeps its
// case, and in retea.v2.geojson only the last extension moves, giving retea.v2_vize.geojson.
TEST(ExportFiles, FilesBesideTheirCoordinates) {
  const struct {
    bool sightings;
    const char* file;
    const char* beside;
  } cases[] = {{false, "/a/retea.csv", "/a/retea.csvt"},
               {false, "/a/RETEA.CSV", "/a/RETEA.CSVT"},
               {true, "/a/retea.v2.geojson", "/a/retea.v2_vize.geojson"},
               {true, "retea.GeoJSON", "retea_vize.GeoJSON"}};
  for (const auto& c : cases) {
    // The flag picks which of the two naming functions is checked; the input path is printed on
    // failure.
    EXPECT_EQ(c.sightings ? SightingsFileName(c.file) : CsvTypesFileName(c.file), c.beside) << c.file;
  }
}

// std::system returns 0 only when both command -v lookups in the && chain succeed.
bool HaveGdal() { return std::system("command -v ogr2ogr >/dev/null 2>&1 && command -v ogrinfo >/dev/null 2>&1") == 0; }

// ogrinfo's summary of a file's layers; empty when it fails.
std::string Summary(const test::TempDir& dir, const std::string& file) {
  const std::string out = dir.File("summary.txt");
  // -ro opens read only, -al takes every layer and -so prints only the summary of fields, geometry
  // and feature count; stderr goes to the same file.
  if (std::system(("ogrinfo -ro -al -so '" + file + "' >'" + out + "' 2>&1").c_str()) != 0) return std::string();
  return test::ReadFile(out);
}

// The exported files as GDAL reads them, and converted by ogr2ogr to a
// Shapefile and a GeoPackage.
TEST(ExportFiles, CoordinatesThroughGdal) {
  ExampleNetwork run;
  const std::string csv = run.dir.File("puncte.csv");
  const std::string geojson = run.dir.File("retea.geojson");
  // Both exports write into the same directory. The returned message names each file with its
  // count, and the GeoJSON export also writes the sightings file.
  EXPECT_EQ(ExportCoordinates(run.state, csv), "Coordonate scrise: puncte.csv (18 puncte)");
  EXPECT_EQ(ExportCoordinates(run.state, geojson),
            "Coordonate scrise: retea.geojson (18 puncte) si retea_vize.geojson (15 vize)");
  // The first nine characters show that the first column, the point name, is declared as a quoted
  // String.
  EXPECT_EQ(test::ReadFile(run.dir.File("puncte.csvt")).substr(0, 9), "\"String\",");
  EXPECT_EQ(test::ReadFile(run.dir.File("retea_vize.geojson")).substr(0, 30), "{\n\"type\": \"FeatureCollection\",");
  // The checks above need only the files; everything below needs the GDAL tools.
  if (!HaveGdal()) GTEST_SKIP() << "GDAL (gdal-bin) is not installed";

  // The CSV's columns typed by its .csvt.
  const std::string columns = Summary(run.dir, csv);
  // The Real types listed here are the ones declared in the .csvt beside the CSV.
  for (const char* field : {"point: String", "north_x: Real", "east_y: Real", "sz: Real", "Feature Count: 18"}) {
    EXPECT_NE(columns.find(field), std::string::npos) << field << "\n" << columns;
  }
  const struct {
    const char* source;
    const char* geometry;
    const char* count;
  } layers[] = {{"retea.geojson", "Geometry: Point", "Feature Count: 18"},
                {"retea_vize.geojson", "Geometry: Line String", "Feature Count: 15"}};
  for (const auto& layer : layers) {
    const std::string source = run.dir.File(layer.source);
    // The stem is everything before the first dot, so the targets are retea.shp, retea.gpkg,
    // retea_vize.shp and retea_vize.gpkg.
    const std::string stem = std::string(layer.source).substr(0, std::string(layer.source).find('.'));
    for (const char* format : {"ESRI Shapefile", "GPKG"}) {
      const std::string target = run.dir.File(stem + (std::string(format) == "GPKG" ? ".gpkg" : ".shp"));
      const std::string command = "ogr2ogr -f '" + std::string(format) + "' '" + target + "' '" + source + "' 2>'" +
                                  run.dir.File("ogr2ogr.txt") + "'";
      // A failed conversion stops the test here and shows the stderr of ogr2ogr.
      ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << test::ReadFile(run.dir.File("ogr2ogr.txt"));
      const std::string summary = Summary(run.dir, target);
      EXPECT_NE(summary.find(layer.geometry), std::string::npos) << target << "\n" << summary;
      EXPECT_NE(summary.find(layer.count), std::string::npos) << target << "\n" << summary;
      // The transformation arrives with every feature (a Shapefile cuts
      // the field's name to ten characters).
      EXPECT_NE(summary.find(std::string(format) == "GPKG" ? "crs_transform: String" : "crs_transf: String"),
                std::string::npos)
          << target << "\n" << summary;
    }
  }
}

TEST(ExportFiles, LegacyCsvHeaderForEarlierScripts) {
  ExampleNetwork run;
  const std::string csv = run.dir.File("vechi.csv");
  CoordinateOptions options;
  options.csvLegacy = true;
  // With csvLegacy set, the header uses the short column names; 27 characters cover that header
  // line exactly, including its CRLF ending.
  ExportCoordinates(run.state, csv, options);
  EXPECT_EQ(test::ReadFile(csv).substr(0, 27), "point,x,y,z,kind,sx,sy,sz\r\n");
}

}  // namespace
}  // namespace geo
