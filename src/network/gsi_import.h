#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network/gsi.h"

namespace geo {

// A download of a Leica total station turned into the field book's setups
// and measurements, with what was not taken over.

// One observation block: a sighting and its measurement.
struct GsiMeasurement {
  int32_t line = 0;
  std::string target;
  GsiValue direction;                    // grads, as read (face right too)
  std::optional<GsiValue> zenith;        // grads
  std::optional<GsiValue> distance;      // m
  bool horizontal = false;               // the distance is the horizontal one: the block has no slope distance
  std::optional<GsiValue> targetHeight;  // m
};

// One setup block and the observation blocks after it.
struct GsiSetup {
  int32_t line = 0;
  std::string station;
  std::optional<GsiValue> instrumentHeight;  // m
  // The station's coordinates as the instrument had them: x north (word
  // 85), y east (84), z the height (86).
  std::optional<GsiValue> x;
  std::optional<GsiValue> y;
  std::optional<GsiValue> z;
  std::vector<GsiMeasurement> measurements;
};

// A block passed over or a station without coordinates (count 1), or one
// kind of word not taken over or missing: the line where it first occurs and
// how many blocks have it.
struct GsiNote {
  int32_t line = 0;
  std::string text;
  int32_t count = 1;
};

struct GsiDownload {
  std::string fileName;
  bool gsi8 = false;   // some words have 8 characters of data
  bool gsi16 = false;  // some have 16
  std::vector<GsiSetup> setups;
  std::vector<GsiNote> skipped;  // in line order
  std::vector<GsiNote> notes;    // in the order first met
  int32_t Measurements() const;
};

// Reads a GSI download. A block with an angle is a measurement of the
// setup before it: the target is word 11, the direction word 21, the zenith
// angle word 22, the distance the slope distance (31), else the horizontal
// one (32), the target height word 87 (when the block has none, the last
// one read: the instrument keeps it until it is changed). A block without an
// angle that has a station's words (84-86, 88) is a setup: the station is
// word 11, the instrument height word 88 (or, without it, that of its first
// measurement). Other blocks (codes, blocks without an angle, measurements
// before the first setup, a word twice) are passed over and noted.
//
// What the field book could not hold stops the reading with RunError 106
// naming the file, the line and the word: a malformed word, a direction or
// zenith angle outside 0..400 g, a zenith angle of 0 or 200 g with a
// distance, a distance below 0 or over 100 km, a height over 100 m.
GsiDownload ReadGsiDownload(const std::string& fileName);

struct GsiImportResult {
  int32_t setups = 0;
  int32_t measurements = 0;
  int32_t skipped = 0;
  std::vector<std::string> written;  // the files written, in order
};

// Reads the download gsiFile and writes, all or none, <base>.RAW (the field
// book: per setup an STN line, per measurement a sighting, BS to the setup's
// first target and FS to the others, with an SD line, HD without a slope
// distance, HV without a distance), <base>.IMP (the report of the import:
// the counts, the setups, every block passed over with its line, the words
// not taken over) and, with stationCoordinates, <base>.REP (the stations'
// coordinates). Coordinates that several stations share are an instrument's
// placeholders, not the points': they are refused (RunError 106 naming the
// stations), and so is a station with two positions. Without a measurement
// only <base>.IMP is written.
GsiImportResult ImportGsi(const std::string& gsiFile, const std::string& base, bool stationCoordinates);

}  // namespace geo
