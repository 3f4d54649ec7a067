#include "app/handlers.h"

#include <filesystem>
#include <new>
#include <optional>
#include <utility>

#include "adjust1d/height_model.h"
#include "adjust2d/plane_model.h"
#include "app/summary_box.h"
#include "drawing/draw_network.h"
#include "provisional/provisional.h"
#include "provisional/radiate.h"
#include "textfile/errors.h"
#include "textfile/format.h"
#include "textfile/run_lock.h"
#include "textfile/textfile.h"

namespace geo {

namespace {

constexpr const char* kChooseFileFirst = "Alegeti intai fisierul cu masuratori";
constexpr const char* kProvisionalFirst = "Rulati intai Coordonate provizorii";

// Shows the error box of a failed computation; "Inchide programul" ends the program. A
// programming error (a matrix shape mismatch) writes its line on the console
// and ends the program.
void ReportRunError(const RunError& error, Platform& platform) {
  if (EndsProgram(error.code())) {
    platform.console.WriteLine(error.what());
    platform.console.EndProgram(0);
  }
  if (!platform.messages.ShowError(ErrorBoxText(error))) {
    platform.console.EndProgram(0);
  }
}

// Runs one handler's work; returns the failure it stopped on, if any.
template <typename Work>
std::optional<RunError> Attempt(Work&& work) {
  try {
    std::forward<Work>(work)();
    return std::nullopt;
  } catch (const RunError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return RunError(kOutOfMemory);
  }
}

// Runs one handler's work; a file or arithmetic failure ends it there and is
// shown in the error box. Returns false when the work stopped on a failure.
template <typename Work>
bool Guarded(Platform& platform, Work&& work) {
  const std::optional<RunError> failure = Attempt(std::forward<Work>(work));
  if (failure) ReportRunError(*failure, platform);
  return !failure;
}

size_t LinesOf(const std::string& memo) {
  size_t n = 0;
  for (size_t at = memo.find("\r\n"); at != std::string::npos; at = memo.find("\r\n", at + 2)) ++n;
  return n;
}

// The report as the memo shows it, made the whole of text (empty when the
// reading fails); returns whether it begins with the whole of what text held.
// A report of hundreds of megabytes grows with every click: text that has
// the room keeps what it held where it is, and only the appended lines are
// written; else the text is built anew with room for the report to grow as
// much again.
bool ReadReportInto(const ModuleState& state, std::string& text) {
  const std::string name = MakeFileName(state.baseName, ".RAP");
  try {
    TextFile report;
    report.OpenRead(name, TextFile::kAnyLength);  // its lines grow with the network
    std::error_code sizeUnknown;
    const auto size = std::filesystem::file_size(name, sizeUnknown);
    const size_t room = sizeUnknown ? 0 : size + size / 32 + 2;  // LF -> CR LF
    if (!sizeUnknown && text.capacity() >= room) return report.ReadLinesOver(text);
    const std::string before = std::move(text);
    text = std::string();
    if (!sizeUnknown) text.reserve(2 * room);
    report.AppendLines(text);
    return text.compare(0, before.size(), before) == 0;
  } catch (...) {
    text.clear();
    throw;
  }
}

// Reloads a report that the computation appended to: the new text starts
// after the lines the memo held, when the report still begins with them
// (else the memo held another report, and all of it is new).
void ReloadAppended(const ModuleState& state, FormView& view) {
  const bool held = !view.memo.empty();
  const auto heldLines = static_cast<int32_t>(LinesOf(view.memo));
  bool appended = false;
  if (view.showsReport) {
    appended = ReadReportInto(state, view.memo) && held;
  } else {
    view.memo.clear();
  }
  view.memoFirstNewLine = appended ? heldLines : 0;
}

// How a computation that ran to its end ended: the message box's text (empty:
// none), and whether it has no result.
struct Ending {
  std::string message;
  bool failed = false;
  bool warning = false;  // the box warns
  bool notConverged = false;
};

// One computation of a click: its message box waits until the window shows
// what the computation left; then comes the message and, when it failed,
// the error box.
class Computation {
 public:
  explicit Computation(Platform& platform) : platform_(platform) {}
  // Runs the work, which returns how it ended; a failure stops it there.
  template <typename Work>
  void Run(Work&& work) {
    failure_ = Attempt([&] { ending_ = std::forward<Work>(work)(); });
  }
  bool Failed() const { return failure_.has_value(); }
  Outcome Finish() {
    if (platform_.showView) platform_.showView();
    if (!ending_.message.empty()) {
      if (ending_.warning) {
        platform_.messages.ShowWarning(ending_.message);
      } else {
        platform_.messages.ShowMessage(ending_.message);
      }
    }
    if (failure_) {
      ReportRunError(*failure_, platform_);
      return Outcome::kError;
    }
    if (ending_.failed) return Outcome::kFailed;
    return ending_.notConverged ? Outcome::kNotConverged : Outcome::kDone;
  }

 private:
  Platform& platform_;
  Ending ending_;
  std::optional<RunError> failure_;
};

// A computation on the network refuses when there is none, and says what
// to do first.
bool RefusedWithoutNetwork(const ModuleState& state, Platform& platform) {
  if (state.LastStationIndex() > 0) return false;
  platform.messages.ShowMessage(state.baseName.empty() ? kChooseFileFirst : kProvisionalFirst);
  return true;
}

// How an adjustment iteration ended: its summary box. The state holds the
// network the iteration left.
template <class Iteration>
Ending EndingOf(const char* name, const Iteration& it, const ModuleState& state) {
  const IterationResult& r = it.result;
  BoxText box =
      IterationBox(name, r, r.solved ? it.model.ConvergenceLine(state.network) : std::string(), state.network);
  return {std::move(box.text), !r.solved, box.warning, r.solved && !r.success};
}

}  // namespace

Outcome TakeNetworkOptions(ModuleState& state, FormView& view, const NetworkOptions& defaults, Platform& platform) {
  NetworkOptions options = defaults;
  const bool read = Guarded(platform, [&] {
    if (std::optional<NetworkOptions> kept = ReadNetworkOptions(state.baseName)) options = *kept;
  });
  view.checkBox1 = options.constrained;
  CheckBox1Change(state, view);
  view.checkBox2 = options.reduce;
  CheckBox2Change(state, view);
  view.checkBox3 = options.local.on;
  view.localX = options.local.x;
  view.localY = options.local.y;
  view.localZ = options.local.z;
  CheckBox3Change(state, view);
  return read ? Outcome::kDone : Outcome::kError;
}

Outcome KeepNetworkOptions(const ModuleState& state, Platform& platform) {
  if (state.baseName.empty()) return Outcome::kRefused;
  return Guarded(platform, [&] { WriteNetworkOptions(state.baseName, OptionsOf(state)); }) ? Outcome::kDone
                                                                                           : Outcome::kError;
}

void FormCreate(ModuleState& state, FormView& view) {
  state.planeIterationCount = 0;
  state.errorFlag = 0;
  state.constrainedAdjustment = 1;
  state.correctDistances = 0;
  view.checkBox1 = true;
  view.checkBox2 = false;
  view.checkBox3 = false;
  CheckBox3Change(state, view);
  view.edit2 = FormatInt(state.planeIterationCount);
  view.button6Enabled = false;
  view.edit3 = FormatInt(state.heightIterationCount);
}

void CheckBox1Change(ModuleState& state, FormView& view) { state.constrainedAdjustment = view.checkBox1 ? 1 : 0; }

void CheckBox2Change(ModuleState& state, FormView& view) { state.correctDistances = view.checkBox2 ? 1 : 0; }

void CheckBox3Change(ModuleState& state, FormView& view) {
  state.localFrame = {view.checkBox3, view.localX, view.localY, view.localZ};
}

Outcome Button2Click(ModuleState& state, FormView& view, const std::string& dialogFileName, Platform& platform) {
  const std::string base = BaseNameOf(dialogFileName);
  if (base.empty()) {
    ReleaseBaseName();
  } else {
    std::optional<std::string> other;
    const std::optional<RunError> failure = Attempt([&] { other = TakeBaseName(base); });
    if (failure) {
      ReportRunError(*failure, platform);
      return Outcome::kError;
    }
    if (other) {
      ReportRunError(RunError(kAccessDenied, dialogFileName, 0,
                              "Fisierele acestui carnet de teren sunt folosite acum de alta rulare: " + *other +
                                  ". Asteptati sa se termine, sau inchideti fisierul acolo, apoi incercati din nou."),
                     platform);
      return Outcome::kBusy;
    }
  }
  state.baseName = base;
  view.edit1 = state.baseName;
  return Outcome::kDone;
}

void ReloadReport(const ModuleState& state, FormView& view) {
  view.memo.clear();
  if (!view.showsReport) return;
  ReadReportInto(state, view.memo);
}

Outcome Button3Click(ModuleState& state, FormView& view, Platform& platform) {
  if (state.baseName.empty()) {
    platform.messages.ShowMessage(kChooseFileFirst);
    return Outcome::kRefused;
  }
  // A new network: both iterations, and so the report's numbering, start
  // again.
  state.heightIterationCount = 0;
  state.planeCorrection = NO_VALUE;
  state.heightCorrection = NO_VALUE;
  Computation computation(platform);
  computation.Run([&] {
    const ProvisionalEnd end = ComputeProvisionalCoordinates(state, platform.console);
    if (state.errorFlag == 0) {
      view.edit2 = FormatInt(state.planeIterationCount);
      view.edit3 = FormatInt(state.heightIterationCount);
      ReloadReport(state, view);
      view.memoFirstNewLine = 0;
      view.button6Enabled = state.LastStationIndex() > 0;
    }
    return Ending{end.message, !end.located, !end.located};
  });
  if (computation.Failed()) {
    // The run left no network (its files are as they were): the window shows
    // none, rather than the earlier one.
    view.edit2 = FormatInt(state.planeIterationCount);
    view.edit3 = FormatInt(state.heightIterationCount);
    view.button6Enabled = false;
    view.memo.clear();
    view.memoFirstNewLine = 0;
  }
  const Outcome outcome = computation.Finish();
  // The network keeps the options it was computed with.
  if (outcome != Outcome::kError && KeepNetworkOptions(state, platform) == Outcome::kError) return Outcome::kError;
  return outcome;
}

Outcome Button4Click(ModuleState& state, FormView& view, Platform& platform) {
  if (RefusedWithoutNetwork(state, platform)) return Outcome::kRefused;
  Computation computation(platform);
  computation.Run([&] {
    // The iteration's solution is let go before the report is read back:
    // the memory it frees serves the report's text.
    const Ending ending = EndingOf("Compensare 2D", Adjust2DIteration(state, platform.console), state);
    if (state.errorFlag == 0) {
      view.edit2 = FormatInt(state.planeIterationCount);
      ReloadAppended(state, view);
      view.button6Enabled = true;
    }
    return ending;
  });
  return computation.Finish();
}

Outcome Button7Click(ModuleState& state, FormView& view, Platform& platform) {
  if (RefusedWithoutNetwork(state, platform)) return Outcome::kRefused;
  Computation computation(platform);
  computation.Run([&] {
    const Ending ending = EndingOf("Compensare 1D", Adjust1DIteration(state, platform.console), state);
    if (state.errorFlag == 0) {
      view.edit3 = FormatInt(state.heightIterationCount);
      ReloadAppended(state, view);
      view.button6Enabled = true;
    }
    return ending;
  });
  return computation.Finish();
}

Outcome Button5Click(ModuleState& state, FormView& view, Platform& platform) {
  if (RefusedWithoutNetwork(state, platform)) return Outcome::kRefused;
  Computation computation(platform);
  computation.Run([&] {
    Ending ending{ComputeRadiatedPoints(state)};
    if (state.errorFlag == 0) ReloadAppended(state, view);
    return ending;
  });
  return computation.Finish();
}

Outcome Button6Click(ModuleState& state, FormView& /*view*/, Platform& platform) {
  if (state.LastStationIndex() <= 0) return Outcome::kRefused;
  // The error box is shown over the drawing window; only then does the
  // window go (Cancel has ended the program by then).
  if (!Guarded(platform, [&] { DrawNetwork(state, platform.drawing); })) {
    platform.drawing.CloseDrawingWindow();
    return Outcome::kError;
  }
  return Outcome::kDone;
}

Outcome DrawingDataClick(const ModuleState& state, ExportData& data, Platform& platform) {
  if (state.LastStationIndex() <= 0) return Outcome::kRefused;
  return Guarded(platform, [&] { data = CollectExportData(state); }) ? Outcome::kDone : Outcome::kError;
}

Outcome ExportPlanClick(ModuleState& state, const std::string& fileName, const PlanOptions& options,
                        PlanRenderer* renderer, Platform& platform) {
  if (RefusedWithoutNetwork(state, platform)) return Outcome::kRefused;
  return Guarded(platform, [&] { platform.messages.ShowMessage(ExportPlan(state, fileName, options, renderer)); })
             ? Outcome::kDone
             : Outcome::kError;
}

Outcome ExportCoordinatesClick(ModuleState& state, const std::string& fileName, Platform& platform,
                               const CoordinateOptions& options) {
  if (RefusedWithoutNetwork(state, platform)) return Outcome::kRefused;
  CoordinateFormat format;
  if (state.networkFrame.on && CoordinateFormatOf(fileName, format) && format == CoordinateFormat::kGeoJson) {
    platform.messages.ShowMessage(
        "GeoJSON cere coordonate Stereo 70, iar reteaua este intr-un sistem local; "
        "exportati coordonatele in CSV sau LandXML, ori planul in DXF.");
    return Outcome::kRefused;
  }
  return Guarded(platform, [&] { platform.messages.ShowMessage(ExportCoordinates(state, fileName, options)); })
             ? Outcome::kDone
             : Outcome::kError;
}

Outcome ExportStatisticsClick(ModuleState& state, const std::string& fileName, const PlanOptions& options,
                              PlanRenderer* renderer, Platform& platform) {
  if (RefusedWithoutNetwork(state, platform)) return Outcome::kRefused;
  if (!state.plane.present) {
    platform.messages.ShowMessage("Pagina de statistica cere o compensare 2D.");
    return Outcome::kRefused;
  }
  return Guarded(platform,
                 [&] { platform.messages.ShowMessage(ExportStatisticsPage(state, fileName, options, renderer)); })
             ? Outcome::kDone
             : Outcome::kError;
}

}  // namespace geo
