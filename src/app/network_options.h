#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "network/module_state.h"

namespace geo {

// The options of the computations, as they belong to one field book.
struct NetworkOptions {
  NetworkOptions(bool constrained = true, bool reduce = false, LocalFrame local = {})
      : constrained(constrained), reduce(reduce), local(local) {}
  bool constrained;  // "Compensare constransa pe reperi"
  bool reduce;       // "Corectez distante la planul de proiectie"
  LocalFrame local;  // "Sistem local", with the first station's x, y and height
  friend bool operator==(const NetworkOptions&, const NetworkOptions&) = default;
};

// "x, y" or "x, y, z" (blanks around the commas allowed): the first
// station's position and height in a local frame, into frame (z keeps its
// value when not given). false, and frame as it was, when the text is not
// that or a value exceeds 100 000 km.
bool ParseLocalOrigin(std::string_view text, LocalFrame& frame);
// The same as the text ParseLocalOrigin reads: "1000, 1000, 100".
std::string LocalOriginText(const LocalFrame& frame);

NetworkOptions OptionsOf(const ModuleState& state);

// <base>.VEL, beside the field book: its options, one a line, in the words
// of the check boxes ("compensare constransa pe reperi: da"; the local frame,
// when it is on or has other values than the defaults, as "sistem local: da"
// and "originea sistemului local: 1000, 1000, 100"). nullopt when
// the file does not exist. A line it cannot read is an error that names the
// file and the line; lines of other names are passed over (a later version
// may add options), and an option the file leaves out keeps its default.
std::optional<NetworkOptions> ReadNetworkOptions(const std::string& baseName);
// Writes <base>.VEL whole, or leaves the earlier one as it was.
void WriteNetworkOptions(const std::string& baseName, const NetworkOptions& options);

// The options in a few words, for the window's title:
// "constransa; distante reduse", "libera; distante nereduse", "sistem local"
// (where the other two do not apply).
std::string OptionsCaption(const NetworkOptions& options);

}  // namespace geo
