/*
 * Places the first setup, in setup order, that sights another point with a direction: its station
 * becomes a control point at the frame's coordinates, and its orientation is fixed so that the
 * lowest-indexed such measurement reads as bearing 0.
 */
#include "provisional/local_frame.h"

#include "numeric/angles.h"

namespace geo {

LocalFrameStart StartLocalFrame(Network& network, const LocalFrame& frame) {
  LocalFrameStart start;
  for (int32_t s = 0; s < network.SetupCount() && !start.started; ++s) {
    const int32_t station = network.SetupAt(s).station;
    // Its measurements come by target; the first read is the lowest index.
    for (int32_t k : network.MeasurementsOf(s)) {
      const Measurement& m = network.MeasurementAt(k);
      if (m.point == station || m.direction == NO_VALUE) continue;
      // The outer loop stops after this setup, so only its measurements compete.
      if (!start.started || k < start.measurement) start = {true, s, k};
    }
  }
  if (!start.started) return start;
  Setup& setup = network.SetupAt(start.setup);
  Statie& station = network[setup.station];
  station.isControl = 1;
  station.x = station.givenX = frame.x;
  station.y = station.givenY = frame.y;
  station.z = station.givenZ = frame.z;
  setup.orientation = NormalizeGrad(-network.MeasurementAt(start.measurement).direction);
  setup.orientationGiven = true;
  return start;
}

}  // namespace geo
