// What the window's handlers share with velmora-cli beyond the buttons: the
// options kept with a field book, the summary box after an adjustment, and
// jobs of several clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/click_job.h"
#include "app/handlers.h"
#include "app/network_options.h"
#include "app/summary_box.h"
#include "support/test_support.h"
#include "textfile/errors.h"
#include "textfile/format.h"

namespace geo {
namespace {

using test::CrLf;
using test::FakeConsole;
using test::FakeMessages;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class WindowCoreTest : public ::testing::Test {
 protected:
  WindowCoreTest() { FormCreate(state, view); }
  // The example network as <name>.RAW and <name>.REP, chosen.
  std::string Choose(const std::string& name) {
    for (const char* suffix : {".RAW", ".REP"}) {
      const std::string to = dir.File(name + suffix);
      if (!std::filesystem::exists(to)) {
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/examples/retea" + suffix, to);
      }
    }
    Button2Click(state, view, dir.File(name + ".RAW"), platform);
    return dir.File(name);
  }

  TempDir dir;
  ModuleState state;
  FormView view;
  FakeConsole console;
  FakeMessages messages;
  NoDrawingWindow drawing;
  Platform platform{console, messages, drawing};
};

TEST_F(WindowCoreTest, OptionsFileReadsWhatItWroteAndPassesOverOtherNames) {
  const std::string base = dir.File("retea");
  EXPECT_FALSE(ReadNetworkOptions(base).has_value());
  for (const NetworkOptions options : {NetworkOptions{true, false}, NetworkOptions{false, true}}) {
    WriteNetworkOptions(base, options);
    EXPECT_EQ(ReadNetworkOptions(base), options);
  }
  const struct {
    const char* text;
    NetworkOptions options;
  } cases[] = {
      // An option left out keeps its default; other names and blank lines
      // are passed over.
      {"distante reduse la planul de proiectie: da\r\n", {true, true}},
      {"\r\nculoare: rosu\ncompensare constransa pe reperi :  nu \r\n", {false, false}},
      {"", {true, false}},
  };
  for (const auto& c : cases) {
    WriteFile(base + ".VEL", c.text);
    EXPECT_EQ(ReadNetworkOptions(base), c.options) << c.text;
  }
  WriteFile(base + ".VEL", "compensare constransa pe reperi: da\r\ndistante reduse la planul de proiectie: 1\r\n");
  try {
    ReadNetworkOptions(base);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kInvalidInput);
    EXPECT_EQ(e.file(), base + ".VEL");
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(e.detail().substr(0, 72),
              "Optiunea \"distante reduse la planul de proiectie\" are valoarea \"1\"; se s");
  }
}

TEST_F(WindowCoreTest, EachFieldBookGetsItsOwnOptionsBack) {
  const NetworkOptions defaults{true, false};
  // The first field book is computed reduced and free: it keeps that.
  const std::string first = Choose("unu");
  EXPECT_EQ(TakeNetworkOptions(state, view, defaults, platform), Outcome::kDone);
  view.checkBox1 = false;
  CheckBox1Change(state, view);
  view.checkBox2 = true;
  CheckBox2Change(state, view);
  ASSERT_EQ(Button3Click(state, view, platform), Outcome::kDone);
  // A second one, never computed, starts from the defaults.
  Choose("doi");
  EXPECT_EQ(TakeNetworkOptions(state, view, defaults, platform), Outcome::kDone);
  EXPECT_TRUE(view.checkBox1);
  EXPECT_FALSE(view.checkBox2);
  EXPECT_EQ(OptionsOf(state), defaults);
  // A tick changed there is kept for it at once.
  view.checkBox2 = true;
  CheckBox2Change(state, view);
  EXPECT_EQ(KeepNetworkOptions(state, platform), Outcome::kDone);
  EXPECT_EQ(ReadNetworkOptions(dir.File("doi")), (NetworkOptions{true, true}));
  // Back to the first: its own options, whatever the window showed.
  Choose("unu");
  EXPECT_EQ(TakeNetworkOptions(state, view, defaults, platform), Outcome::kDone);
  EXPECT_FALSE(view.checkBox1);
  EXPECT_TRUE(view.checkBox2);
  EXPECT_EQ(state.constrainedAdjustment, 0);
  EXPECT_EQ(state.correctDistances, 1);
  EXPECT_TRUE(messages.errors.empty());

  // An unreadable options file: the error box names it and its line, and
  // the defaults are taken.
  WriteFile(first + ".VEL", "compensare constransa pe reperi: poate\r\n");
  EXPECT_EQ(TakeNetworkOptions(state, view, defaults, platform), Outcome::kError);
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0].substr(0, 16 + first.size() + 13), "Invalid input.\r" + first + ".VEL, linia 1\r");
  EXPECT_EQ(OptionsOf(state), defaults);
  // No file chosen: nothing to keep.
  Button2Click(state, view, "", platform);
  EXPECT_EQ(KeepNetworkOptions(state, platform), Outcome::kRefused);
}

TEST(OptionsCaptionTest, SaysBothOptionsBriefly) {
  EXPECT_EQ(OptionsCaption({true, false}), "constransa; distante nereduse");
  EXPECT_EQ(OptionsCaption({false, true}), "libera; distante reduse");
  // In a local frame the other two do not apply.
  EXPECT_EQ(OptionsCaption({true, true, {true, 0, 0, 0}}), "sistem local");
}

TEST(LocalOriginTest, ReadsXYAndAnOptionalHeight) {
  const struct {
    const char* text;
    bool read;
    LocalFrame frame;  // from the defaults
  } cases[] = {
      {"5000,6000,250", true, {false, 5000, 6000, 250}},
      {" 5000.5 , -6000 ", true, {false, 5000.5, -6000, 100}},
      {"1e3, 2e3, 0", true, {false, 1000, 2000, 0}},
      {"5000", false, {}},
      {"5000,,6000", false, {}},
      {"5000,6000,250,1", false, {}},
      {"5000,6 000", false, {}},
      {"5000,nan", false, {}},
      {"5000,1e9", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    LocalFrame frame;
    EXPECT_EQ(ParseLocalOrigin(c.text, frame), c.read) << c.text;
    EXPECT_EQ(frame, c.frame) << c.text;
  }
  EXPECT_EQ(LocalOriginText({true, 5000.25, -6000, 100}), "5000.25, -6000, 100");
}

TEST_F(WindowCoreTest, TheLocalFrameIsKeptWithTheFieldBook) {
  const std::string base = dir.File("retea");
  // Only a local frame adds lines: the files of other field books stay as
  // they were written before it.
  WriteNetworkOptions(base, {true, false});
  EXPECT_EQ(ReadFile(base + ".VEL"),
            "compensare constransa pe reperi: da\r\ndistante reduse la planul de proiectie: nu\r\n");
  const NetworkOptions local{true, false, {true, 5000.25, 6000, 80}};
  WriteNetworkOptions(base, local);
  EXPECT_EQ(ReadFile(base + ".VEL"),
            "compensare constransa pe reperi: da\r\ndistante reduse la planul de proiectie: nu\r\n"
            "sistem local: da\r\noriginea sistemului local: 5000.25, 6000, 80\r\n");
  EXPECT_EQ(ReadNetworkOptions(base), local);
  // Values typed and the tick taken off again are kept for the next time.
  const NetworkOptions off{true, false, {false, 5000.25, 6000, 80}};
  WriteNetworkOptions(base, off);
  EXPECT_EQ(ReadNetworkOptions(base), off);

  WriteFile(base + ".VEL", "sistem local: da\r\noriginea sistemului local: 5000\r\n");
  try {
    ReadNetworkOptions(base);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.file(), base + ".VEL");
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(e.detail(),
              "Originea sistemului local \"5000\" nu este x, y, z (de exemplu 1000, 1000, 100). Bifati din "
              "nou optiunile in fereastra, care rescrie fisierul.");
  }

  // The handlers: the tick and its values reach the state and the file.
  Choose("retea");
  view.checkBox3 = true;
  view.localX = 10;
  CheckBox3Change(state, view);
  EXPECT_EQ(state.localFrame, (LocalFrame{true, 10, 1000, 100}));
  EXPECT_EQ(KeepNetworkOptions(state, platform), Outcome::kDone);
  FormCreate(state, view);
  EXPECT_FALSE(state.localFrame.on);
  EXPECT_EQ(TakeNetworkOptions(state, view, {}, platform), Outcome::kDone);
  EXPECT_TRUE(view.checkBox3);
  EXPECT_EQ(view.localX, 10);
  EXPECT_EQ(state.localFrame, (LocalFrame{true, 10, 1000, 100}));
}

// Tests of a plane adjustment over two points, A and B, with one
// observation of each kind.
AdjustmentTests PlaneTests(double s0, bool blunder) {
  AdjustmentTests t;
  t.apriori = true;
  t.f = 4;
  t.s0Formed = t.interval = t.outlierTest = true;
  t.s0 = s0;
  t.lower = 0.5;
  t.upper = 1.5;
  t.accepted = s0 >= t.lower && s0 <= t.upper;
  t.observations = {{0, 1, ObservationKind::kDirection, 10.0}, {1, 0, ObservationKind::kDistance, 100.0, 57}};
  t.tests.resize(2);
  t.tests[0].w = 0.5;
  t.tests[0].flag = ObservationFlag::kUncontrolled;
  t.tests[1].w = blunder ? -4.25 : -1.5;
  t.tests[1].flag = blunder ? ObservationFlag::kBlunder : ObservationFlag::kNone;
  t.flagged = blunder ? std::vector<size_t>{0, 1} : std::vector<size_t>{0};
  t.largest = {1, 0};
  return t;
}

TEST(SummaryBoxTest, TheVerdictWithItsReasonAndWhereToLook) {
  Network network;
  network.Add("A");
  network.Add("B");
  const struct {
    const char* what;
    AdjustmentTests tests;
    std::vector<std::string> lines;
    bool warns;
  } cases[] = {
      {"accepted", PlaneTests(0.9, false),
       {"Test global: ACCEPTAT (s0=0.90000, interval 0.50000 - 1.50000)",
        "Observatii semnalate: 1 (erori grosolane posibile: 0, necontrolate: 1)",
        "Cea mai mare |w|: B - A (dist) w=-1.50, linia 57"},
       false},
      {"below: benign", PlaneTests(0.3, false),
       {"Test global: RESPINS: s0 sub interval, abaterile standard a priori sunt prea pesimiste (s0=0.30000, "
        "interval 0.50000 - 1.50000)",
        "Observatii semnalate: 1 (erori grosolane posibile: 0, necontrolate: 1)",
        "Cea mai mare |w|: B - A (dist) w=-1.50, linia 57"},
       false},
      {"above, with a gross error", PlaneTests(2.5, true),
       {"Test global: RESPINS: s0 peste interval, masuratorile se abat mai mult decat permite precizia "
        "instrumentului; cautati erorile grosolane (s0=2.50000, interval 0.50000 - 1.50000)",
        "Observatii semnalate: 2 (erori grosolane posibile: 1, necontrolate: 1)",
        "Cea mai mare |w|: B - A (dist) w=-4.25, linia 57"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TestsBoxLines(c.tests, network), c.lines);
    EXPECT_EQ(TestsWarn(c.tests), c.warns);
  }

  // Without checking observations; heights, whose weights are relative; a
  // worst observation whose line is not known.
  AdjustmentTests none;
  none.f = 0;
  EXPECT_EQ(TestsBoxLines(none, network),
            (std::vector<std::string>{"Test global imposibil: f = 0, nu sunt observatii de control",
                                      "Observatii semnalate: 0"}));
  AdjustmentTests heights = PlaneTests(0.004, false);
  heights.apriori = false;
  heights.lower = 0.002;
  heights.upper = 0.009;
  heights.largest = {0};
  EXPECT_EQ(TestsBoxLines(heights, network),
            (std::vector<std::string>{"s0 a posteriori: 0.00400, interval de incredere 95%: 0.00200 - 0.00900",
                                      "Observatii semnalate: 1 (erori grosolane posibile: 0, necontrolate: 1)",
                                      "Cea mai mare |tau|: A - B (dir) tau=0.50"}));
  EXPECT_FALSE(TestsWarn(heights));

  // The whole box: a failed check warns whatever the tests say.
  IterationResult result;
  result.number = 3;
  result.solved = true;
  result.success = false;
  result.tests = PlaneTests(0.9, false);
  const BoxText box = IterationBox("Compensare 2D", result, "Corectia maxima a coordonatelor (m): 0.25000", network);
  EXPECT_EQ(box.text,
            "Compensare 2D, iteratia 3\r\nSUNT ERORI LA COMPENSARE !\r\n"
            "Corectia maxima a coordonatelor (m): 0.25000\r\n"
            "Test global: ACCEPTAT (s0=0.90000, interval 0.50000 - 1.50000)\r\n"
            "Observatii semnalate: 1 (erori grosolane posibile: 0, necontrolate: 1)\r\n"
            "Cea mai mare |w|: B - A (dist) w=-1.50, linia 57");
  EXPECT_TRUE(box.warning);
  result.solved = false;
  result.message = "Compensarea nu a putut fi facuta: matricea ecuatiilor normale este singulara.";
  const BoxText none2 = IterationBox("Compensare 2D", result, "", network);
  EXPECT_EQ(none2.text, "Compensare 2D, iteratia 3\r\n" + result.message);
  EXPECT_TRUE(none2.warning);
}

TEST_F(WindowCoreTest, RefusalsSayWhatToDoFirst) {
  EXPECT_EQ(Button3Click(state, view, platform), Outcome::kRefused);
  EXPECT_EQ(Button4Click(state, view, platform), Outcome::kRefused);
  Choose("retea");
  EXPECT_EQ(Button7Click(state, view, platform), Outcome::kRefused);
  EXPECT_EQ(Button5Click(state, view, platform), Outcome::kRefused);
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{"Alegeti intai fisierul cu masuratori", "Alegeti intai fisierul cu masuratori",
                                      "Rulati intai Coordonate provizorii", "Rulati intai Coordonate provizorii"}));
}

// A job of repeated plane clicks.
ClickJob PlaneClicks(int32_t n) {
  return {"Compensare 2D repetata", std::vector<Click>(static_cast<size_t>(n), Click(Button4Click)), nullptr};
}

TEST_F(WindowCoreTest, AJobClicksUntilItsAimOrItsStop) {
  Choose("retea");
  ASSERT_EQ(Button3Click(state, view, platform), Outcome::kDone);
  StopRequest stop;
  std::vector<int32_t> progress;
  const auto note = [&](const JobProgress& p) {
    progress.push_back(p.done);
    EXPECT_EQ(p.total, 5);
  };

  // Until the stop test says the aim is reached; only the last click's box
  // shows, after the line that says how the job ended.
  messages.messages.clear();
  ClickJob job = PlaneClicks(5);
  job.reached = [](const ModuleState& s) { return s.planeIterationCount == 3; };
  JobResult r = RunClickJob(job, state, view, platform, stop, note);
  EXPECT_EQ(r.done, 3);
  EXPECT_EQ(r.end, JobEnd::kReached);
  EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(view.edit2, "3");
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string reached =
      "Compensare 2D repetata: scopul atins dupa pasul 3 din 5\r\nCompensare 2D, iteratia 3\r\nCOMPENSAREA A FOST";
  EXPECT_EQ(messages.messages[0].substr(0, reached.size()), reached);

  // A stop asked during a click ends the job before the next one.
  progress.clear();
  messages.messages.clear();
  r = RunClickJob(PlaneClicks(5), state, view, platform, stop, [&](const JobProgress& p) {
    note(p);
    if (p.done == 2) stop.Request();
  });
  EXPECT_EQ(r.done, 2);
  EXPECT_EQ(r.end, JobEnd::kStopped);
  EXPECT_EQ(view.edit2, "5");
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string stopped = "Compensare 2D repetata: oprit la cerere dupa pasul 2 din 5\r\nCompensare 2D, iteratia 5\r\n";
  EXPECT_EQ(messages.messages[0].substr(0, stopped.size()), stopped);

  // A click that fails ends it; its error box came at once, and nothing
  // else is said.
  stop.Clear();
  messages.messages.clear();
  std::filesystem::remove(dir.File("retea.PRO"));
  r = RunClickJob(PlaneClicks(5), state, view, platform, stop);
  EXPECT_EQ(r.done, 1);
  EXPECT_EQ(r.last, Outcome::kError);
  EXPECT_EQ(r.end, JobEnd::kEnded);
  EXPECT_EQ(messages.errors.size(), 1u);
  EXPECT_TRUE(messages.messages.empty());

  // A job of one click is the click, box and all.
  ModuleState fresh;
  FormCreate(fresh, view);
  r = RunClickJob({"Compensare 2D", {Button4Click}, nullptr}, fresh, view, platform, stop);
  EXPECT_EQ(r.last, Outcome::kRefused);
  EXPECT_EQ(messages.messages, std::vector<std::string>{"Alegeti intai fisierul cu masuratori"});
}

// The coordinate list with S1 and S2 moved by metres, as if edited by hand.
void MoveTraverse(const std::string& base, double metres) {
  std::string pro = ReadFile(base + ".PRO"), moved;
  size_t start = 0;
  while (start < pro.size()) {
    const size_t end = pro.find("\r\n", start) + 2;
    std::string line = pro.substr(start, end - start);
    start = end;
    if (line.rfind("S1 ", 0) == 0 || line.rfind("S2 ", 0) == 0) {
      char name[8];
      double x = 0, y = 0, z = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%7s %lf %lf %lf", name, &x, &y, &z), 4) << line;
      line = std::string(name) + "  " + FormatFixed(x + metres, 7, 5) + "  " + FormatFixed(y - metres, 7, 5) + "  " +
             FormatFixed(z, 7, 5) + "\r\n";
    }
    moved += line;
  }
  WriteFile(base + ".PRO", moved);
}

TEST_F(WindowCoreTest, AdjustingUntilConvergedClicksPastFailedChecksAndSaysHowMany) {
  // Refused without a network, as its click.
  StopRequest stop;
  EXPECT_EQ(RunClickJob(PlaneConvergenceJob(), state, view, platform, stop).last, Outcome::kRefused);
  EXPECT_EQ(messages.messages, std::vector<std::string>{"Alegeti intai fisierul cu masuratori"});
  EXPECT_TRUE(messages.warnings.empty());

  const std::string base = Choose("retea");
  view.checkBox2 = true;
  CheckBox2Change(state, view);
  ASSERT_EQ(Button3Click(state, view, platform), Outcome::kDone);
  MoveTraverse(base, 12);
  // A click from there fails its check: not converged yet, a warning.
  messages.messages.clear();
  EXPECT_EQ(Button4Click(state, view, platform), Outcome::kNotConverged);
  ASSERT_EQ(messages.warnings.size(), 1u);
  const std::string failed =
      "Compensare 2D, iteratia 1\r\nSUNT ERORI LA COMPENSARE !\r\nIteratiile nu au ajuns inca la convergenta: "
      "corectia maxima a coordonatelor este ";
  EXPECT_EQ(messages.warnings[0].substr(0, failed.size()), failed);

  // The job goes on past failed checks until a click passes with at most
  // 0.1 mm; one box, after the line that says how many clicks it took.
  messages.messages.clear();
  messages.warnings.clear();
  std::vector<Outcome> outcomes;
  JobResult r = RunClickJob(PlaneConvergenceJob(), state, view, platform, stop,
                            [&](const JobProgress& p) { outcomes.push_back(p.last); });
  EXPECT_EQ(r.end, JobEnd::kReached);
  ASSERT_GE(r.done, 2);
  EXPECT_EQ(outcomes.front(), Outcome::kNotConverged);
  EXPECT_EQ(outcomes.back(), Outcome::kDone);
  EXPECT_LE(std::fabs(state.planeCorrection), 0.0001);
  EXPECT_EQ(view.edit2, std::to_string(r.done + 1));
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string reached = "Compensare 2D pana la convergenta: convergenta dupa " + std::to_string(r.done) +
                              " iteratii (corectia maxima cel mult 0.1 mm)\r\nCompensare 2D, iteratia " +
                              std::to_string(r.done + 1) + "\r\nCOMPENSAREA A FOST FACUTA CU SUCCES !\r\n";
  EXPECT_EQ(messages.messages[0].substr(0, reached.size()), reached);
  EXPECT_TRUE(messages.warnings.empty());

  // Its limit reached without converging, it warns.
  ASSERT_EQ(Button3Click(state, view, platform), Outcome::kDone);
  MoveTraverse(base, 12);
  messages.messages.clear();
  ClickJob shortJob = PlaneConvergenceJob();
  shortJob.clicks.resize(2);
  r = RunClickJob(shortJob, state, view, platform, stop);
  EXPECT_EQ(r.end, JobEnd::kAllRun);
  EXPECT_TRUE(JobFellShort(shortJob, r));
  ASSERT_EQ(messages.warnings.size(), 1u);
  const std::string limit =
      "Compensare 2D pana la convergenta: fara convergenta dupa 2 iteratii, limita: corectiile nu au scazut la 0.1 "
      "mm; verificati masuratorile si coordonatele provizorii\r\nCompensare 2D, iteratia 2\r\n";
  EXPECT_EQ(messages.warnings[0].substr(0, limit.size()), limit);
}

}  // namespace
}  // namespace geo
