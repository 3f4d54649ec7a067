#include "app/handlers.h"

#include <filesystem>
#include <new>
#include <utility>

#include "adjust1d/height_model.h"
#include "adjust2d/plane_model.h"
#include "drawing/draw_network.h"
#include "provisional/provisional.h"
#include "provisional/radiate.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr const char* kChooseFileFirst = "Mai intai alege fisierul cu masuratori !";
constexpr const char* kTooFewPoints = "Nu sunt suficente date (puncte prea putine) ca sa fac calculele";

// Shows the error box of a failed computation; Cancel ends the program.
void ReportRunError(int code, Platform& platform) {
  if (!platform.messages.ShowError(ErrorBoxText(RunErrorMessage(code)))) {
    platform.console.EndProgram(0);
  }
}

// Runs one handler's work; a file or arithmetic failure ends it there and is
// shown in the error box. Returns false when the work stopped on a failure.
template <typename Work>
bool Guarded(Platform& platform, Work&& work) {
  int code = 0;
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const RunError& e) {
    if (EndsProgram(e.code())) {
      // A programming error: its line on the console, and the program ends.
      platform.console.WriteLine(e.what());
      platform.console.EndProgram(0);
    }
    code = e.code();
  } catch (const std::bad_alloc&) {
    code = kOutOfMemory;
  }
  ReportRunError(code, platform);
  return false;
}

// A computation's message box comes after the report is shown.
void ShowMessage(Platform& platform, const std::string& message) {
  if (!message.empty()) platform.messages.ShowMessage(message);
}

}  // namespace

std::string BaseNameOf(const std::string& fileName) {
  // The folder may hold dots of its own (/home/ana.pop, ./data, site.old):
  // only the file's own name is cut. Both separators count, so a Windows
  // path keeps its folder too.
  const size_t slash = fileName.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Leading dots belong to the name (a hidden file), not to its extension.
  while (nameStart < fileName.size() && fileName[nameStart] == '.') ++nameStart;
  const size_t dot = fileName.find('.', nameStart);
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void FormCreate(ModuleState& state, FormView& view) {
  state.planeIterationCount = 0;
  state.errorFlag = 0;
  state.constrainedAdjustment = 1;
  state.correctDistances = 0;
  view.checkBox1 = true;
  view.checkBox2 = false;
  view.edit2 = FormatInt(state.planeIterationCount);
  view.button6Enabled = false;
  view.edit3 = FormatInt(state.heightIterationCount);
}

void CheckBox1Change(ModuleState& state, FormView& view) { state.constrainedAdjustment = view.checkBox1 ? 1 : 0; }

void CheckBox2Change(ModuleState& state, FormView& view) { state.correctDistances = view.checkBox2 ? 1 : 0; }

void Button2Click(ModuleState& state, FormView& view, const std::string& dialogFileName) {
  state.baseName = BaseNameOf(dialogFileName);
  view.edit1 = state.baseName;
}

void ReloadReport(const ModuleState& state, FormView& view) {
  view.memo.clear();
  const std::string name = MakeFileName(state.baseName, ".RAP");
  TextFile report;
  report.OpenRead(name);
  // Built apart and moved in at once: a report of many megabytes must not be
  // copied line by line into the control.
  std::string text;
  std::error_code sizeUnknown;
  const auto size = std::filesystem::file_size(name, sizeUnknown);
  if (!sizeUnknown) text.reserve(size + size / 32 + 2);  // room for LF -> CR LF
  do {
    text += report.ReadLine();
    text += "\r\n";
  } while (!report.Eof());
  report.Close();
  view.memo = std::move(text);
}

void Button3Click(ModuleState& state, FormView& view, Platform& platform) {
  if (state.baseName.empty()) {
    platform.messages.ShowMessage(kChooseFileFirst);
    return;
  }
  Guarded(platform, [&] {
    ComputeProvisionalCoordinates(state, platform.console);
    if (state.errorFlag == 0) {
      view.edit2 = FormatInt(state.planeIterationCount);
      ReloadReport(state, view);
      view.button6Enabled = false;
    }
  });
}

void Button4Click(ModuleState& state, FormView& view, Platform& platform) {
  if (state.LastStationIndex() <= 0) {
    platform.messages.ShowMessage(kTooFewPoints);
    return;
  }
  Guarded(platform, [&] {
    const PlaneIteration it = Adjust2DIteration(state, platform.console);
    if (state.errorFlag == 0) {
      view.edit2 = FormatInt(state.planeIterationCount);
      ReloadReport(state, view);
      view.button6Enabled = true;
    }
    ShowMessage(platform, it.result.message);
  });
}

void Button7Click(ModuleState& state, FormView& view, Platform& platform) {
  if (state.LastStationIndex() <= 0) {
    platform.messages.ShowMessage(kTooFewPoints);
    return;
  }
  Guarded(platform, [&] {
    const HeightIteration it = Adjust1DIteration(state, platform.console);
    if (state.errorFlag == 0) {
      view.edit3 = FormatInt(state.heightIterationCount);
      ReloadReport(state, view);
      view.button6Enabled = true;
    }
    ShowMessage(platform, it.result.message);
  });
}

void Button5Click(ModuleState& state, FormView& view, Platform& platform) {
  if (state.LastStationIndex() <= 0) {
    platform.messages.ShowMessage(kTooFewPoints);
    return;
  }
  Guarded(platform, [&] {
    const std::string message = ComputeRadiatedPoints(state);
    if (state.errorFlag == 0) ReloadReport(state, view);
    ShowMessage(platform, message);
  });
}

void Button6Click(ModuleState& state, FormView& /*view*/, Platform& platform) {
  if (state.LastStationIndex() <= 0) return;
  // The error box is shown over the drawing window; only then does the
  // window go (Cancel has ended the program by then).
  if (!Guarded(platform, [&] { DrawNetwork(state, platform.drawing); })) {
    platform.drawing.CloseDrawingWindow();
  }
}

void ExportPlanClick(ModuleState& state, const std::string& fileName, const PlanOptions& options,
                     PlanRenderer* renderer, Platform& platform) {
  if (state.LastStationIndex() <= 0) {
    platform.messages.ShowMessage(kTooFewPoints);
    return;
  }
  Guarded(platform, [&] { platform.messages.ShowMessage(ExportPlan(state, fileName, options, renderer)); });
}

void ExportCoordinatesClick(ModuleState& state, const std::string& fileName, Platform& platform) {
  if (state.LastStationIndex() <= 0) {
    platform.messages.ShowMessage(kTooFewPoints);
    return;
  }
  Guarded(platform, [&] { platform.messages.ShowMessage(ExportCoordinates(state, fileName)); });
}

}  // namespace geo
