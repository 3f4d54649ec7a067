#pragma once
#include <cstdint>

namespace geo {

// What an iteration is working on, so that an operation that fails is
// blamed on its cause: a measurement (its field-book line and its two
// points), a setup (its line and station) or a point (no line). The steps
// keep it up to date as they go.
struct WorkPlace {
  int32_t line = 0;  // in the field book; 0 for a point, or nothing known
  int32_t from = -1;
  int32_t to = -1;

  void Measurement(int32_t fieldBookLine, int32_t station, int32_t point) {
    line = fieldBookLine;
    from = station;
    to = point;
  }
  void Setup(int32_t fieldBookLine, int32_t station) { Measurement(fieldBookLine, station, -1); }
  void Point(int32_t point) { Measurement(0, point, -1); }
  void Clear() { Measurement(0, -1, -1); }
};

}  // namespace geo
