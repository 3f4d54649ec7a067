#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace geo {

// A field without value holds exactly this; every test is an exact comparison.
constexpr double NO_VALUE = -9999.0;
// FindStation's answer for a name that is not in the table.
constexpr int32_t NOT_FOUND = -9999;

// One point of the network.
struct Statie {
  std::string name;
  int32_t isControl = 0;
  double x = NO_VALUE;
  double y = NO_VALUE;
  double z = NO_VALUE;
  double instrumentHeight = NO_VALUE;
  double orientation = NO_VALUE;
  double dx = 0;
  double dy = 0;
  double dz = 0;
};

// What station i measured to point j: links[i][j].
struct Legaturi {
  double direction = NO_VALUE;
  double zenith = NO_VALUE;
  double distance = NO_VALUE;
  double targetHeight = NO_VALUE;
  double directionCorrection = 0;
  double distanceCorrection = 0;
  double heightDiffCorrection = 0;
};

// One line of the control-point file.
struct Reper {
  std::string name;
  double x = 0;
  double y = 0;
  double z = 0;
};

// The module state: the only channel between the window and the computations.
struct ModuleState {
  std::string baseName;
  int32_t constrainedAdjustment = 1;
  int32_t correctDistances = 0;
  int32_t errorFlag = 0;
  int32_t planeIterationCount = 0;
  int32_t heightIterationCount = 0;
  double distanceCoefficient = 1.0;
  int32_t lastStationIndex = 0;
  std::vector<Statie> stations;
  std::vector<std::vector<Legaturi>> links;
  // Name -> index of stations, kept by AddStation/ResetStations for FindStation.
  std::unordered_map<std::string, int32_t> stationIndex;
};

// Index of the first station whose name equals name exactly, or NOT_FOUND.
int32_t FindStation(const ModuleState& state, const std::string& name);
// Empties the station table (lastStationIndex := -1) and its name index.
void ResetStations(ModuleState& state);
// Appends a station with the name; returns its index (lastStationIndex).
int32_t AddStation(ModuleState& state, const std::string& name);
// Sizes the link table to the stations, every cell reset.
void ResetLinks(ModuleState& state);

// Takes the next field off the front of line (separator sep); empty fields
// are skipped; when no separator is left the rest is returned and stays.
std::string NextField(std::string& line, char sep);
// The same; noSeparatorLeft tells that the last search found no separator, so
// the field is the rest of the line and no further field exists.
std::string NextField(std::string& line, char sep, bool& noSeparatorLeft);
// The text with every occurrence of c removed.
std::string RemoveChar(const std::string& text, char c);

}  // namespace geo
