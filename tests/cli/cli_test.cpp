// velmora-cli through its process: exit status, standard output and error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/field_book_writer.h"
#include "support/test_support.h"

namespace geo {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;

// The exact standard output of provisional on the mini field book: the line saying how P was
// found, then its coordinates. Several tests compare whole outputs against it, so a change to that
// wording or rounding fails them all.
constexpr const char* kIntersection =
    "Statia P calculata prin intersectii de vize din statiile (A(40.96655),B(370.48328)\n"
    "1080.0000  1060.0000\n";

// The result of one velmora-cli run. status stays -1 when the process did not end through exit,
// for example when a signal killed it. out and err hold the whole of each redirected stream.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Each test gets a fresh TempDir. Every Run uses that folder as its working directory, so relative
// names in the arguments, and the files the CLI writes, all resolve inside it.
class CliTest : public ::testing::Test {
 protected:
  // A, B known; P sighted from both with directions only (exact readings).
  void CopyMini() { CopyData(VELMORA_TEST_DATA, "mini"); }
  // Takes retea.RAW and retea.REP from the source tree's examples folder, so the test depends on
  // that folder being present.
  void CopyExample() { CopyData(std::string(VELMORA_SOURCE_DIR) + "/examples", "retea"); }

  // Runs velmora-cli in the temporary folder with no standard input.
  CliRun Run(const std::string& args) {
    // The arguments are appended unquoted, so the shell splits them into words exactly as a user's
    // command line would be split. Only the folder and the binary path are single-quoted. Standard
    // input comes from /dev/null, so anything the CLI tries to read there sees end of file at
    // once.
    const std::string command =
        "cd '" + dir.path().string() + "' && '" VELMORA_CLI "' " + args + " >cli.out 2>cli.err </dev/null";
    // std::system returns an encoded wait status rather than the exit code, so the next line
    // decodes it with the wait macros.
    const int rc = std::system(command.c_str());
    CliRun run;
    // WEXITSTATUS means something only when WIFEXITED holds. Any other ending maps to -1, which no
    // test's expected status (0 to 3) matches.
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.out = ReadFile(dir.File("cli.out"));
    run.err = ReadFile(dir.File("cli.err"));
    // The capture files are removed after they are read. This keeps the next Run in the same test
    // from seeing stale output, and keeps the capture files out of the folder the tests inspect.
    std::filesystem::remove(dir.File("cli.out"));
    std::filesystem::remove(dir.File("cli.err"));
    return run;
  }

  // Each probe starts a full --help run. It answers by looking for the phrase that help prints
  // when the binary lacks Qt.
  bool PlotAvailable() { return Run("--help").out.find("built without Qt") == std::string::npos; }
  // Same probe for the PDF and SVG plan formats. It looks for the help's note that they are not
  // available.
  bool PlanDocumentsAvailable() { return Run("--help").out.find(".pdf and .svg not available") == std::string::npos; }

  // Shared by the fixture methods and the tests; CopyData, Run and the assertions all use its File
  // paths.
  TempDir dir;

 private:
  // Both source files must exist. Because copy_file is called with default options, it throws if a
  // target already exists, so each data set can be copied only once per test.
  void CopyData(const std::string& from, const std::string& name) {
    for (const char* suffix : {".RAW", ".REP"}) {
      std::filesystem::copy_file(from + "/" + name + suffix, dir.File(name + suffix));
    }
  }
};

// Only presence is checked, not order or layout. Each fragment is searched for anywhere in
// standard output.
TEST_F(CliTest, HelpExplainsOptionsCommandsAndFiles) {
  const CliRun run = Run("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The fragments cover the usage line, every option, the commands, the output suffixes, the
  // export formats and the exit-status table. Padding such as "  0  " pins the status numbers as
  // table entries, not digits anywhere.
  for (const char* text : {"usage: velmora-cli [--free] [--reduce] [--local[=X,Y[,Z]]] [--no-dumps] [--page SIZE]",
                           "--free",
                           "--reduce",
                           "--local",
                           "--local 0,0,250",
                           "(default 1000, 1000, 100)",
                           "--no-dumps",
                           "--version",
                           "provisional",
                           "OBS.csv",
                           "PTS.csv",
                           "adjust2d",
                           "adjust1d",
                           "radiate",
                           "plot PNG",
                           "<base>.REP",
                           "<base>.RAP",
                           "<base>.PRO",
                           "<base>.TXT",
                           "<base>.1TXT",
                           "<base>.IDX",
                           "<base>.1IDX",
                           "<base>.RAD",
                           "Nothing is read from standard\ninput",
                           "AVERTISMENTE",
                           "Exit status",
                           "  0  ",
                           "  1  ",
                           "  2  ",
                           "  3  ",
                           "SUNT ERORI LA COMPENSARE !",
                           "plan PLAN",
                           "export COORDS",
                           "--page SIZE",
                           ".pdf",
                           ".svg",
                           ".dxf",
                           ".csv",
                           ".geojson",
                           "EPSG:3844",
                           "point,north_x,east_y,z,kind,sx,",
                           "--csv-legacy",
                           "point,x,y,z,kind",
                           "--scale N",
                           "--sheets",
                           ".xml",
                           "LandXML",
                           "report PAGE",
                           "_vize.geojson"}) {
    // The fragment is streamed into the failure message, so a failing run names exactly which text
    // is missing.
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
}

TEST_F(CliTest, Version) {
  const CliRun run = Run("--version");
  EXPECT_EQ(run.status, 0);
  // "velmora-cli MAJOR.MINOR.PATCH"
  const std::string prefix = "velmora-cli ";
  // ASSERT stops the test here on a mismatch. This also guarantees out is non-empty before back()
  // is called below.
  ASSERT_EQ(run.out.substr(0, prefix.size()), prefix);
  int dots = 0;
  std::string digits;
  // Reads the text after the prefix as digit runs ended by a dot or newline, and checks that no
  // run is empty. For "1.4.12\n" the runs are 1, 4 and 12 with dots 2. "1..2\n" fails on the empty
  // run between the dots.
  for (char c : run.out.substr(prefix.size())) {
    if (c == '.' || c == '\n') {
      EXPECT_FALSE(digits.empty()) << run.out;
      digits.clear();
      dots += c == '.';
    } else {
      EXPECT_TRUE(c >= '0' && c <= '9') << run.out;
      digits += c;
    }
  }
  EXPECT_EQ(dots, 2) << run.out;
  // Without this check, a version printed with no trailing newline would pass the loop: its last
  // digit run is never closed, so it is never checked.
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(run.err, "");
}

// mini has A and B as control points and P sighted from both. After provisional, P's plane
// coordinates come out at the intersection. RAP exists, TXT is empty, and PRO lines end in CRLF
// with five decimals.
TEST_F(CliTest, ProvisionalPrintsTheConsoleLinesAndWritesTheFiles) {
  CopyMini();
  const CliRun run = Run("mini.RAW provisional");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kIntersection);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(FileExists(dir.File("mini.RAP")));
  EXPECT_EQ(ReadFile(dir.File("mini.TXT")), "");
  EXPECT_EQ(ReadFile(dir.File("mini.PRO")),
            "A  1000.00000  1000.00000  100.00000\r\n"
            "B  1000.00000  1100.00000  102.00000\r\n"
            "P  1080.00000  1060.00000  -9999.00000\r\n");
}

TEST_F(CliTest, TheOptionsReachTheComputation) {
  CopyMini();
  // Control points at mean (1000, 1050) and height 101 m: k from the
  // Stereo 70 scale there and the height reduction, computed apart.
  CliRun run = Run("--reduce mini.RAW provisional");
  // With --reduce, two lines come before the intersection: the distance correction coefficient and
  // the station count (3 stations, 2 of them control points).
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("Coeficientul de corectie a distantelor:1.0027927011\n"
                                 "Numar de statii:3 din care 2 sunt puncte vechi.\n") +
                         kIntersection);
  // Free network: the control points come in one by one; P is still found.
  run = Run("--free mini.RAW provisional");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kIntersection);
}

// The commands run left to right in a single process. The two adjust2d calls are two iterations of
// one plane adjustment, and the 1D adjustment and radiate run on its result.
TEST_F(CliTest, CommandsRunInOrderInOneProcess) {
  CopyExample();
  const CliRun run = Run("--reduce retea.RAW provisional adjust2d adjust2d adjust1d radiate");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("calculata prin retrointersectie din 3 vize."), std::string::npos);
  EXPECT_NE(run.out.find("Puncte radiate calculate:9\n"), std::string::npos);
  // N1S and 1X are expected as well, besides the suffixes the help text names.
  for (const char* file : {"retea.RAP", "retea.PRO", "retea.TXT", "retea.1TXT", "retea.IDX", "retea.1IDX", "retea.RAD",
                           "retea.N1S", "retea.1X"}) {
    EXPECT_TRUE(FileExists(dir.File(file))) << file;
  }
}

// Without provisional first, each adjustment prints its refusal on standard output, not standard
// error. The run still ends with status 3 rather than stopping at the first refusal.
TEST_F(CliTest, AComputationWithoutANetworkRefusesAsItsButton) {
  CopyMini();
  // Each refuses, the later ones run too; the status tells there was no result.
  const CliRun run = Run("mini.RAW adjust2d adjust1d");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out,
            "Rulati intai Coordonate provizorii\n"
            "Rulati intai Coordonate provizorii\n");
  EXPECT_EQ(run.err, "");
}

// A, B known 30 m apart; P 19 m off, its distances from A and from B 1.5 m
// too long, so that its provisional candidates disagree by metres. On sights
// this short the first click's linearisation misses by far more than the
// check allows; the later ones' do not.
void WriteShortSights(const TempDir& dir) {
  // A and B carry true as their last field, P false, matching the comment above that A and B are
  // the known points.
  const std::vector<test::TruePoint> points = {
      {"A", 1000, 1000, 100, true}, {"B", 1000, 1030, 101, true}, {"P", 1012, 1015, 100.5, false}};
  // One setup per point, in points order, each listing the other two points (by index) as its
  // targets.
  const std::vector<test::TrueSetup> setups = {{0, 1.5, 0, {{1}, {2}}}, {1, 1.5, 0, {{0}, {2}}},
                                               {2, 1.5, 0, {{0}, {1}}}};
  // The lambda counts readings in the order SurveyFieldBook passes them. If that is one per target
  // in setup order, the readings are 0 A→B, 1 A→P, 2 B→A, 3 B→P. So readings 1 and 3, P's
  // distances from A and from B, get 1.5 m added to slope.
  int reading = 0;
  const auto noise = [&](test::Reading r) {
    if (reading == 1 || reading == 3) r.slope += 1.5;
    ++reading;
    return r;
  };
  // The field book and the control list share the base name scurt, which Run addresses as
  // scurt.RAW.
  test::WriteFile(dir.File("scurt.RAW"), test::SurveyFieldBook(points, setups, noise));
  test::WriteFile(dir.File("scurt.REP"), test::ControlListText(points));
}

TEST_F(CliTest, TheStatusTellsAnAdjustmentLeftUnconverged) {
  WriteShortSights(dir);
  // One click, far from the solution: its check fails, its files are written.
  CliRun run = Run("scurt.RAW provisional adjust2d");
  // Status 3 even though every command ran and the files were written. The unconverged check alone
  // sets it.
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_NE(run.out.find("SUNT ERORI LA COMPENSARE !\nIteratiile nu au ajuns inca la convergenta: corectia maxima a "
                         "coordonatelor este "),
            std::string::npos)
      << run.out;
  // The report carries the same failure line that standard output does.
  EXPECT_NE(ReadFile(dir.File("scurt.RAP")).find("SUNT ERORI LA COMPENSARE !"), std::string::npos);
  EXPECT_EQ(run.err, "");

  // A later click of the same adjustment that passes clears it; a height
  // adjustment between them does not hide the plane one's failure.
  run = Run("scurt.RAW provisional adjust2d adjust2d adjust2d");
  EXPECT_EQ(run.status, 0) << run.out;
  // The status follows the latest plane adjustment's check, so an adjust1d after a failing
  // adjust2d leaves the status at 3.
  run = Run("scurt.RAW provisional adjust2d adjust1d");
  EXPECT_EQ(run.status, 3) << run.out;

  // converge2d clicks until it converges and says after how many clicks;
  // each click prints its largest correction and writes its report section.
  std::filesystem::remove(dir.File("scurt.RAP"));
  run = Run("scurt.RAW provisional converge2d converge1d");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  // end marks the 2D summary line. Only correction lines before it belong to the 2D clicks; 1D
  // ones follow later.
  const size_t end = run.out.find("Compensare 2D pana la convergenta: convergenta dupa ");
  ASSERT_NE(end, std::string::npos) << run.out;
  int clicks = 0;
  // Each search resumes one character after the last match. npos is the largest size_t, so "at <
  // end" also ends the loop when no further match exists.
  for (size_t at = run.out.find("Corectia maxima a coordonatelor (m):"); at < end;
       at = run.out.find("Corectia maxima a coordonatelor (m):", at + 1)) {
    ++clicks;
  }
  EXPECT_GE(clicks, 2);
  // rfind(text, 0) can match only at position 0, so comparing it with 0 checks that the output
  // from end onward starts with text. With 3 clicks it expects "dupa 3 iteratii" followed by
  // "iteratia 3".
  EXPECT_EQ(run.out.substr(end).rfind("Compensare 2D pana la convergenta: convergenta dupa " + std::to_string(clicks) +
                                          " iteratii (corectia maxima cel mult 0.1 mm)\nCompensare 2D, iteratia " +
                                          std::to_string(clicks) + "\nCOMPENSAREA A FOST FACUTA CU SUCCES !\n",
                                      0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("Compensare 1D pana la convergenta: convergenta dupa "), std::string::npos) << run.out;
  const std::string report = ReadFile(dir.File("scurt.RAP"));
  int sections = 0;
  // One "Iteratia 2D" section per click, so the section count must equal the clicks counted on
  // standard output.
  for (size_t at = report.find("=  Iteratia 2D "); at != std::string::npos;
       at = report.find("=  Iteratia 2D ", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, clicks);
}

TEST_F(CliTest, AFailureStopsWithItsMessageOnStandardError) {
  const CliRun run = Run("lipsa.RAW provisional adjust2d");
  // Status 1 marks a failure that stops the run, unlike status 3 for a refusal.
  EXPECT_EQ(run.status, 1);
  // The message, the missing file's full path and what to do.
  EXPECT_EQ(run.err, "File not found.\n" + std::filesystem::canonical(dir.path()).string() +
                         "/lipsa.RAW\nVerificati ca fisierul exista si poate fi citit.\n");
  EXPECT_EQ(run.out, "");  // adjust2d did not run
}

TEST_F(CliTest, BadCommandLinesGiveTheUsage) {
  CopyMini();
  // Cases: an unknown command, an unknown option, no arguments, a field book with no command, plot
  // and plan without a file, a plan to .png, an export to .txt, an unknown page size, and --page
  // with no size.
  for (const char* args : {"mini.RAW provisional frobnicate", "--bogus mini.RAW provisional", "", "mini.RAW",
                           "mini.RAW provisional plot", "mini.RAW provisional plan", "mini.RAW provisional plan p.png",
                           "mini.RAW provisional export p.txt", "--page A5 mini.RAW provisional",
                           "--page mini.RAW provisional"}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.out, "") << args;
    EXPECT_NE(run.err.find("usage: velmora-cli"), std::string::npos) << args;
  }
  // Besides the usage text, an unknown command is named in the message.
  EXPECT_NE(Run("mini.RAW provisional frobnicate").err.find("unknown command 'frobnicate'"), std::string::npos);
  // No RAP exists, although valid commands come first in several cases. The whole command line is
  // checked before any command runs.
  EXPECT_FALSE(FileExists(dir.File("mini.RAP")));  // nothing ran
}

TEST_F(CliTest, LocalPlacesTheFirstStationWhereItIsTold) {
  // A minimal field book with no control list: station A, backsight B and one slope-distance line.
  test::WriteFile(dir.File("net.RAW"), "STN     A,1.5\r\nBS      B,1.5\r\nSD      50.0000,100.0000,100.000\r\n");
  const struct {
    const char* options;
    const char* coordinates;
  } cases[] = {
      {"--local", "A  1000.00000  1000.00000  100.00000\r\nB  1100.00000  1000.00000  100.00000\r\n"},
      {"--local 5000,6000,50", "A  5000.00000  6000.00000  50.00000\r\nB  5100.00000  6000.00000  50.00000\r\n"},
      {"--local=-20,30.5", "A  -20.00000  30.50000  100.00000\r\nB  80.00000  30.50000  100.00000\r\n"},
  };
  for (const auto& c : cases) {
    const CliRun run = Run(std::string(c.options) + " net.RAW provisional");
    EXPECT_EQ(run.status, 0) << c.options << run.err;
    EXPECT_EQ(ReadFile(dir.File("net.PRO")), c.coordinates) << c.options;
  }
  // Rejected with status 2: an empty value, a single coordinate, a non-numeric Z, and --local with
  // import.
  for (const char* args : {"--local= net.RAW provisional", "--local=1 net.RAW provisional",
                           "--local=1,2,x net.RAW provisional", "--local import net.gsi x"}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("usage: velmora-cli"), std::string::npos) << args;
  }
  // A field book with control points is no local network.
  CopyMini();
  const CliRun run = Run("--local mini.RAW provisional");
  EXPECT_EQ(run.status, 1);
  // The search for '\n' starts at 16, past the 15 characters of "Invalid input.\n", so it finds
  // the end of the path line. Only those first two lines are compared; the rest of standard error
  // is not.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n', 16) + 1), "Invalid input.\n" + dir.File("mini.REP") + ", linia 1\n");
}

// The instrument's download adjusted without a control point: every reading
// an observation, both faces brought together, the adjustment settled.
TEST_F(CliTest, AnImportAdjustsInALocalFrame) {
  std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/tests/data/gsi/gsisample.gsi",
                             dir.File("gsisample.gsi"));
  // ASSERT ends the test if the import fails, since every check below reads survey.RAW.
  ASSERT_EQ(Run("import gsisample.gsi survey").status, 0);
  // Four plane clicks, then the height adjustment, all in the local frame because survey has no
  // control list.
  const CliRun run = Run("--local survey.RAW provisional adjust2d adjust2d adjust2d adjust2d adjust1d");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Compensare 2D, iteratia 4\nCOMPENSAREA A FOST FACUTA CU SUCCES !\n"
                         "Corectia maxima a coordonatelor (m):0.00000\n"),
            std::string::npos)
      << run.out;
  const std::string report = ReadFile(dir.File("survey.RAP"));
  // Free over all points however the tick stands; 142 directions and 142
  // distances, 6 points and 5 orientations, 3 for the datum.
  EXPECT_NE(report.find("=  Iteratia 2D 4 =\r\n===============\r\nOptiuni: compensare constransa pe reperi: nu; "
                        "distante reduse la planul de proiectie: nu; sistem local: da\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("\r\nAbaterea standard a unitatii de pondere 2D: s0=   0.11718\r\n"), std::string::npos);
  EXPECT_NE(report.find("s0=0.11718 f=270 "), std::string::npos);
  size_t rows = 0;
  // One header row plus one row per observation: 142 directions and 142 distances.
  for (char c : ReadFile(dir.File("survey.OBS.csv"))) rows += c == '\n';
  EXPECT_EQ(rows, 1u + 142u + 142u);
  // The spreads of faces and rounds, target by target.
  for (const char* line :
       {"\r\n8 -> 9  n=10  liniile 3 13 15 25 27 37 39 49 51 61  directie: 8.3 cc (limita 12.0)  distanta: 0.3 mm "
        "(limita 15.0)\r\n",
        "\r\nTinte masurate de mai multe ori: 13, dintre care 1 semnalate.\r\n",
        "\r\n8 -> 9  2c=    3.5 cc  2i=    6.1 cc\r\n",
        "\r\nEroarea de colimatie c=1.7 cc (din 13 tinte); eroarea de index i=1.7 cc (din 13 tinte).\r\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  // The first station stays where the frame put its height.
  const std::string pro = ReadFile(dir.File("survey.PRO"));
  // Only the first line of PRO is compared, with the first station and its five-decimal
  // coordinates.
  EXPECT_EQ(pro.substr(0, pro.find("\r\n")), "8  999.99999  1000.00003  100.00000");
}

TEST_F(CliTest, PlotSavesThePictureAsPng) {
  CopyExample();
  const CliRun run = Run("--reduce retea.RAW provisional adjust2d plot plan.png");
  // The plot run comes first, so a build without Qt is still checked for status 1 and its message
  // before the skip. GTEST_SKIP then ends the test.
  if (!PlotAvailable()) {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("without Qt"), std::string::npos);
    GTEST_SKIP() << "velmora-cli built without Qt";
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(FileExists(dir.File("plan.png")));
  // The first eight bytes must be the standard PNG file signature.
  EXPECT_EQ(ReadFile(dir.File("plan.png")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(CliTest, PlansAndCoordinatesInTheFormatsOfTheirExtensions) {
  CopyExample();
  const CliRun run =
      Run("--reduce retea.RAW provisional adjust2d adjust2d plan retea.pdf plan retea.dxf export retea.geojson "
          "export retea.csv");
  // Same pattern as the plot test: without Qt SVG the run must fail with status 1 before the skip.
  if (!PlanDocumentsAvailable()) {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("without Qt SVG"), std::string::npos);
    GTEST_SKIP() << "velmora-cli built without Qt";
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // One confirmation line per output, in command order. The geojson export also writes a _vize
  // file with the sights.
  EXPECT_NE(run.out.find("Plan scris: retea.pdf (A3 orizontal, scara 1:5000, elipse x5000)\n"
                         "Plan scris: retea.dxf (A3 orizontal, scara 1:5000, elipse x5000)\n"
                         "Coordonate scrise: retea.geojson (9 puncte) si retea_vize.geojson (15 vize)\n"
                         "Coordonate scrise: retea.csv (9 puncte)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFile(dir.File("retea.pdf")).substr(0, 5), "%PDF-");
  const std::string dxf = ReadFile(dir.File("retea.dxf"));
  // The last eight bytes must be the DXF end-of-file marker with its CRLF line ends.
  EXPECT_EQ(dxf.substr(dxf.size() - 8), "0\r\nEOF\r\n");
  // compare(0, n, prefix) == 0 checks that the file starts with prefix without copying a
  // substring.
  const auto startsWith = [&](const char* file, const std::string& prefix) {
    return ReadFile(dir.File(file)).compare(0, prefix.size(), prefix) == 0;
  };
  EXPECT_TRUE(startsWith("retea.geojson", "{\n\"type\": \"FeatureCollection\","));
  EXPECT_TRUE(startsWith("retea_vize.geojson", "{\n\"type\": \"FeatureCollection\","));
  EXPECT_TRUE(startsWith("retea.csv", "point,north_x,east_y,z,kind,sx,sy,sz\r\nT1207,"));
  // The .csvt file written beside the CSV starts with the column types.
  EXPECT_TRUE(startsWith("retea.csvt", "\"String\",\"Real\","));

  // The page named: the orientation that allows the finer scale, or the
  // one asked for.
  EXPECT_NE(Run("--reduce --page A4 retea.RAW provisional plan a4.svg").out.find(
                "Plan scris: a4.svg (A4 orizontal, scara 1:10000)"),
            std::string::npos);
  // a4p asks for portrait. The plan above named only A4 and came out landscape.
  EXPECT_NE(Run("--reduce --page a4p retea.RAW provisional plan a4.svg").out.find("(A4 vertical, scara 1:10000)"),
            std::string::npos);
  // The second run wrote a4.svg over the first, so this checks the portrait plan.
  EXPECT_TRUE(startsWith("a4.svg", "<?xml"));
}

TEST_F(CliTest, SheetsStatisticsLandXmlAndTheLegacyCsv) {
  CopyExample();
  if (!PlanDocumentsAvailable()) GTEST_SKIP() << "velmora-cli built without Qt";
  // report early.pdf comes before adjust2d, so it refuses. The run ends with status 3 although
  // every later command succeeds.
  CliRun run = Run("--reduce --page A3L --scale 1000 --sheets --csv-legacy retea.RAW provisional report early.pdf adjust2d "
                   "plan foi.pdf plan foi.dxf report statistica.pdf export retea.xml export vechi.csv");
  EXPECT_EQ(run.status, 3) << run.err;  // the report before an adjustment refuses
  EXPECT_NE(run.out.find("Pagina de statistica cere o compensare 2D.\n"), std::string::npos) << run.out;
  EXPECT_FALSE(FileExists(dir.File("early.pdf")));
  EXPECT_NE(run.out.find("Plan scris: foi.pdf (A3 orizontal, scara 1:1000, 9 foi, elipse x1000)\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Pagina de statistica scrisa: statistica.pdf\n"
                         "LandXML scris: retea.xml (9 puncte, 6 statii, 28 observatii)\n"
                         "Coordonate scrise: vechi.csv (9 puncte)\n"),
            std::string::npos)
      << run.out;
  // The index, nine sheets and the statistics page.
  const std::string pdf = ReadFile(dir.File("foi.pdf"));
  size_t pages = 0;
  // "/Type /Page" also matches the "/Type /Pages" tree node, so the 12-character compare leaves
  // that node out of the page count.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
    pages += pdf.compare(at, 12, "/Type /Pages") != 0;
  }
  EXPECT_EQ(pages, 11u);
  // Group code 8 gives an entity's layer in DXF, so this finds the sheet outlines on layer FOI.
  EXPECT_NE(ReadFile(dir.File("foi.dxf")).find("\r\n8\r\nFOI\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir.File("vechi.csv")).substr(0, 27), "point,x,y,z,kind,sx,sy,sz\r\n");
  EXPECT_EQ(ReadFile(dir.File("retea.xml")).substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

  // Both failures are usage errors, status 2: a zero scale, and a report file that is neither .pdf
  // nor .svg.
  run = Run("--scale 0 retea.RAW provisional");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--scale needs"), std::string::npos);
  run = Run("retea.RAW report plan.dxf");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("report needs the name of a .pdf or .svg file"), std::string::npos);
}

TEST_F(CliTest, ExportsWithoutANetworkRefuseAndAFailedWriteStops) {
  CopyMini();
  CliRun run = Run("mini.RAW plan mini.dxf export mini.csv");
  // Neither plan nor export writes a file without a provisional network.
  EXPECT_EQ(run.status, 3);  // refused, not done
  EXPECT_EQ(run.out,
            "Rulati intai Coordonate provizorii\n"
            "Rulati intai Coordonate provizorii\n");
  EXPECT_FALSE(FileExists(dir.File("mini.dxf")));
  EXPECT_FALSE(FileExists(dir.File("mini.csv")));

  // The export's folder does not exist, so the write fails with status 1. Execution stops there,
  // and standard output holds only the first provisional's line.
  run = Run("mini.RAW provisional export lipsa/mini.csv provisional");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, 17), "Invalid filename.");
  EXPECT_EQ(run.out, kIntersection);  // the second provisional did not run
}

TEST_F(CliTest, ImportTurnsADownloadIntoAFieldBook) {
  const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/tests/data/gsi/gsisample.gsi";
  std::filesystem::copy_file(sample, dir.File("gsisample.gsi"));
  CliRun run = Run("import gsisample.gsi survey");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Import din gsisample.gsi: statii 5, masuratori 142, blocuri ignorate 0. Fisiere scrise: survey.RAW, "
            "survey.IMP.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(FileExists(dir.File("survey.RAW")));
  // An import writes the field book and its IMP report but no control list.
  EXPECT_FALSE(FileExists(dir.File("survey.REP")));

  // Placeholder coordinates are refused, and nothing is written.
  run = Run("--station-coordinates import gsisample.gsi other");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Invalid input.\n" + dir.File("gsisample.gsi") +
                         "\nStatiile 8 (linia 1), 10 (linia 32), 11 (linia 63), 6 (linia 94), 7 (linia 119) au "
                         "aceleasi coordonate, x 1049.4655 y 999.9994: sunt coordonate puse de instrument, nu "
                         "coordonatele punctelor. Importati fara coordonatele statiilor.\n"
                         "Verificati continutul fisierului.\n");
  EXPECT_FALSE(FileExists(dir.File("other.RAW")));
  EXPECT_FALSE(FileExists(dir.File("other.IMP")));

  // A download without a measurement: only the report, and status 3.
  test::WriteFile(dir.File("codes.gsi"), "410001+00000012 42....+00000001\r\n");
  // One block that the import ignores gives no measurement. Only the IMP report is written, and
  // status 3 marks the missing result.
  run = Run("import codes.gsi codes");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out,
            "Import din codes.gsi: statii 0, masuratori 0, blocuri ignorate 1. Nicio masuratoare importata. Fisier "
            "scris: codes.IMP.\n");
  EXPECT_FALSE(FileExists(dir.File("codes.RAW")));

  // Command lines that do not fit the import.
  for (const char* args : {"import gsisample.gsi", "import gsisample.gsi a b", "--free import gsisample.gsi a",
                           "--station-coordinates survey.RAW provisional"}) {
    run = Run(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("velmora-cli [--station-coordinates] import DOWNLOAD.gsi BASE"), std::string::npos) << args;
  }
}

}  // namespace
}  // namespace geo
