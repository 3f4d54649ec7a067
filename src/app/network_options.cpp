#include "app/network_options.h"

#include <string_view>

#include "textfile/errors.h"
#include "textfile/output_files.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr std::string_view kConstrainedName = kConstrainedOption;
constexpr std::string_view kReduceName = kReduceOption;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

NetworkOptions OptionsOf(const ModuleState& state) {
  return {state.constrainedAdjustment == 1, state.correctDistances == 1};
}

std::optional<NetworkOptions> ReadNetworkOptions(const std::string& baseName) {
  const std::string name = MakeFileName(baseName, ".VEL");
  TextFile file;
  try {
    file.OpenRead(name);
  } catch (const RunError& e) {
    if (e.code() == kFileNotFound) return std::nullopt;
    throw;
  }
  NetworkOptions options;
  int32_t number = 0;
  while (!file.Eof()) {
    const std::string text = file.ReadLine();
    ++number;
    const std::string_view line = Trimmed(text);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, colon));
    bool* target = key == kConstrainedName ? &options.constrained : key == kReduceName ? &options.reduce : nullptr;
    if (target == nullptr) continue;
    const std::string_view value = Trimmed(line.substr(colon + 1));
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
  text.append(kConstrainedName).append(options.constrained ? ": da\r\n" : ": nu\r\n");
  text.append(kReduceName).append(options.reduce ? ": da\r\n" : ": nu\r\n");
  WriteWholeFile(MakeFileName(baseName, ".VEL"), text);
}

std::string OptionsCaption(const NetworkOptions& options) {
  std::string caption = options.constrained ? "constransa" : "libera";
  caption += options.reduce ? "; distante reduse" : "; distante nereduse";
  return caption;
}

}  // namespace geo
