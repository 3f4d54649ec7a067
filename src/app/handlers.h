#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/network_options.h"
#include "drawing/drawing_window.h"
#include "export/export_data.h"
#include "export/export_files.h"
#include "network/module_state.h"
#include "textfile/console.h"
#include "textfile/textfile.h"

namespace geo {

// What the handlers read and change of the main window's controls. The window
// copies it to its widgets after every handler; velmora-cli keeps it in memory.
struct FormView {
  std::string edit1;  // base name
  std::string edit2;  // plane iteration count
  std::string edit3;  // height iteration count
  bool checkBox1 = false;
  bool checkBox2 = false;
  // "Sistem local" and the first station's x, y and height beside it.
  bool checkBox3 = false;
  double localX = LocalFrame().x;
  double localY = LocalFrame().y;
  double localZ = LocalFrame().z;
  bool button6Enabled = true;
  std::string memo;  // the report, each line followed by CR LF
  // The memo's first line that the last computation appended to the report
  // (0 for a new report): the window shows the memo from there.
  int32_t memoFirstNewLine = 0;
  // false where nothing shows the report: the memo stays empty.
  bool showsReport = true;
};

// The outside world of a handler.
struct Platform {
  Console& console;
  MessageBoxes& messages;
  DrawingWindow& drawing;
  // Puts the view on the screen; a computation's message boxes wait for it,
  // so that they stand over the new report. Empty where nothing shows it.
  std::function<void()> showView = nullptr;
};

// How a click ended. The window has shown it all by then (report, message
// box, error box); velmora-cli turns it into its exit status.
enum class Outcome {
  kDone,  // the computation ran to its end and has a result
  // An adjustment click has its result and files, but its check failed
  // ("SUNT ERORI LA COMPENSARE !"): the iterations have not converged yet,
  // and the next click goes on from it.
  kNotConverged,
  kFailed,   // it ran but has none: no point got coordinates, nothing to adjust, a singular
             // normal matrix
  kRefused,  // it did not start: no file chosen, no network
  kError,    // it stopped on an error shown in the error box
  kBusy,     // another run works on the chosen files: the error box says which
};

// Each handler runs its computation to its end. A RunError is caught and shown
// in the error box; "Inchide programul" there ends the program
// (Console::EndProgram(0)).
// The message boxes of a computation appear after its report is reloaded
// and the view shown.
void FormCreate(ModuleState& state, FormView& view);
void CheckBox1Change(ModuleState& state, FormView& view);  // after view.checkBox1 changed
void CheckBox2Change(ModuleState& state, FormView& view);  // after view.checkBox2 changed
// After view.checkBox3 or the local frame's values changed.
void CheckBox3Change(ModuleState& state, FormView& view);
// dialogFileName: the file name the dialog holds after it closed. Its files
// are taken for this run (TakeBaseName) and made whole; when another run
// holds them, or they cannot be made whole, the error box says so and the
// file chosen before stays.
Outcome Button2Click(ModuleState& state, FormView& view, const std::string& dialogFileName, Platform& platform);
Outcome Button3Click(ModuleState& state, FormView& view, Platform& platform);  // "Coordonate provizorii"
Outcome Button4Click(ModuleState& state, FormView& view, Platform& platform);  // "Compensare 2D"
Outcome Button7Click(ModuleState& state, FormView& view, Platform& platform);  // "Compensare 1D"
Outcome Button5Click(ModuleState& state, FormView& view, Platform& platform);  // "Calcul radiate"
Outcome Button6Click(ModuleState& state, FormView& view, Platform& platform);  // "Desen"
// The drawing window of "Desen": the points and sightings the plan draws,
// into data. Silently kRefused without a network.
Outcome DrawingDataClick(const ModuleState& state, ExportData& data, Platform& platform);
// "Exporta plan...": the plan of the latest results to fileName (.svg, .pdf
// or .dxf; the renderer paints the first two); its message box tells the page
// and the scale chosen.
Outcome ExportPlanClick(ModuleState& state, const std::string& fileName, const PlanOptions& options,
                        PlanRenderer* renderer, Platform& platform);
// "Exporta coordonate...": the points (.csv with its .csvt), the points and
// the sightings in WGS 84 (.geojson and <name>_vize.geojson), or the points
// and the field book's setups (.xml, LandXML) to fileName.
Outcome ExportCoordinatesClick(ModuleState& state, const std::string& fileName, Platform& platform,
                               const CoordinateOptions& options = {});
// The statistics page of the latest plane adjustment alone (.pdf or .svg);
// refused before a plane adjustment.
Outcome ExportStatisticsClick(ModuleState& state, const std::string& fileName, const PlanOptions& options,
                              PlanRenderer* renderer, Platform& platform);
// After a field book was chosen: the options its <base>.VEL keeps, or the
// defaults when it has none; the check boxes follow. An unreadable <base>.VEL
// is shown in the error box and the defaults are taken.
Outcome TakeNetworkOptions(ModuleState& state, FormView& view, const NetworkOptions& defaults, Platform& platform);
// After an option changed: the chosen field book's <base>.VEL keeps the
// state's options ("Coordonate provizorii" keeps those it ran with too).
// kRefused when no file is chosen.
Outcome KeepNetworkOptions(const ModuleState& state, Platform& platform);
// Reads the report into view.memo.
void ReloadReport(const ModuleState& state, FormView& view);

}  // namespace geo
