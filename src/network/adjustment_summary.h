#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace geo {

// One observation's test as the report lists it, for the pages and files
// that show the adjustment beside the report.
struct TestedObservation {
  std::string from;
  std::string to;
  std::string kind;       // "dir", "dist" or "dh"
  double residual = 0;    // cc for directions, mm for lengths
  double redundancy = 0;
  bool tested = false;    // false: r is 0, and w and the MDB have no value
  double w = 0;
  double mdb = 0;         // cc or mm
  std::string flag;       // "", "eroare grosolana posibila" or "necontrolata"
  int32_t line = 0;       // of its measurement in the field book; 0 when not known
};

// The statistical tests of the latest plane adjustment, as its report gives
// them.
struct PlaneTestSummary {
  bool constrained = true;         // the control points kept their coordinates
  bool reduced = false;            // distances reduced to the projection plane
  bool local = false;              // a network without control points in a local frame
  double distanceCoefficient = 1;  // the reduction's coefficient
  int32_t f = 0;
  bool interval = false;  // false: no global test (f < 1 or no s0)
  double lower = 0;
  double upper = 0;
  std::string reason;     // why the global test rejected; empty when it did not
  bool outlierTest = false;
  double critical = 0;    // of |w|
  double delta0 = 0;
  std::vector<double> standardized;         // w of every tested observation, in equation order
  std::vector<TestedObservation> flagged;   // as the report lists them
  std::vector<TestedObservation> largest;   // the largest |w|, largest first
};

// The standard deviations of the heights of the latest height adjustment.
struct HeightSummary {
  bool present = false;     // false: no height adjustment since the provisional computation
  std::vector<double> sz;   // per station, m; NO_VALUE where the height was not adjusted
};

}  // namespace geo
