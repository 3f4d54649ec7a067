#include "app/handlers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "network/coordinate_list.h"
#include "support/field_book_writer.h"
#include "support/test_support.h"
#include "textfile/errors.h"
#include "textfile/run_lock.h"

namespace geo {
namespace {

using test::CrLf;
using test::FakeConsole;
using test::FakeMessages;
using test::FileExists;
using test::ProgramEnded;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr const char* kChooseFileFirst = "Alegeti intai fisierul cu masuratori";
constexpr const char* kProvisionalFirst = "Rulati intai Coordonate provizorii";
// The error box of a missing file.
std::string FileNotFoundBox(const std::string& file) {
  return "File not found.\r" + file + "\rVerificati ca fisierul exista si poate fi citit.";
}

// Records the drawing calls that matter to the handlers (opening, the wait,
// closing) and counts the rest; `log` may be shared with other fakes so the
// order of events across them shows.
class RecordingDrawingWindow : public DrawingWindow {
 public:
  explicit RecordingDrawingWindow(std::vector<std::string>& log) : log_(log) {}
  void OpenDrawingWindow(int colours, int width, int height, const std::string& title) override {
    log_.push_back("open " + std::to_string(colours) + " " + std::to_string(width) + "x" + std::to_string(height) +
                   " " + title);
  }
  int LastRow() override { return 479; }
  void UseColour(Colour) override { ++paints; }
  void UsePen(int) override { ++paints; }
  void PlotLine(int, int, int, int) override { ++paints; }
  void PlotRectangle(int, int, int, int) override { ++paints; }
  void PlotPixel(int, int, Colour) override { ++paints; }
  void PlotCircle(int, int, int) override { ++paints; }
  void UseFill(Colour) override { ++paints; }
  void PlotDisc(int, int, int, int) override { ++paints; }
  void UseFont(int) override { ++paints; }
  void UseTextAnchor(TextAnchor) override { ++paints; }
  void PlotText(int, int, const std::string&) override { ++paints; }
  void WaitForKey() override { log_.push_back("wait"); }
  void CloseDrawingWindow() override { log_.push_back("close"); }
  int paints = 0;

 private:
  std::vector<std::string>& log_;
};

// FakeMessages that also notes the error box in the shared log.
class LoggingMessages : public FakeMessages {
 public:
  explicit LoggingMessages(std::vector<std::string>& log) : log_(log) {}
  bool ShowError(const std::string& text) override {
    log_.push_back("error box");
    return FakeMessages::ShowError(text);
  }

 private:
  std::vector<std::string>& log_;
};

class HandlersTest : public ::testing::Test {
 protected:
  HandlersTest() : drawing(log), messages(log), platform{console, messages, drawing} { FormCreate(state, view); }

  // Copies the example network into the temporary folder and chooses it.
  void ChooseExample() {
    for (const char* suffix : {".RAW", ".REP"}) {
      std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/examples/retea" + suffix,
                                 dir.File(std::string("retea") + suffix));
    }
    Button2Click(state, view, dir.File("retea.RAW"), platform);
  }
  std::string Report() const { return ReadFile(dir.File("retea.RAP")); }

  TempDir dir;
  std::vector<std::string> log;
  ModuleState state;
  FormView view;
  FakeConsole console;
  RecordingDrawingWindow drawing;
  LoggingMessages messages;
  Platform platform;
};

TEST(FormCreateTest, SetsTheDefaultsAndShowsTheCounters) {
  ModuleState state;
  state.planeIterationCount = 4;
  state.errorFlag = 1;
  state.constrainedAdjustment = 0;
  state.correctDistances = 1;
  state.heightIterationCount = 3;  // not reset: counts since start-up
  FormView view;
  view.checkBox1 = false;
  view.checkBox2 = true;
  FormCreate(state, view);
  EXPECT_EQ(state.planeIterationCount, 0);
  EXPECT_EQ(state.errorFlag, 0);
  EXPECT_EQ(state.constrainedAdjustment, 1);
  EXPECT_EQ(state.correctDistances, 0);
  EXPECT_EQ(state.heightIterationCount, 3);
  EXPECT_TRUE(view.checkBox1);
  EXPECT_FALSE(view.checkBox2);
  EXPECT_EQ(view.edit1, "");
  EXPECT_EQ(view.edit2, "0");
  EXPECT_EQ(view.edit3, "3");
  EXPECT_FALSE(view.button6Enabled);
  EXPECT_EQ(view.memo, "");
}

TEST(CheckBoxTest, TheBoxesSetTheOptions) {
  ModuleState state;
  FormView view;
  FormCreate(state, view);
  view.checkBox1 = false;
  CheckBox1Change(state, view);
  EXPECT_EQ(state.constrainedAdjustment, 0);
  view.checkBox2 = true;
  CheckBox2Change(state, view);
  EXPECT_EQ(state.correctDistances, 1);
  EXPECT_EQ(state.constrainedAdjustment, 0);
  view.checkBox1 = true;
  CheckBox1Change(state, view);
  view.checkBox2 = false;
  CheckBox2Change(state, view);
  EXPECT_EQ(state.constrainedAdjustment, 1);
  EXPECT_EQ(state.correctDistances, 0);
}

TEST(BaseNameOfTest, CutsOnlyTheFilesOwnName) {
  const struct {
    const char* chosen;
    const char* base;
  } cases[] = {
      {"D:\\lucru\\retea.raw", "D:\\lucru\\retea"},
      {"D:\\lucru\\site.old\\retea.raw", "D:\\lucru\\site.old\\retea"},
      {"/home/ana.pop/lucru/retea.RAW", "/home/ana.pop/lucru/retea"},
      {"./data/retea.raw", "./data/retea"},
      {"../retea.RAW", "../retea"},
      {"retea.v2.raw", "retea"},
      {"/srv/v1.0/retea.v2.raw", "/srv/v1.0/retea"},
      {"retea.", "retea"},
      {"/home/ana/retea", "/home/ana/retea"},
      {"D:\\lucru.vechi\\retea", "D:\\lucru.vechi\\retea"},
      {"/home/ana/.retea.raw", "/home/ana/.retea"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseNameOf(c.chosen), c.base) << c.chosen;
}

TEST_F(HandlersTest, Button2ClickStoresAndShowsTheBaseName) {
  Button2Click(state, view, "/home/ana.pop/lucru/retea.RAW", platform);
  EXPECT_EQ(state.baseName, "/home/ana.pop/lucru/retea");
  EXPECT_EQ(view.edit1, "/home/ana.pop/lucru/retea");
  // A cancelled dialog hands back the file chosen before.
  Button2Click(state, view, "/home/ana.pop/lucru/retea.RAW", platform);
  EXPECT_EQ(view.edit1, "/home/ana.pop/lucru/retea");
}

// The files of a field book another run holds are refused with the box that
// names that run; the file chosen before stays chosen.
TEST_F(HandlersTest, Button2ClickRefusesTheFilesOfAnotherRun) {
  ChooseExample();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    TakeBaseName(dir.File("alta"));
    [[maybe_unused]] const ssize_t n = ::write(ready[1], "!", 1);
    for (;;) ::pause();
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(Button2Click(state, view, dir.File("alta.RAW"), platform), Outcome::kBusy);
  EXPECT_EQ(messages.errors,
            std::vector<std::string>{"Access denied.\r" + dir.File("alta.RAW") +
                                     "\rFisierele acestui carnet de teren sunt folosite acum de alta rulare: fereastra "
                                     "VELMORA (procesul " +
                                     std::to_string(other) +
                                     "). Asteptati sa se termine, sau inchideti fisierul acolo, apoi incercati din "
                                     "nou.\rVerificati ca aveti drept de acces la fisier si ca nu este deschis in alt "
                                     "program."});
  EXPECT_EQ(state.baseName, dir.File("retea"));
  EXPECT_EQ(view.edit1, dir.File("retea"));

  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(Button2Click(state, view, dir.File("alta.RAW"), platform), Outcome::kDone);
  EXPECT_EQ(state.baseName, dir.File("alta"));
  ReleaseBaseName();
}

TEST_F(HandlersTest, CancelledDialogBeforeAnyFileLeadsToTheChooseFileMessage) {
  Button2Click(state, view, "", platform);
  EXPECT_EQ(state.baseName, "");
  EXPECT_EQ(view.edit1, "");
  Button3Click(state, view, platform);
  EXPECT_EQ(messages.messages, std::vector<std::string>{kChooseFileFirst});
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_TRUE(console.lines.empty());
  EXPECT_EQ(view.edit2, "0");
}

TEST_F(HandlersTest, ComputationsWithoutANetworkRefuse) {
  Button4Click(state, view, platform);
  Button7Click(state, view, platform);
  Button5Click(state, view, platform);
  Button6Click(state, view, platform);  // silently nothing
  EXPECT_EQ(messages.messages, (std::vector<std::string>{kChooseFileFirst, kChooseFileFirst, kChooseFileFirst}));
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(drawing.paints, 0);
  EXPECT_EQ(view.edit2, "0");
  EXPECT_EQ(view.edit3, "0");
  EXPECT_FALSE(view.button6Enabled);
  EXPECT_EQ(view.memo, "");
}

TEST_F(HandlersTest, AFailedProvisionalRunShowsWhatTheTablesHold) {
  // The previous network, its second iteration shown.
  ChooseExample();
  Button3Click(state, view, platform);
  Button4Click(state, view, platform);
  Button4Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty());
  ASSERT_EQ(view.edit2, "2");
  ASSERT_TRUE(view.button6Enabled);

  // Another field book, which is missing: the box names it with its folder,
  // and the window no longer shows the previous network; no file is written.
  Button2Click(state, view, dir.File("lipsa.RAW"), platform);
  Button3Click(state, view, platform);
  EXPECT_EQ(messages.errors, std::vector<std::string>{FileNotFoundBox(dir.File("lipsa.RAW"))});
  EXPECT_EQ(view.edit2, "0");
  EXPECT_FALSE(view.button6Enabled);
  EXPECT_EQ(view.memo, "");
  EXPECT_FALSE(FileExists(dir.File("lipsa.RAP")));
  EXPECT_LE(state.LastStationIndex(), 0);
  messages.messages.clear();
  Button4Click(state, view, platform);
  EXPECT_EQ(messages.messages, std::vector<std::string>{kProvisionalFirst});

  // In a folder that does not exist: the same.
  Button2Click(state, view, dir.File("nu-exista/retea.RAW"), platform);
  Button3Click(state, view, platform);
  EXPECT_EQ(messages.errors.size(), 2u);
  EXPECT_EQ(view.memo, "");
}

// After each kind of provisional computation that ends without a network,
// every button that needs one refuses, and nothing reads the tables of the
// network computed before (the sanitizers watch).
TEST_F(HandlersTest, EveryButtonAfterEachKindOfFailedProvisionalRun) {
  ChooseExample();
  const std::string raw = ReadFile(dir.File("retea.RAW"));
  const std::string rep = ReadFile(dir.File("retea.REP"));
  const struct {
    const char* what;
    std::function<void()> spoil;
    Outcome outcome;
  } cases[] = {
      {"missing field book", [&] { std::filesystem::remove(dir.File("retea.RAW")); }, Outcome::kError},
      {"missing control points", [&] { std::filesystem::remove(dir.File("retea.REP")); }, Outcome::kError},
      {"a name with a blank", [&] { WriteFile(dir.File("retea.RAW"), "STN     T 1207,1.5\r\n" + raw); },
       Outcome::kError},
      {"a coordinate of 1e300, reduced",
       [&] {
         WriteFile(dir.File("retea.REP"), "T1207  1e300  512380.274  231.842\r\n" + rep);
         view.checkBox2 = true;
         CheckBox2Change(state, view);
       },
       Outcome::kError},
      {"no point located", [&] { WriteFile(dir.File("retea.REP"), ""); }, Outcome::kFailed},
      {"a folder named like the coordinate list",
       [&] {
         std::filesystem::remove(dir.File("retea.PRO"));
         std::filesystem::create_directory(dir.File("retea.PRO"));
       },
       Outcome::kError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.File("retea.RAW"), raw);
    WriteFile(dir.File("retea.REP"), rep);
    std::filesystem::remove_all(dir.File("retea.PRO"));
    view.checkBox2 = false;
    CheckBox2Change(state, view);
    ASSERT_EQ(Button3Click(state, view, platform), Outcome::kDone);
    ASSERT_EQ(Button4Click(state, view, platform), Outcome::kDone);
    ASSERT_GT(state.LastStationIndex(), 0);

    c.spoil();
    const size_t errors = messages.errors.size();
    EXPECT_EQ(Button3Click(state, view, platform), c.outcome);
    EXPECT_EQ(messages.errors.size(), errors + (c.outcome == Outcome::kError ? 1 : 0));
    EXPECT_EQ(state.LastStationIndex(), -1);
    messages.messages.clear();
    log.clear();
    const int paints = drawing.paints;
    EXPECT_EQ(Button4Click(state, view, platform), Outcome::kRefused);
    EXPECT_EQ(Button7Click(state, view, platform), Outcome::kRefused);
    EXPECT_EQ(Button5Click(state, view, platform), Outcome::kRefused);
    EXPECT_EQ(Button6Click(state, view, platform), Outcome::kRefused);
    EXPECT_EQ(messages.messages, (std::vector<std::string>{kProvisionalFirst, kProvisionalFirst, kProvisionalFirst}));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(drawing.paints, paints);
    EXPECT_FALSE(view.button6Enabled);
  }
}

TEST_F(HandlersTest, CancelInTheErrorBoxEndsTheProgram) {
  Button2Click(state, view, dir.File("lipsa.RAW"), platform);
  messages.errorAnswer = false;
  try {
    Button3Click(state, view, platform);
    FAIL() << "the program did not end";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(messages.errors, std::vector<std::string>{FileNotFoundBox(dir.File("lipsa.RAW"))});
}

TEST_F(HandlersTest, ReloadReportEndsEveryLineWithCrLf) {
  state.baseName = dir.File("r");
  WriteFile(dir.File("r.RAP"), "COORDONATE PROVIZORII\n=====================\r\nA1  1.0000\r\n");
  ReloadReport(state, view);
  EXPECT_EQ(view.memo, CrLf({"COORDONATE PROVIZORII", "=====================", "A1  1.0000"}));

  WriteFile(dir.File("r.RAP"), "a\rb");  // CR alone, last line without its end
  ReloadReport(state, view);
  EXPECT_EQ(view.memo, "a\r\nb\r\n");

  WriteFile(dir.File("r.RAP"), "");
  ReloadReport(state, view);
  EXPECT_EQ(view.memo, "\r\n");

  std::filesystem::remove(dir.File("r.RAP"));
  try {
    ReloadReport(state, view);
    FAIL() << "a missing report was read";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
  }
}

TEST_F(HandlersTest, TheWorkflowUpdatesCountersButtonAndMemo) {
  ChooseExample();
  view.checkBox2 = true;
  CheckBox2Change(state, view);

  Button3Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
  EXPECT_GT(state.LastStationIndex(), 0);
  EXPECT_EQ(view.edit2, "0");
  EXPECT_TRUE(view.button6Enabled);  // the provisional network can be drawn
  EXPECT_EQ(view.memo, Report());
  EXPECT_NE(view.memo.find("COORDONATE PROVIZORII\r\n"), std::string::npos);
  EXPECT_FALSE(console.lines.empty());  // coefficient, intersection, resection
  // The network keeps the options it was computed with.
  EXPECT_EQ(ReadFile(dir.File("retea.VEL")),
            CrLf({"compensare constransa pe reperi: da", "distante reduse la planul de proiectie: da"}));

  Button4Click(state, view, platform);
  Button4Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
  EXPECT_EQ(view.edit2, "2");
  EXPECT_EQ(view.edit3, "0");
  EXPECT_TRUE(view.button6Enabled);
  EXPECT_EQ(view.memo, Report());
  // One summary box per iteration: the check, the convergence, the global
  // test with its reason (benign here), the flagged and the worst
  // observation.
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1],
            "Compensare 2D, iteratia 2\r\nCOMPENSAREA A FOST FACUTA CU SUCCES !\r\n"
            "Corectia maxima a coordonatelor (m):-0.00000\r\n"
            "Test global: RESPINS: s0 sub interval, abaterile standard a priori sunt prea pesimiste "
            "(s0=0.62450, interval 0.63408 - 1.36588)\r\n"
            "Observatii semnalate: 2 (erori grosolane posibile: 0, necontrolate: 2)\r\n"
            "Cea mai mare |w|: S2 - S1 (dist) w=1.28, linia 35");
  EXPECT_TRUE(messages.warnings.empty());

  Button7Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
  EXPECT_EQ(view.edit2, "2");
  EXPECT_EQ(view.edit3, "1");
  EXPECT_EQ(view.memo, Report());

  Button5Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
  EXPECT_EQ(messages.messages.back(), "Puncte radiate calculate:9");
  EXPECT_TRUE(FileExists(dir.File("retea.RAD")));
  EXPECT_EQ(view.memo, Report());
  EXPECT_EQ(view.edit3, "1");
  EXPECT_TRUE(view.button6Enabled);

  Button6Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
  EXPECT_EQ(log, (std::vector<std::string>{"open 256 640x480 RAPORTARE PUNCTE", "wait", "close"}));
  EXPECT_GT(drawing.paints, 0);

  // A new provisional computation: a new network, so both counts start
  // again, and so do the report's iteration numbers; the side shots of the
  // earlier one are gone.
  Button3Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
  EXPECT_EQ(view.edit2, "0");
  EXPECT_EQ(view.edit3, "0");
  EXPECT_EQ(view.memo, Report());
  EXPECT_FALSE(FileExists(dir.File("retea.RAD")));
  Button7Click(state, view, platform);
  EXPECT_EQ(view.edit3, "1");
  EXPECT_NE(Report().find("= 1D Iteratia 1 ="), std::string::npos);
  EXPECT_EQ(Report().find("= 1D Iteratia 2 ="), std::string::npos);
}

// The memo's lines, each without its line end.
std::vector<std::string> MemoLines(const std::string& memo) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = memo.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(memo.substr(start, end - start));
  }
  return lines;
}

TEST_F(HandlersTest, TheViewMarksWhereEachClicksTextStarts) {
  ChooseExample();
  view.checkBox2 = true;
  CheckBox2Change(state, view);
  // The view is shown, with what the computation left, before any message
  // box of the computation appears.
  struct Shown {
    std::string memo;
    size_t messagesBefore;
  };
  std::vector<Shown> shown;
  platform.showView = [&] { shown.push_back({view.memo, messages.messages.size()}); };

  Button3Click(state, view, platform);
  EXPECT_EQ(view.memoFirstNewLine, 0);
  EXPECT_EQ(shown.size(), 1u);

  // Each click appends: the new text starts right after the lines shown
  // before, with the iteration's heading, the side-shot section.
  const struct {
    Outcome (*click)(ModuleState&, FormView&, Platform&);
    const char* heading;
  } clicks[] = {{Button4Click, "=  Iteratia 2D 1 ="},
                {Button4Click, "=  Iteratia 2D 2 ="},
                {Button7Click, "= 1D Iteratia 1 ="},
                {Button5Click, "CALCUL PUNCTE RADIATE"}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.heading);
    const std::vector<std::string> before = MemoLines(view.memo);
    const size_t messagesBefore = messages.messages.size();
    shown.clear();
    c.click(state, view, platform);
    ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
    const std::vector<std::string> after = MemoLines(view.memo);
    ASSERT_EQ(view.memoFirstNewLine, static_cast<int32_t>(before.size()));
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // The heading is among the first lines appended.
    const auto heading = std::find_if(after.begin() + view.memoFirstNewLine, after.end(),
                                      [&](const std::string& l) { return l.find(c.heading) != std::string::npos; });
    ASSERT_NE(heading, after.end());
    EXPECT_LE(heading - after.begin() - view.memoFirstNewLine, 3);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].memo, view.memo);
    EXPECT_EQ(shown[0].messagesBefore, messagesBefore);
    EXPECT_EQ(messages.messages.size(), messagesBefore + 1);
  }

  // The memo held another report: all of it is new.
  view.memo = "alt raport\r\n";
  Button4Click(state, view, platform);
  EXPECT_EQ(view.memoFirstNewLine, 0);
}

TEST_F(HandlersTest, ErrorFlagSkipsTheDisplayUpdate) {
  ChooseExample();
  state.errorFlag = 1;  // left by a failed inversion; the provisional run keeps it
  view.edit2 = "3";
  view.button6Enabled = true;
  view.memo = "vechi\r\n";
  Button3Click(state, view, platform);
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_TRUE(FileExists(dir.File("retea.RAP")));  // the computation ran
  EXPECT_GT(state.LastStationIndex(), 0);
  EXPECT_EQ(view.edit2, "3");
  EXPECT_TRUE(view.button6Enabled);
  EXPECT_EQ(view.memo, "vechi\r\n");
}

TEST_F(HandlersTest, AFailedAdjustmentLeavesCountersButtonAndMemo) {
  ChooseExample();
  Button3Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty());
  const std::string memo = view.memo;
  std::filesystem::remove(dir.File("retea.PRO"));
  Button4Click(state, view, platform);
  EXPECT_EQ(messages.errors, std::vector<std::string>{FileNotFoundBox(dir.File("retea.PRO"))});
  EXPECT_EQ(view.edit2, "0");
  EXPECT_TRUE(view.button6Enabled);
  EXPECT_EQ(view.memo, memo);
  Button7Click(state, view, platform);
  EXPECT_EQ(messages.errors.size(), 2u);
  EXPECT_EQ(view.edit3, "0");
  EXPECT_TRUE(view.button6Enabled);
  EXPECT_EQ(view.memo, memo);
}

// The drawing reads the network in memory, not the files: with the field
// book and the lists gone it still draws every point.
// A network without control points: its first station where the frame
// puts it, B north of it, the rest from the measurements. The ticks changed
// afterwards do not move the network out of its frame.
TEST_F(HandlersTest, ALocalNetworkKeepsItsFrameThroughTheAdjustments) {
  const std::vector<test::TruePoint> truth = {
      {"A", 1000, 1000, 100}, {"B", 1100, 1000, 101.25}, {"C", 1050, 1080, 99.5}, {"D", 970, 1060, 100.75}};
  const std::vector<test::TrueSetup> setups = {{0, 1.5, 37.5, {{1}, {2}, {3}}},
                                               {1, 1.6, 120, {{0}, {2}}},
                                               {2, 1.4, 310, {{0}, {1}, {3}}},
                                               {3, 1.5, 5, {{0}, {2}}}};
  WriteFile(dir.File("net.RAW"), test::SurveyFieldBook(truth, setups));
  Button2Click(state, view, dir.File("net.RAW"), platform);
  view.checkBox3 = true;
  CheckBox3Change(state, view);
  ASSERT_EQ(Button3Click(state, view, platform), Outcome::kDone);
  view.checkBox3 = false;
  CheckBox3Change(state, view);
  view.checkBox1 = true;
  CheckBox1Change(state, view);
  for (int k = 0; k < 2; ++k) ASSERT_EQ(Button4Click(state, view, platform), Outcome::kDone);
  ASSERT_EQ(Button7Click(state, view, platform), Outcome::kDone);
  EXPECT_TRUE(messages.errors.empty());
  const std::string report = ReadFile(dir.File("net.RAP"));
  EXPECT_NE(report.find("= 1D Iteratia 1 =\r\n==================\r\nOptiuni: compensare constransa pe reperi: nu; "
                        "distante reduse la planul de proiectie: nu; sistem local: da\r\n"),
            std::string::npos);
  // The free adjustment keeps the frame's place and bearing on the mean of
  // all points: within the readings' rounding of the truth. The height
  // adjustment holds A.
  const std::vector<Reper> adjusted = ReadCoordinateList(dir.File("net.PRO"));
  ASSERT_EQ(adjusted.size(), truth.size());
  for (size_t k = 0; k < truth.size(); ++k) {
    EXPECT_NEAR(adjusted[k].x, truth[k].x, 0.001) << truth[k].name;
    EXPECT_NEAR(adjusted[k].y, truth[k].y, 0.001) << truth[k].name;
    EXPECT_NEAR(adjusted[k].z, truth[k].z, 0.001) << truth[k].name;
  }
  EXPECT_EQ(adjusted[0].z, 100);

  // GeoJSON is Stereo 70's: refused; a CSV is no projection.
  EXPECT_EQ(ExportCoordinatesClick(state, dir.File("net.geojson"), platform), Outcome::kRefused);
  EXPECT_EQ(messages.messages.back(),
            "GeoJSON cere coordonate Stereo 70, iar reteaua este intr-un sistem local; exportati coordonatele in CSV "
            "sau LandXML, ori planul in DXF.");
  EXPECT_FALSE(FileExists(dir.File("net.geojson")));
  EXPECT_EQ(ExportCoordinatesClick(state, dir.File("net.csv"), platform), Outcome::kDone);
}

TEST_F(HandlersTest, TheDrawingNeedsNoFile) {
  ChooseExample();
  Button3Click(state, view, platform);
  Button4Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty());
  for (const char* suffix : {".RAW", ".TXT", ".PRO"}) std::filesystem::remove(dir.File(std::string("retea") + suffix));
  EXPECT_EQ(Button6Click(state, view, platform), Outcome::kDone);
  EXPECT_TRUE(messages.errors.empty());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "open 256 640x480 RAPORTARE PUNCTE");
  EXPECT_EQ(log.back(), "close");
}

// The drawing does not change what "Calcul radiate" computes: with the
// reduction ticked, the side shots after "Desen" are those before it.
TEST_F(HandlersTest, TheDrawingLeavesTheSideShotsReduced) {
  ChooseExample();
  view.checkBox2 = true;
  CheckBox2Change(state, view);
  Button3Click(state, view, platform);
  Button4Click(state, view, platform);
  Button5Click(state, view, platform);
  const std::string before = ReadFile(dir.File("retea.RAD"));
  Button6Click(state, view, platform);
  Button5Click(state, view, platform);
  ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
  EXPECT_EQ(ReadFile(dir.File("retea.RAD")), before);
  EXPECT_LT(state.distanceCoefficient, 1.0);
}

// A computation's message box comes when the window already shows the
// report the computation wrote.
class MemoAtMessage : public FakeMessages {
 public:
  explicit MemoAtMessage(const FormView& view) : view_(view) {}
  void ShowMessage(const std::string& text) override {
    memos.push_back(view_.memo);
    FakeMessages::ShowMessage(text);
  }
  std::vector<std::string> memos;

 private:
  const FormView& view_;
};

TEST_F(HandlersTest, TheMessageBoxComesAfterTheReportIsShown) {
  ChooseExample();
  MemoAtMessage boxes(view);
  Platform shown{console, boxes, drawing};
  Button3Click(state, view, shown);
  Button4Click(state, view, shown);
  Button7Click(state, view, shown);
  Button5Click(state, view, shown);
  ASSERT_EQ(boxes.memos.size(), 3u);
  EXPECT_EQ(boxes.memos.back(), Report());
  EXPECT_NE(boxes.memos[0].find("=  Iteratia 2D 1 ="), std::string::npos);
  EXPECT_NE(boxes.memos[1].find("= 1D Iteratia 1 ="), std::string::npos);
}

}  // namespace
}  // namespace geo
