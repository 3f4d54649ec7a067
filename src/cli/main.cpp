// velmora-cli: the main window's workflow without the window. Each command
// runs the handler of its button on one module state, in order.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/click_job.h"
#include "app/handlers.h"
#include "app/import.h"
#include "cli/plot.h"
#include "textfile/run_lock.h"
#include "textfile/std_console.h"

namespace geo {
namespace {

// Short usage, printed to standard error under every command-line problem by UsageError.
constexpr const char* kUsage =
    "usage: velmora-cli [--free] [--reduce] [--local[=X,Y[,Z]]] [--no-dumps] [--page SIZE]\n"
    "                   [--scale N] [--sheets] [--csv-legacy] FILE COMMAND...\n"
    "       velmora-cli [--station-coordinates] import DOWNLOAD.gsi BASE\n"
    "       velmora-cli --help | --version\n"
    "commands: provisional, adjust2d, adjust1d, converge2d, converge1d, radiate, plot PNG,\n"
    "          plan PLAN, export COORDS, report PAGE\n";

// Full help, printed by --help or -h. The plot and plan entries gain a note when the build lacks
// the Qt drawing parts.
constexpr const char* kHelp =
    "velmora-cli - the VELMORA survey network computations without the window\n"
    "\n"
    "usage: velmora-cli [--free] [--reduce] [--local[=X,Y[,Z]]] [--no-dumps] [--page SIZE]\n"
    "                   [--scale N] [--sheets] [--csv-legacy] FILE COMMAND...\n"
    "       velmora-cli [--station-coordinates] import DOWNLOAD.gsi BASE\n"
    "       velmora-cli --help | --version\n"
    "\n"
    "FILE is the field book (for example examples/retea.RAW), taken as the\n"
    "window's file dialog takes it: every file of the run is named by the base\n"
    "name, FILE's folder and its name up to the first \".\", followed by a\n"
    "suffix (examples/retea.RAW -> examples/retea.RAP, examples/retea.PRO, ...).\n"
    "The control points are read from <base>.REP.\n"
    "\n"
    "Options:\n"
    "  --free      free network: the control points do not keep their listed\n"
    "              coordinates (\"Compensare constransa pe reperi\" unticked;\n"
    "              the default holds them fixed)\n"
    "  --reduce    reduce the measured distances to the projection plane\n"
    "              (\"Corectez distante la planul de proiectie\" ticked)\n"
    "  --local[=X,Y[,Z]]\n"
    "              a network without control points (<base>.REP empty or\n"
    "              missing) in a local frame (\"Sistem local\" ticked): the\n"
    "              station of the first setup at X, Y with the height Z\n"
    "              (default 1000, 1000, 100), the bearing to its first target\n"
    "              0; the plane adjustment runs free over all points, the\n"
    "              height adjustment holds that station's height. The values\n"
    "              may also follow as the next word (--local 0,0,250)\n"
    "  --no-dumps  write no intermediate matrices (\"Scrie matricele\n"
    "              intermediare\" unticked): earlier ones are removed, and\n"
    "              the adjustments solve through a sparse factor, which\n"
    "              large networks need\n"
    "  --page SIZE the page of the plans: A4 or A3, followed by P (portrait)\n"
    "              or L (landscape), e.g. A4P; without P or L the orientation\n"
    "              that allows the more detailed scale; default A3\n"
    "  --scale N   the plans at 1:N instead of the most detailed standard\n"
    "              scale at which the network fits on the page\n"
    "  --sheets    a plan that does not fit on the page at --scale (default\n"
    "              1:1000) goes on numbered sheets that overlap by 1 cm, each\n"
    "              with its neighbours' numbers on its frame: the PDF holds an\n"
    "              index sheet and a page per sheet, the SVG and the DXF one\n"
    "              drawing with the sheets' frames (DXF layer FOI)\n"
    "  --csv-legacy  the CSV header of earlier versions, point,x,y,z,kind,...\n"
    "  --station-coordinates\n"
    "              import only: write the stations' coordinates to BASE.REP\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Commands, run in the order given in one process, each as its button:\n"
    "  provisional   \"Coordonate provizorii\": builds the network from <base>.RAW\n"
    "                and <base>.REP; writes a new report <base>.RAP and the\n"
    "                coordinate list <base>.PRO, empties <base>.TXT, removes\n"
    "                <base>.RAD and keeps the options in <base>.VEL, from which\n"
    "                the window takes them (velmora-cli takes its options from\n"
    "                its command line alone)\n"
    "  adjust2d      \"Compensare 2D\": one iteration of the plane adjustment;\n"
    "                appends to <base>.RAP, rewrites <base>.PRO and <base>.TXT\n"
    "                (adjusted plane coordinates), writes <base>.IDX (removed\n"
    "                unknowns), the statistics of the observations and of the\n"
    "                points <base>.OBS.csv and <base>.PTS.csv, and the matrix\n"
    "                dumps <base>.A .P .L .AT .ATP .ATPL .N .N1 .N1S .X .V .NN\n"
    "                .NNE .NNE1 .NNN\n"
    "  adjust1d      \"Compensare 1D\": one iteration of the height adjustment;\n"
    "                appends to <base>.RAP, rewrites <base>.PRO, writes\n"
    "                <base>.1TXT (adjusted heights), <base>.1IDX, <base>.1OBS.csv,\n"
    "                <base>.1PTS.csv and the dumps <base>.1A .1P .1L ... .1NNN\n"
    "  converge2d    \"Compensare 2D pana la convergenta\": adjust2d again and\n"
    "                again until a click passes its check with a largest\n"
    "                coordinate correction of at most 0.1 mm, at most 20\n"
    "                clicks; each click writes its report section and files as\n"
    "                adjust2d does and prints its largest correction; the end\n"
    "                says how many clicks it took\n"
    "  converge1d    \"Compensare 1D pana la convergenta\": the same for the\n"
    "                heights (adjust1d, the largest height correction)\n"
    "  radiate       \"Calcul radiate\": the side-shot points from the stations'\n"
    "                coordinates; appends to <base>.RAP, writes <base>.RAD\n"
    "  plot PNG      \"Desen\": draws the plan of the network (640 x 480) and\n"
    "                saves it as the PNG file PNG\n"
#ifndef VELMORA_HAVE_QTDRAW
    "                (not available: this velmora-cli was built without Qt)\n"
#endif
    "  plan PLAN     \"Exporta plan...\": the plan of the network to scale, from\n"
    "                the latest adjustment's coordinates (<base>.PRO; the\n"
    "                provisional ones before any) with the side shots of\n"
    "                <base>.RAD, on the page of --page at the most detailed of\n"
    "                the scales 1:500, 1:1000, 1:2000, 1:5000, ... at which the\n"
    "                network fits: grid, scale bar, north arrow, legend, title\n"
    "                block (s0, the global test's verdict and its reason), a\n"
    "                symbol per kind of point, names clear of each other and of\n"
    "                the symbols (with a leader line when moved away; a name\n"
    "                with no room gets a number and goes into the sheet's\n"
    "                list), the sightings (one-way thinner, flagged in red) and\n"
    "                the absolute error ellipses magnified by the factor printed\n"
    "                on the plan. The format follows PLAN's extension: .pdf\n"
    "                (the plan, then the statistics page of the plane\n"
    "                adjustment), .svg (the plan), .dxf (ASCII DXF R12 in true\n"
    "                coordinates: x north as the drawing's Y, y east as X,\n"
    "                heights as Z; a block per kind of point with the\n"
    "                attributes NUME, COTA, TIP; a layer per kind of point,\n"
    "                VIZE, VIZE_UNILATERALE, VIZE_SEMNALATE as 3D polylines,\n"
    "                NUME, COTE, ELIPSE, CADRILAJ, FOI)\n"
#ifndef VELMORA_HAVE_QTPLAN
    "                (.pdf and .svg not available: built without Qt SVG)\n"
#endif
    "  export COORDS \"Exporta coordonate...\": the same points in the format of\n"
    "                COORDS's extension: .csv (point,north_x,east_y,z,kind,sx,\n"
    "                sy,sz; kind control, resection, intersection, station,\n"
    "                polar or side shot; with a .csvt of the column types),\n"
    "                .geojson (RFC 7946: the points in COORDS, the sightings in\n"
    "                <name>_vize.geojson, in WGS 84 longitude/latitude,\n"
    "                transformed from Stereo 70, EPSG:3844, by PROJ) or .xml\n"
    "                (LandXML 1.2: the points and the field book's setups with\n"
    "                their raw observations)\n"
    "  report PAGE   the statistics page of the latest plane adjustment alone\n"
    "                (.pdf or .svg): options, s0 and the global test, histogram\n"
    "                of the standardized residuals, flagged observations with\n"
    "                their field book lines, the largest |w|, point precision\n"
    "Repeat adjust2d or adjust1d for more iterations, or use converge2d and\n"
    "converge1d; each click continues from what the previous one left. A click\n"
    "checks itself: every adjusted observation computed from the adjusted\n"
    "coordinates must agree with the observed value plus its residual to a\n"
    "hundredth of its a priori standard deviation. A click far from the\n"
    "solution fails that check (\"SUNT ERORI LA COMPENSARE !\": the iterations\n"
    "have not converged yet, run another); a click whose largest correction\n"
    "grew since the one before says \"Iteratia diverge\" and names the points\n"
    "to look at. The adjustments, radiate, plot, plan and export\n"
    "work on the network of a provisional run earlier on the same command\n"
    "line; without one they refuse (\"Rulati intai Coordonate provizorii\") or\n"
    "draw nothing.\n"
    "\n"
    "Example:\n"
    "  velmora-cli --reduce examples/retea.RAW provisional converge2d converge1d \\\n"
    "      radiate plot retea.png\n"
    "  velmora-cli --reduce --page A4L examples/retea.RAW provisional adjust2d \\\n"
    "      adjust2d plan retea.pdf plan retea.dxf export retea.geojson\n"
    "  velmora-cli --reduce --scale 1000 --sheets examples/retea.RAW provisional \\\n"
    "      adjust2d plan foi.pdf report statistica.pdf export retea.xml\n"
    "\n"
    "Import (\"Importa din instrument...\"): import DOWNLOAD.gsi BASE turns a Leica\n"
    "GSI-8 or GSI-16 download into the field book BASE.RAW (BASE is a base name:\n"
    "its folder and its name up to the first \".\"): per setup block an STN\n"
    "line (station: word 11, instrument height: word 88), per observation block\n"
    "a sighting (BS to the setup's first target, FS to the others; target\n"
    "height: word 87) and its measurement (SD, HD without a slope distance, HV\n"
    "without a distance), the angles in grads and the lengths in metres from\n"
    "any GSI unit. BASE.IMP lists the counts and every block or word not taken\n"
    "over, with its line. --station-coordinates also writes the stations'\n"
    "coordinates (words 84-86) to BASE.REP; coordinates that several stations\n"
    "share (an instrument's placeholders) are refused. A malformed word stops\n"
    "the import and nothing is written. Status 3 when the download holds no\n"
    "measurement (only BASE.IMP is written).\n"
    "  velmora-cli import survey.gsi survey\n"
    "\n"
    "Output: the computations' console lines and the texts of their message\n"
    "boxes go to standard output, line by line. Nothing is read from standard\n"
    "input. Records of the field book or the control points that were passed\n"
    "over (unknown tags, a measurement without a sighting, control points that\n"
    "match no point) are listed under AVERTISMENTE at the end of the report.\n"
    "\n"
    "Every file a command writes is written completely or not at all: a command\n"
    "that stops on an error leaves every earlier file as it was; one that runs\n"
    "without a result writes only its report, which says why.\n"
    "\n"
    "Exit status:\n"
    "  0  every command ran to its end with a result\n"
    "  1  a command stopped on an error (a missing or unreadable file, a point\n"
    "     name with a blank, a field that is not a number or is out of its\n"
    "     range, ...): the error box's text goes to standard error (for example\n"
    "     \"Invalid input.\", the file's full path and line, what is wrong there\n"
    "     and what to do) and the later commands do not run\n"
    "  2  a bad command line\n"
    "  3  a command ran without a result (no point got coordinates, nothing to\n"
    "     adjust, a singular normal matrix) or refused (\"Rulati intai\n"
    "     Coordonate provizorii\", plot with no network), or an adjustment was\n"
    "     left unconverged: the last click of the plane (height) adjustment on\n"
    "     the command line failed its check (\"SUNT ERORI LA COMPENSARE !\":\n"
    "     its files are written, the next iteration starts from them), or\n"
    "     converge2d (converge1d) reached 20 clicks without converging; a\n"
    "     failed check that a later click of the same adjustment passes counts\n"
    "     no more. The later commands still run, as their buttons would\n"
    "  4  another run (the window or another velmora-cli, named with its process\n"
    "     number on standard error) works on the files of FILE's base name:\n"
    "     nothing was run; run again when it has ended\n"
    "  130, 143  ended by Ctrl-C or SIGTERM: the running command's files are\n"
    "     as they were before it, its temporary files removed\n";

// Exit status of a run where a command ran without a result or refused.
constexpr int kNoResult = 3;
// Exit status when another run works on the files: nothing was run.
constexpr int kFilesBusy = 4;

// Message boxes as lines on standard output. The error box answers OK, so
// the handler ends normally; its text is kept for the caller.
class StdMessages : public MessageBoxes {
 public:
  // Converts the box text to LF-separated lines, adds a final newline and writes it in one call.
  // The flush keeps it in order with other output.
  void ShowMessage(const std::string& text) override {
    std::string out = LineFeedText(text);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  // Does not print: it keeps the text and returns true (OK). The handler therefore returns kError
  // instead of ending the program, and the caller prints the kept text with Failed.
  bool ShowError(const std::string& text) override {
    // The message, and the file with what to do about it.
    error = LineFeedText(text);
    return true;
  }
  // Text of the latest error box, read after an Outcome::kError or kBusy.
  std::string error;
};

// One value per command word. kConverge2D and kConverge1D run as click jobs; the others run a
// single handler.
enum class Kind {
  kProvisional,
  kAdjust2D,
  kAdjust1D,
  kConverge2D,
  kConverge1D,
  kRadiate,
  kPlot,
  kPlan,
  kExport,
  kReport
};

// A parsed command. file holds the output path of plot, plan, export and report; the other
// commands leave it empty.
struct Command {
  Kind kind;
  std::string file;  // plot, plan and export
};

// Status 2 for any bad command line, after the problem and the short usage.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "velmora-cli: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Flushes standard output first, so the error line comes after everything already printed; returns
// status 1.
int Failed(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// The import needs no module state, graphics or file choice: it is one click. kDone gives 0,
// kFailed (no measurement) gives kNoResult, and kError prints the kept error and gives 1.
int RunImport(const std::string& download, const std::string& base, bool stationCoordinates) {
  StandardConsole console;
  StdMessages messages;
  NoDrawingWindow noDrawing;
  Platform platform{console, messages, noDrawing};
  const Outcome outcome = ImportClick(download, base, stationCoordinates, platform);
  if (outcome == Outcome::kError) return Failed(messages.error);
  std::fflush(stdout);
  return outcome == Outcome::kDone ? 0 : kNoResult;
}

// Parses the options up to the first word that is not one, then takes either the import form or
// FILE and its commands. Every command is parsed and checked before any runs, so a bad word
// anywhere on the line runs nothing.
int Run(int& argc, char** argv) {
  bool free = false;
  bool reduce = false;
  LocalFrame local;
  bool noDumps = false;
  bool stationCoordinates = false;
  bool pageGiven = false;
  PlanOptions planOptions;
  CoordinateOptions coordinateOptions;
  int pos = 1;
  // Options must come before FILE. An option word after FILE is read as a command and rejected as
  // unknown.
  for (; pos < argc; ++pos) {
    const std::string_view arg = argv[pos];
    // --help and --version end the run at once with status 0, whatever came before them.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("velmora-cli %s\n", VELMORA_VERSION);
      return 0;
    }
    if (arg == "--free") {
      free = true;
    } else if (arg == "--reduce") {
      reduce = true;
    } else if (arg == "--local" || arg.starts_with("--local=")) {
      local.on = true;
      if (arg != "--local") {
        // substr(8) drops the eight characters of "--local=".
        if (!ParseLocalOrigin(arg.substr(8), local)) {
          return UsageError("--local= needs the first station's X,Y or X,Y,Z, e.g. --local=1000,1000,100");
        }
      } else if (pos + 1 < argc && ParseLocalOrigin(argv[pos + 1], local)) {
        ++pos;
      }
    } else if (arg == "--no-dumps") {
      noDumps = true;
    } else if (arg == "--station-coordinates") {
      stationCoordinates = true;
    } else if (arg == "--page") {
      // The value must parse into planOptions.page. pageGiven serves only to refuse --page with
      // import.
      if (pos + 1 >= argc || !ParsePageChoice(argv[pos + 1], planOptions.page)) {
        return UsageError("--page needs A4 or A3, optionally followed by P or L");
      }
      pageGiven = true;
      ++pos;
    } else if (arg == "--scale") {
      char* end = nullptr;
      // Reads a base-10 number; a missing value gives 0 and is refused. end must reach the word's
      // end, so "1000x" is refused, and the scale must be between 1 and 100000000.
      const long long scale = pos + 1 < argc ? std::strtoll(argv[pos + 1], &end, 10) : 0;
      if (scale <= 0 || scale > 100000000 || end == nullptr || *end != '\0') {
        return UsageError("--scale needs the scale's denominator, e.g. 1000");
      }
      planOptions.scale = scale;
      ++pos;
    } else if (arg == "--sheets") {
      planOptions.sheets = true;
    } else if (arg == "--csv-legacy") {
      coordinateOptions.csvLegacy = true;
    } else if (arg == "--") {
      ++pos;
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      break;
    }
  }
  // Options alone, with no further word, are a usage error.
  if (pos >= argc) return UsageError("no FILE given");
  // The word import in FILE's place selects the import form; options that set the computations are
  // refused with it.
  if (std::string_view(argv[pos]) == "import") {
    if (free || reduce || local.on || noDumps || pageGiven) {
      return UsageError("import takes no option but --station-coordinates");
    }
    // argc - pos counts "import" and its two arguments, so both fewer and more words are refused.
    if (argc - pos != 3) return UsageError("import needs the GSI download and the base name of the field book");
    return RunImport(argv[pos + 1], argv[pos + 2], stationCoordinates);
  }
  if (stationCoordinates) return UsageError("--station-coordinates goes with import");
  // FILE is the field book; the handlers derive the other files' names from it.
  const std::string file = argv[pos++];
  if (pos >= argc) return UsageError("no COMMAND given");

  std::vector<Command> commands;
  // Record whether any command needs drawing (plot) or Qt documents (PDF/SVG plan, report),
  // checked before anything runs.
  bool plots = false;
  bool documents = false;
  for (; pos < argc; ++pos) {
    const std::string_view word = argv[pos];
    if (word == "provisional") {
      commands.push_back({Kind::kProvisional, {}});
    } else if (word == "adjust2d") {
      commands.push_back({Kind::kAdjust2D, {}});
    } else if (word == "adjust1d") {
      commands.push_back({Kind::kAdjust1D, {}});
    } else if (word == "converge2d") {
      commands.push_back({Kind::kConverge2D, {}});
    } else if (word == "converge1d") {
      commands.push_back({Kind::kConverge1D, {}});
    } else if (word == "radiate") {
      commands.push_back({Kind::kRadiate, {}});
    } else if (word == "plot") {
      if (pos + 1 >= argc) return UsageError("plot needs the name of the PNG file");
      // argv[++pos] consumes the file name, so the loop goes on after it.
      commands.push_back({Kind::kPlot, argv[++pos]});
      plots = true;
    } else if (word == "plan") {
      PlanFormat format;
      if (pos + 1 >= argc || !PlanFormatOf(argv[pos + 1], format)) {
        return UsageError("plan needs the name of a .pdf, .svg or .dxf file");
      }
      commands.push_back({Kind::kPlan, argv[++pos]});
      // A .dxf plan needs no Qt documents; .pdf and .svg plans do.
      documents = documents || format != PlanFormat::kDxf;
    } else if (word == "export") {
      CoordinateFormat format;
      if (pos + 1 >= argc || !CoordinateFormatOf(argv[pos + 1], format)) {
        return UsageError("export needs the name of a .csv, .geojson or .xml file");
      }
      commands.push_back({Kind::kExport, argv[++pos]});
    } else if (word == "report") {
      PlanFormat format;
      // The report takes the plan formats but refuses .dxf.
      if (pos + 1 >= argc || !PlanFormatOf(argv[pos + 1], format) || format == PlanFormat::kDxf) {
        return UsageError("report needs the name of a .pdf or .svg file");
      }
      commands.push_back({Kind::kReport, argv[++pos]});
      documents = true;
    } else {
      return UsageError("unknown command '" + std::string(word) + "'");
    }
  }
  // A build without the drawing parts fails here with status 1, before any command touches a file.
  if (plots && !PlotAvailable()) {
    return Failed("velmora-cli: plot: this velmora-cli was built without Qt and cannot draw");
  }
  if (documents && !PlanDocumentsAvailable()) {
    return Failed("velmora-cli: plan, report: this velmora-cli was built without Qt SVG and writes only .dxf plans");
  }
  // The signals that end a run are taken by a thread of its own.
  StartProgram(ProgramKind::kCommandLine);
  // Qt only when something is drawn: the other commands need no graphics.
  std::unique_ptr<Graphics> graphics = plots || documents ? StartGraphics(argc, argv) : nullptr;

  // One state shared by every command in order; each click continues from what the previous one
  // left in it.
  ModuleState state;
  FormView view;
  view.showsReport = false;  // nothing shows it: the memo would copy the whole report after every click
  StandardConsole console;
  StdMessages messages;
  NoDrawingWindow noDrawing;

  // FormCreate sets the defaults first. Each option is then applied as ticking its box would be,
  // through the same change handler.
  FormCreate(state, view);
  if (free) {
    // The constrained adjustment is the default, so --free unticks box 1.
    view.checkBox1 = false;
    CheckBox1Change(state, view);
  }
  if (reduce) {
    view.checkBox2 = true;
    CheckBox2Change(state, view);
  }
  if (local.on) {
    // The origin goes into the view before the change handler is called.
    view.checkBox3 = true;
    view.localX = local.x;
    view.localY = local.y;
    view.localZ = local.z;
    CheckBox3Change(state, view);
  }
  // --no-dumps only sets the state flag; no change handler is called for it.
  state.writeDumps = !noDumps;
  Platform choosing{console, messages, noDrawing};
  // Choosing FILE can find another run on the same base name (kBusy). Its message goes to standard
  // error and the status is kFilesBusy, with no command run.
  switch (Button2Click(state, view, file, choosing)) {
    case Outcome::kBusy:
      Failed(messages.error);
      return kFilesBusy;
    case Outcome::kError:
      return Failed(messages.error);
    default:
      break;
  }

  // A command that ran without a result, or refused, does not stop the later
  // ones (a further iteration may succeed), but the status says so. An
  // adjustment is left unconverged by its last click only.
  int status = 0;
  // Each later click of the same adjustment overwrites its flag, so only the last counts. For
  // example, adjust2d failing its check and then adjust2d passing ends with status 0.
  bool planeUnconverged = false;
  bool heightUnconverged = false;
  for (const Command& command : commands) {
    // A fresh Platform for each command; the plot case builds its own with the drawing window.
    Platform platform{console, messages, noDrawing};
    Outcome outcome = Outcome::kDone;
    switch (command.kind) {
      case Kind::kProvisional:
        outcome = Button3Click(state, view, platform);
        break;
      case Kind::kAdjust2D:
        outcome = Button4Click(state, view, platform);
        break;
      case Kind::kAdjust1D:
        outcome = Button7Click(state, view, platform);
        break;
      case Kind::kConverge2D:
      case Kind::kConverge1D: {
        // The two convergence commands differ only in the job; the loop below is shared.
        const ClickJob job = command.kind == Kind::kConverge2D ? PlaneConvergenceJob() : HeightConvergenceJob();
        // A stop request that nothing raises, so the job runs until it converges or reaches its
        // click limit.
        StopRequest never;
        const JobResult result = RunClickJob(job, state, view, platform, never);
        outcome = result.last;
        // A job whose last click succeeded without reaching convergence becomes kNotConverged, so
        // it counts like a failed check.
        if (outcome == Outcome::kDone && JobFellShort(job, result)) outcome = Outcome::kNotConverged;
        break;
      }
      case Kind::kRadiate:
        outcome = Button5Click(state, view, platform);
        break;
      case Kind::kPlot: {
        // graphics is set here: any plot command set plots, and plots started the graphics.
        Platform drawing{console, messages, graphics->Window(command.file)};
        outcome = Button6Click(state, view, drawing);
        // After an error the graphics result is not read; the error is reported below the switch.
        if (outcome == Outcome::kError) break;
        switch (graphics->Result()) {
          case Graphics::Outcome::kSaved:
            break;
          case Graphics::Outcome::kSaveFailed:
            // A PNG that cannot be written ends the run at once with status 1, and the later
            // commands do not run.
            return Failed("velmora-cli: cannot write " + command.file);
          case Graphics::Outcome::kNothingDrawn:
            std::fprintf(stderr, "velmora-cli: plot: no network to draw (run provisional first); %s not written\n",
                         command.file.c_str());
            // Nothing drawn counts as refused: status 3, and the later commands still run.
            outcome = Outcome::kRefused;
            break;
        }
        break;
      }
      case Kind::kPlan:
        // Without graphics (only .dxf plans were asked for) null is passed in place of the plan
        // painter.
        outcome = ExportPlanClick(state, command.file, planOptions,
                                  graphics != nullptr ? graphics->Plans() : nullptr, platform);
        break;
      case Kind::kExport:
        outcome = ExportCoordinatesClick(state, command.file, platform, coordinateOptions);
        break;
      case Kind::kReport:
        outcome = ExportStatisticsClick(state, command.file, planOptions,
                                        graphics != nullptr ? graphics->Plans() : nullptr, platform);
        break;
    }
    // Any error stops the remaining commands with status 1 and the kept error text.
    if (outcome == Outcome::kError) return Failed(messages.error);
    if (command.kind == Kind::kAdjust2D || command.kind == Kind::kConverge2D) {
      planeUnconverged = outcome == Outcome::kNotConverged;
    } else if (command.kind == Kind::kAdjust1D || command.kind == Kind::kConverge1D) {
      heightUnconverged = outcome == Outcome::kNotConverged;
    }
    // A refusal or a run without a result sets status 3, which stays. kNotConverged is decided
    // only after the loop, from the flags.
    if (outcome != Outcome::kDone && outcome != Outcome::kNotConverged) status = kNoResult;
  }
  // For example, adjust2d ending kNotConverged followed by radiate ending kDone leaves
  // planeUnconverged true, so the status is 3.
  if (planeUnconverged || heightUnconverged) status = kNoResult;
  std::fflush(stdout);
  return status;
}

}  // namespace
}  // namespace geo

// argc goes to Run by reference, which hands it on to StartGraphics.
int main(int argc, char** argv) { return geo::Run(argc, argv); }
