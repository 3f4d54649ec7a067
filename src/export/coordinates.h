#pragma once
#include <string>

#include "export/export_data.h"
#include "export/geographic.h"

namespace geo {

// The points as CSV (RFC 4180, CR LF): the header "point,x,y,z,kind,sx,sy,sz",
// then one row per point: x, y, z with 3 decimals, the kind's name, the
// standard deviations with 4 decimals; a field without value is empty.
std::string CoordinatesCsv(const ExportData& data);

// The points and the sightings as GeoJSON (RFC 7946): WGS 84 longitude and
// latitude with 10 decimals, the plane coordinates, kind and precision as
// properties, and in the collection's "properties" the systems and the
// transformation that PROJ used.
std::string CoordinatesGeoJson(const ExportData& data, Stereo70ToWgs84& transform);

}  // namespace geo
