/*
 * Reads, writes and summarizes the options of one field book, kept in <base>.VEL as "name: value"
 * lines. The read and write functions share the option names. LocalOriginText writes the local
 * origin in the form ParseLocalOrigin reads, so a written file reads back to the same options.
 * OptionsOf takes the same three options from the module state, and OptionsCaption condenses them
 * for the window's title.
 */
#include "app/network_options.h"

#include <cmath>
#include <string_view>

#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/output_files.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr std::string_view kConstrainedName = kConstrainedOption;
constexpr std::string_view kReduceName = kReduceOption;
constexpr std::string_view kLocalName = kLocalOption;
constexpr std::string_view kOriginName = "originea sistemului local";
// Bound on the absolute value of each local-origin coordinate; a larger one makes ParseLocalOrigin
// fail.
constexpr double kLargestCoordinate = 1e8;  // m, as in the coordinate lists

// A value with the decimals it needs, at most six.
void AppendValue(std::string& out, double v) {
  // Six decimals, then trailing zeros and a bare point are stripped: 1000.500000 becomes 1000.5
  // and 100.000000 becomes 100.
  std::string s = FormatFixed(v, 0, 6);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  out += s;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

NetworkOptions OptionsOf(const ModuleState& state) {
  // A check box counts as ticked only when its state holds exactly 1.
  return {state.constrainedAdjustment == 1, state.correctDistances == 1, state.localFrame};
}

bool ParseLocalOrigin(std::string_view text, LocalFrame& frame) {
  // x and y start unset; z starts at the frame's own height, so "x, y" leaves the height as it
  // was.
  double v[3] = {NO_VALUE, NO_VALUE, frame.z};
  int count = 0;
  for (;;) {
    const size_t comma = text.find(',');
    // A fourth field is refused before it is parsed: "1, 2, 3, 4" returns false.
    if (count == 3) return false;
    int status = 0;
    const std::string_view field = Trimmed(text.substr(0, comma));
    v[count++] = TextToNumber(field, status);
    // A field that is not a number, or exceeds kLargestCoordinate, returns at once, before frame
    // is written.
    if (status != 0 || std::fabs(v[count - 1]) > kLargestCoordinate) return false;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // A single value is not an origin. frame changes only here, after at least x and y have parsed.
  if (count < 2) return false;
  frame.x = v[0];
  frame.y = v[1];
  frame.z = v[2];
  return true;
}

std::string LocalOriginText(const LocalFrame& frame) {
  std::string text;
  AppendValue(text, frame.x);
  text += ", ";
  AppendValue(text, frame.y);
  text += ", ";
  AppendValue(text, frame.z);
  return text;
}

std::optional<NetworkOptions> ReadNetworkOptions(const std::string& baseName) {
  const std::string name = MakeFileName(baseName, ".VEL");
  TextFile file;
  try {
    file.OpenRead(name);
  } catch (const RunError& e) {
    // A missing file is not an error: the caller gets nullopt and keeps its own options. Any other
    // open failure propagates.
    if (e.code() == kFileNotFound) return std::nullopt;
    throw;
  }
  NetworkOptions options;
  // The line number used in error messages; it counts blank and skipped lines too, so it matches
  // the file.
  int32_t number = 0;
  while (!file.Eof()) {
    const std::string text = file.ReadLine();
    ++number;
    const std::string_view line = Trimmed(text);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    // A line without a colon is passed over, like a line with an unknown name.
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    // The origin is handled before the yes/no options because its value is a list of numbers, not
    // da or nu.
    if (key == kOriginName) {
      if (!ParseLocalOrigin(value, options.local)) {
        throw RunError(kInvalidInput, name, number,
                       "Originea sistemului local \"" + std::string(value) +
                           "\" nu este x, y, z (de exemplu 1000, 1000, 100). Bifati din nou optiunile in "
                           "fereastra, care rescrie fisierul.");
      }
      continue;
    }
    // Points at the field the name sets; an unknown name gives nullptr and the line is skipped.
    bool* target = key == kConstrainedName ? &options.constrained
                   : key == kReduceName    ? &options.reduce
                   : key == kLocalName     ? &options.local.on
                                           : nullptr;
    if (target == nullptr) continue;
    // Only the exact words da and nu are accepted. When a name repeats, the later line wins.
    if (value != "da" && value != "nu") {
      throw RunError(kInvalidInput, name, number,
                     "Optiunea \"" + std::string(key) + "\" are valoarea \"" + std::string(value) +
                         "\"; se scrie da sau nu. Bifati din nou optiunile in fereastra, care rescrie fisierul.");
    }
    *target = value == "da";
  }
  file.Close();
  return options;
}

void WriteNetworkOptions(const std::string& baseName, const NetworkOptions& options) {
  std::string text;
  // Each line ends with CR LF.
  text.append(kConstrainedName).append(options.constrained ? ": da\r\n" : ": nu\r\n");
  text.append(kReduceName).append(options.reduce ? ": da\r\n" : ": nu\r\n");
  // Files of field books with control points stay as they were.
  if (options.local != LocalFrame()) {
    // Written whenever the frame differs from a default LocalFrame, even when it is off, so a
    // changed origin is kept across runs.
    text.append(kLocalName).append(options.local.on ? ": da\r\n" : ": nu\r\n");
    text.append(kOriginName).append(": ").append(LocalOriginText(options.local)).append("\r\n");
  }
  WriteWholeFile(MakeFileName(baseName, ".VEL"), text);
}

std::string OptionsCaption(const NetworkOptions& options) {
  // With the local frame on, the constrained and reduce options are not named.
  if (options.local.on) return "sistem local";
  std::string caption = options.constrained ? "constransa" : "libera";
  caption += options.reduce ? "; distante reduse" : "; distante nereduse";
  return caption;
}

}  // namespace geo
