/*
 * Converts an instrument download into a field book and reports the result. ImportGsi does the
 * conversion, and Message turns its counts and written files into one sentence for the message
 * box. A RunError or an allocation failure is caught and shown in the error box instead.
 */
#include "app/import.h"

#include <filesystem>
#include <new>
#include <optional>

#include "network/gsi_import.h"
#include "textfile/errors.h"

namespace geo {

namespace {

std::string ShortName(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }

// Builds the summary from the counts. The label for the files follows their number: one file gives
// "Fisier scris: ", two give "Fisiere scrise: " and then both short names separated by ", ".
std::string Message(const std::string& gsiFile, const GsiImportResult& r) {
  std::string text = "Import din " + ShortName(gsiFile) + ": statii " + std::to_string(r.setups) + ", masuratori " +
                     std::to_string(r.measurements) + ", blocuri ignorate " + std::to_string(r.skipped) + ". ";
  if (r.measurements == 0) text += "Nicio masuratoare importata. ";
  text += r.written.size() == 1 ? "Fisier scris: " : "Fisiere scrise: ";
  for (size_t k = 0; k < r.written.size(); ++k) {
    if (k > 0) text += ", ";
    text += ShortName(r.written[k]);
  }
  return text + ".";
}

}  // namespace

Outcome ImportClick(const std::string& gsiFile, const std::string& fieldBook, bool stationCoordinates,
                    Platform& platform) {
  std::optional<RunError> failure;
  try {
    // Only the field book's base name is passed, so every output of the import is named after it.
    const GsiImportResult r = ImportGsi(gsiFile, BaseNameOf(fieldBook), stationCoordinates);
    platform.messages.ShowMessage(Message(gsiFile, r));
    // A download with no measurement is still reported in the message box, but it counts as
    // kFailed.
    return r.measurements > 0 ? Outcome::kDone : Outcome::kFailed;
  } catch (const RunError& e) {
    failure = e;
  } catch (const std::bad_alloc&) {
    failure = RunError(kOutOfMemory);
  }
  // The error box is shown after the catch blocks. If it does not answer true, the program ends
  // with status 0; otherwise kError goes back to the caller.
  if (!platform.messages.ShowError(ErrorBoxText(*failure))) platform.console.EndProgram(0);
  return Outcome::kError;
}

}  // namespace geo
