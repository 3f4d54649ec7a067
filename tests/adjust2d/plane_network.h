#pragma once
// Field books made from known true coordinates, for the plane adjustment tests.
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "network/model.h"
#include "support/field_book_writer.h"
#include "support/survey_files.h"
#include "support/test_support.h"

namespace geo::test {

struct Setup {
  int32_t station;               // index into points
  double orientation;            // true bearing minus reading, grads
  std::vector<int32_t> targets;  // sighted points, in field-book order
};

struct PlaneNetwork {
  std::vector<TruePoint> points;
  std::vector<Setup> setups;
  double directionNoise = 0;  // standard deviation, grads
  double distanceNoise = 0;   // metres
  uint32_t seed = 1;
  bool distances = true;  // "SD" records; "HV" (no distance) otherwise

  std::string Raw() const;
  std::string Rep() const;
};

// Writes <base>.RAW and <base>.REP into the folder and runs the provisional
// computation; the state is ready for the plane iterations.
struct PlaneRun : SurveyFiles {
  PlaneRun(const PlaneNetwork& network, bool constrained);
  std::string File(const std::string& suffix) const { return base + suffix; }
  // Coordinates of <base>.PRO by name.
  std::map<std::string, std::pair<double, double>> ReadPro() const;
  // The report from the last plane iteration's header on.
  std::string LastSection() const;

  const std::string base = state.baseName;
};

// The network used by several tests: three control points, four new points,
// every station sighting its neighbours.
PlaneNetwork SmallNetwork();

// A matrix dump read back: header and elements.
struct Dump {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<double> data;
  double operator()(int32_t i, int32_t j) const { return data[static_cast<size_t>(i) * cols + j]; }
};
Dump ReadDump(const std::string& path);

}  // namespace geo::test
