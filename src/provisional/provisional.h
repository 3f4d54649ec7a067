#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/field_book.h"
#include "network/module_state.h"
#include "network/readers.h"
#include "provisional/local_frame.h"
#include "provisional/passes.h"
#include "provisional/repeated.h"
#include "textfile/console.h"

namespace geo {

// What "Coordonate provizorii" finds: the network with provisional
// coordinates, the distance coefficient and the points fixed by
// intersection or resection.
struct ProvisionalResult {
  Network network;
  bool coefficientComputed = false;  // there were control points and the reduction was asked for
  double coefficient = 1.0;
  int32_t controlPointCount = 0;
  std::vector<PointFix> fixes;
  // Per point: how the final candidates placed it (empty when the passes
  // did not run).
  std::vector<PointCheck> checks;
  std::vector<uint8_t> given;  // per point: coordinates given, not computed
  int32_t passes = 0;          // of the refinement
  double lastChange = 0;       // m, the largest move of the last refinement pass
  bool settled = true;
  std::vector<RepeatedMeasurement> repeated;
  // The frame of a network without control points (off: the control points
  // placed it), and where it started.
  LocalFrame frame;
  LocalFrameStart localStart;
  std::string optionsLine;  // the report's first line: the options it ran with
  // Empty when some point got plane coordinates; else why none did.
  std::string noPosition;
  // What was passed over, each "<file>, linia <n>: ..." or a note of the
  // passes, for the report.
  std::vector<std::string> warnings;
};

// Builds the network from the field book and the control list, computes the
// distance coefficient and runs the passes. Running out of memory is an error
// that names the field book and how many point names it held. With the local
// frame on, the network starts in it; a control point of the field book is
// then an error that names it in the control list, since the frame would
// pass it over.
ProvisionalResult ComputeProvisional(const FieldBook& book, ControlList& controls, bool constrained, bool reduce,
                                     Console& console, const LocalFrame& local = {});

// How "Coordonate provizorii" ended, when it ran to its end.
struct ProvisionalEnd {
  bool located = true;  // some point got coordinates
  std::string message;  // for the message box, when none did
};

// "Coordonate provizorii": reads <base>.RAW and <base>.REP (which a local
// frame does not need), computes, then
// writes the report <base>.RAP, <base>.PRO, an empty <base>.TXT (and removes
// an old <base>.RAD), and makes the network the state's, at the coordinates
// as <base>.PRO holds them. Uses the state's
// base name and options. The earlier network is dropped first: a failure
// leaves no network, and every file as it was. When no point got
// coordinates only the report, which says why, is written, and no network is
// left.
ProvisionalEnd ComputeProvisionalCoordinates(ModuleState& state, Console& console);

}  // namespace geo
