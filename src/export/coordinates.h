#pragma once
#include <string>

#include "export/export_data.h"
#include "export/geographic.h"

namespace geo {

// The points as CSV (RFC 4180, CR LF): the header
// "point,north_x,east_y,z,kind,sx,sy,sz" (legacy: "point,x,y,z,kind,sx,sy,sz"
// as earlier versions wrote it), then one row per point: x (north), y
// (east), z with 3 decimals, the kind's name, the standard deviations with 4
// decimals; a field without value is empty.
std::string CoordinatesCsv(const ExportData& data, bool legacyHeader = false);
// The column types of that file as GDAL reads them from the .csvt beside it.
std::string CoordinatesCsvTypes();

// The points, and the sightings, each a GeoJSON (RFC 7946) FeatureCollection
// of one geometry type (Point; LineString): WGS 84 longitude and latitude
// with 10 decimals; the plane coordinates, kind and precision of the points,
// the ends and flags of the sightings as properties, and in every feature the
// transformation PROJ used and its accuracy (crs_transform, crs_accuracy_m),
// which the collection's "properties" repeat with the systems and the
// adjustment's s0. One transformation object for both files, so that both
// name the same.
struct GeoJsonFiles {
  std::string points;
  std::string sightings;
};
GeoJsonFiles CoordinatesGeoJson(const ExportData& data, Stereo70ToWgs84& transform);

}  // namespace geo
