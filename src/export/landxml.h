#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "export/export_data.h"
#include "network/module_state.h"

namespace geo {

// A setup of the field book with its raw observations, as measured.
struct RawObservationRecord {
  std::string target;
  SightingKind sighting = SightingKind::kForesight;  // BS, FS or SS
  DistanceKind measurement = DistanceKind::kNone;    // SD, HD or HV
  int32_t line = 0;              // of the measurement, from 1
  double direction = NO_VALUE;   // grads
  double zenith = NO_VALUE;      // grads
  double distance = NO_VALUE;    // m, slope (SD) or horizontal (HD)
  double targetHeight = NO_VALUE;  // m
  bool faceRight = false;          // read face right: direction and zenith angle as read
};
struct RawSetup {
  std::string station;
  int32_t line = 0;  // of the STN record, from 1
  double instrumentHeight = NO_VALUE;
  std::vector<RawObservationRecord> observations;
};

// The setups of the state's network in field-book order, each with its
// measurements and side shots in field-book order, the readings as the
// instrument gave them (face right too).
std::vector<RawSetup> SurveySetups(const ModuleState& state);

// The results as LandXML 1.2: the units (metres, grads), the coordinate
// system (EPSG:3844), every point as a CgPoint ("northing easting
// [elevation]", its kind as the code), and a Survey with the setups and
// their raw observations (direction, zenith angle, slope or horizontal
// distance, target height, directFace="false" for a reading face right;
// instrument height of the setup).
std::string LandXmlText(const ExportData& data, const std::vector<RawSetup>& setups, const std::string& date,
                        const std::string& time);

}  // namespace geo
