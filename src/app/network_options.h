#pragma once
#include <optional>
#include <string>

#include "network/module_state.h"

namespace geo {

// The two options of the computations, as they belong to one field book.
struct NetworkOptions {
  bool constrained = true;  // "Compensare constransa pe reperi"
  bool reduce = false;      // "Corectez distante la planul de proiectie"
  friend bool operator==(const NetworkOptions&, const NetworkOptions&) = default;
};

NetworkOptions OptionsOf(const ModuleState& state);

// <base>.VEL, beside the field book: its options, one a line, in the words
// of the check boxes ("compensare constransa pe reperi: da"). nullopt when
// the file does not exist. A line it cannot read is an error that names the
// file and the line; lines of other names are passed over (a later version
// may add options), and an option the file leaves out keeps its default.
std::optional<NetworkOptions> ReadNetworkOptions(const std::string& baseName);
// Writes <base>.VEL whole, or leaves the earlier one as it was.
void WriteNetworkOptions(const std::string& baseName, const NetworkOptions& options);

// The options in a few words, for the window's title:
// "constransa; distante reduse", "libera; distante nereduse".
std::string OptionsCaption(const NetworkOptions& options);

}  // namespace geo
