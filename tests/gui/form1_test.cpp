#include "gui/form1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QDialogButtonBox>
#include <QProgressBar>
#include <QStatusBar>
#include <atomic>
#include <chrono>
#include <future>
#include <set>

#include "gui/import_dialog.h"
#include "gui/memo_view.h"
#include "gui/message_boxes.h"
#include "gui/network_view.h"
#include "gui/qstring_print.h"
#include "support/test_support.h"

namespace geo {
namespace {

using test::FakeConsole;
using test::FakeMessages;
using test::TempDir;

// Runs f on the next modal window that shows up (a message box, the drawing
// window), from the event loop that the modal window runs.
void OnModal(std::function<void(QWidget*)> f) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    f(w);
  });
  timer->start();
}

// Runs f on the modal window of that object name once it shows up (a box
// over the drawing window, a dialog).
void OnModalNamed(const QString& name, std::function<void(QWidget*)> f) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, name, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible() || w->objectName() != name) return;
    timer->stop();
    timer->deleteLater();
    f(w);
  });
  timer->start();
}

void Press(QMessageBox::StandardButton which) {
  OnModal([which](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
  });
}

// The report as the memo shows it.
QString Lf(const std::string& crlf) {
  std::string s;
  for (size_t i = 0; i < crlf.size(); ++i)
    if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) s += crlf[i];
  return QString::fromStdString(s);
}

class Form1Test : public ::testing::Test {
 protected:
  Form1Test() {
    outside.console = &console;
    outside.messages = &messages;
    outside.openDialog = [this] { return dialogAnswer; };
    outside.settingsFile = dir.File("velmora.ini");
  }
  // The example network in the temporary folder; returns the field book's name.
  std::string CopyExample() {
    for (const char* suffix : {".RAW", ".REP"}) {
      std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/examples/retea" + suffix,
                                 dir.File("retea") + suffix);
    }
    return dir.File("retea.RAW");
  }
  std::string Report() const { return test::ReadFile(dir.File("retea.RAP")); }

  TempDir dir;
  FakeConsole console;
  FakeMessages messages;
  FormOutside outside;
  std::optional<std::string> dialogAnswer;
};

const char* const kChooseFirst = "Alegeti intai fisierul cu masuratori";

TEST_F(Form1Test, ControlsCarryTheirCaptionsAndTheReportItsLines) {
  TForm1 form(outside);
  form.show();
  EXPECT_EQ(form.objectName(), "Form1");
  EXPECT_STREQ(form.metaObject()->className(), "geo::TForm1");
  EXPECT_EQ(form.windowTitle(), "VELMORA");

  struct Expected {
    QWidget* control;
    const char* name;
    QString caption;
  };
  const Expected controls[] = {
      {form.Button2, "Button2", "Nume fisiere"},
      {form.Edit1, "Edit1", ""},
      {form.CheckBox2, "CheckBox2", "Corectez distante la planul de proiectie"},
      {form.CheckBox1, "CheckBox1", "Compensare constransa pe reperi"},
      {form.Label1, "Label1", "Iteratii 2D"},
      {form.Edit2, "Edit2", "0"},
      {form.Label2, "Label2", "Iteratii 1D"},
      {form.Edit3, "Edit3", "0"},
      {form.Button6, "Button6", "Desen"},
      {form.Button3, "Button3", "Coordonate provizorii"},
      {form.Button4, "Button4", "Compensare 2D"},
      {form.Button7, "Button7", "Compensare 1D"},
      {form.Button5, "Button5", "Calcul radiate"},
      {form.Memo1, "Memo1", ""},
      {form.Button1, "Button1", "Iesire"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(form.findChild<QWidget*>(c.name), c.control);
    EXPECT_EQ(c.control->parentWidget(), form.Client);
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(c.control)) {
      // A mnemonic, and no other change of the caption.
      EXPECT_EQ(b->text().count(QLatin1Char('&')), 1);
      caption = QString(b->text()).remove(QLatin1Char('&'));
    }
    if (auto* e = qobject_cast<QLineEdit*>(c.control)) caption = e->text();
    if (auto* l = qobject_cast<QLabel*>(c.control)) caption = l->text();
    if (auto* m = qobject_cast<MemoView*>(c.control)) caption = m->toPlainText();
    EXPECT_EQ(caption, c.caption);
    // Laid out at no less than it needs: the captions are whole.
    EXPECT_GE(c.control->width(), c.control->minimumSizeHint().width());
  }
  ASSERT_NE(form.OpenDialog1, nullptr);
  EXPECT_FALSE(form.OpenDialog1->isVisible());

  // Defaults: constrained, distances not reduced, the boxes shown but not
  // editable, their text in the window's text colour, not greyed; no drawing
  // before a network.
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.CheckBox2->isChecked());
  EXPECT_EQ(form.State().constrainedAdjustment, 1);
  EXPECT_EQ(form.State().correctDistances, 0);
  EXPECT_EQ(form.State().LastStationIndex(), -1);
  for (QLineEdit* box : {form.Edit1, form.Edit2, form.Edit3}) {
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->palette().color(QPalette::Text), form.palette().color(QPalette::WindowText));
  }
  EXPECT_FALSE(form.Button6->isEnabled());

  // The memo: the report's columns line up, and at the window's first size
  // its lines (up to 110 characters) need no sideways scrolling.
  EXPECT_TRUE(QFontInfo(form.Memo1->font()).fixedPitch());
  EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_GE(form.Memo1->viewport()->width(),
            QFontMetrics(form.Memo1->font()).horizontalAdvance(QString(110, QLatin1Char('0'))));
  // Nothing runs: an empty status bar, no busy indicator, no "Opreste".
  EXPECT_FALSE(form.BusyIndicator->isVisible());
  EXPECT_FALSE(form.StopButton->isVisible());
  EXPECT_FALSE(form.StopAction->isEnabled());
}

TEST_F(Form1Test, FocusFollowsTheOrderOfTheControls) {
  TForm1 form(outside);
  form.Edit2->setEnabled(true);  // the chain holds them; disabled ones are skipped by Tab
  form.Edit3->setEnabled(true);
  form.Button6->setEnabled(true);
  const std::vector<QWidget*> order = {form.Button1,   form.Button2, form.Edit1,   form.Memo1,   form.CheckBox1,
                                       form.CheckBox2, form.Button3, form.Button4, form.Button5, form.Edit2,
                                       form.Button6,   form.Button7, form.Edit3};
  std::vector<QWidget*> chain;
  QWidget* w = form.Button1;
  do {
    if (std::find(order.begin(), order.end(), w) != order.end()) chain.push_back(w);
    w = w->nextInFocusChain();
  } while (w != form.Button1 && chain.size() < 20);
  EXPECT_EQ(chain, order);
  for (QWidget* c : order) EXPECT_NE(c->focusPolicy() & Qt::TabFocus, 0) << c->objectName().toStdString();
}

TEST_F(Form1Test, ButtonsRefuseWithoutAFileOrANetwork) {
  TForm1 form(outside);
  form.Button3->click();
  form.Button4->click();
  form.Button7->click();
  form.Button6->setEnabled(true);
  form.Button6->click();  // silently nothing
  EXPECT_EQ(messages.messages, (std::vector<std::string>{kChooseFirst, kChooseFirst, kChooseFirst}));
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_EQ(form.Edit2->text(), "0");
  EXPECT_EQ(form.Drawing(), nullptr);
}

TEST_F(Form1Test, TheDialogGivesTheBaseName) {
  TForm1 form(outside);
  form.Button2->click();  // cancelled before any file: nothing chosen
  EXPECT_EQ(form.Edit1->text(), "");
  form.Button3->click();
  EXPECT_EQ(messages.messages, std::vector<std::string>{kChooseFirst});

  dialogAnswer = "/home/ana.pop/lucru/retea.v2.raw";
  form.Button2->click();
  EXPECT_EQ(form.Edit1->text(), "/home/ana.pop/lucru/retea");
  EXPECT_EQ(form.State().baseName, "/home/ana.pop/lucru/retea");
  dialogAnswer.reset();  // cancelled: the file chosen before stays
  form.Edit1->setText("typed");
  form.Button2->click();
  EXPECT_EQ(form.Edit1->text(), "/home/ana.pop/lucru/retea");

  // A file named on the command line is taken as if chosen, with its folder.
  form.ChooseFile("retea.RAW");
  EXPECT_EQ(form.State().baseName, std::filesystem::current_path().string() + "/retea");
}

TEST_F(Form1Test, CheckBoxesSetTheOptions) {
  TForm1 form(outside);
  form.CheckBox1->click();
  EXPECT_EQ(form.State().constrainedAdjustment, 0);
  form.CheckBox2->click();
  EXPECT_EQ(form.State().correctDistances, 1);
  form.CheckBox1->click();
  form.CheckBox2->click();
  EXPECT_EQ(form.State().constrainedAdjustment, 1);
  EXPECT_EQ(form.State().correctDistances, 0);
}

TEST_F(Form1Test, ComputationsUpdateCountersDrawingButtonAndMemo) {
  // While a computation writes to the console, the controls that could
  // change what it works on are disabled, the busy indicator runs and the
  // status bar says what runs.
  struct BusyConsole : FakeConsole {
    void WriteLine(const std::string& line) override {
      FakeConsole::WriteLine(line);
      busy = busy && form != nullptr && form->Busy() && form->BusyIndicator->isVisible() &&
             !form->Button3->isEnabled() && !form->Button4->isEnabled() && !form->CheckBox1->isEnabled() &&
             !form->CheckBox2->isEnabled() && !form->Button2->isEnabled() &&
             form->StatusText->text().startsWith("Coordonate provizorii ruleaza: ");
    }
    TForm1* form = nullptr;
    bool busy = true;
  } busyConsole;
  outside.console = &busyConsole;
  TForm1 watched(outside);
  watched.show();
  busyConsole.form = &watched;
  watched.ChooseFile(CopyExample());
  watched.Button3->click();
  EXPECT_FALSE(busyConsole.lines.empty());
  EXPECT_TRUE(busyConsole.busy);
  EXPECT_FALSE(watched.Busy());
  EXPECT_FALSE(watched.BusyIndicator->isVisible());
  EXPECT_TRUE(watched.Button3->isEnabled());
  EXPECT_TRUE(watched.StatusText->text().startsWith("Coordonate provizorii: gata in "));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  busyConsole.form = nullptr;

  outside.console = &console;
  TForm1 form(outside);
  form.ChooseFile(dir.File("retea.RAW"));
  EXPECT_EQ(form.Edit1->text().toStdString(), dir.File("retea"));
  form.Button3->click();
  ASSERT_TRUE(messages.errors.empty());
  EXPECT_EQ(form.Edit2->text(), "0");
  EXPECT_EQ(form.Edit3->text(), "0");
  EXPECT_TRUE(form.Button6->isEnabled());  // the provisional network can be drawn
  EXPECT_EQ(form.Memo1->toPlainText(), Lf(Report()));

  form.Button4->click();
  ASSERT_TRUE(messages.errors.empty());
  EXPECT_EQ(messages.messages.size(), 1u);  // the summary box
  EXPECT_EQ(form.Edit2->text(), "1");
  EXPECT_TRUE(form.Button6->isEnabled());
  EXPECT_EQ(form.Memo1->toPlainText(), Lf(Report()));

  form.Button7->click();
  form.Button7->click();
  EXPECT_EQ(form.Edit3->text(), "2");
  EXPECT_EQ(form.Edit2->text(), "1");
  EXPECT_EQ(form.Memo1->toPlainText(), Lf(Report()));

  form.Button5->click();
  ASSERT_TRUE(messages.errors.empty());
  EXPECT_TRUE(form.Memo1->toPlainText().contains("CALCUL PUNCTE RADIATE"));
  EXPECT_EQ(form.Memo1->toPlainText(), Lf(Report()));

  // A new provisional computation: a new network, both counts start again.
  form.Button3->click();
  EXPECT_EQ(form.Edit2->text(), "0");
  EXPECT_EQ(form.Edit3->text(), "0");
  form.Button4->click();
  EXPECT_TRUE(form.Button6->isEnabled());

  // Failed iterations leave the counters, the drawing button and the memo.
  const QString memo = form.Memo1->toPlainText();
  std::remove(dir.File("retea.PRO").c_str());
  messages.messages.clear();
  form.Button4->click();
  form.Button7->click();
  ASSERT_EQ(messages.errors.size(), 2u);
  EXPECT_EQ(messages.errors[0].substr(0, 16), "File not found.\r");
  EXPECT_EQ(form.Edit2->text(), "1");
  EXPECT_EQ(form.Edit3->text(), "0");
  EXPECT_TRUE(form.Button6->isEnabled());
  EXPECT_EQ(form.Memo1->toPlainText(), memo);
}

TEST_F(Form1Test, AComputationLeavesTheWindowServingItsEvents) {
  TForm1 form(outside);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ChooseFile(CopyExample());
  form.Button3->click();
  // The click waits on its thread until a timer of the window's thread has
  // fired and the window has been resized and laid out again: a window that
  // blocked would never get there, and the click would give up waiting.
  std::promise<void> served;
  std::future<void> seen = served.get_future();
  const int widthBefore = form.Memo1->width();
  int widthDuring = 0;
  bool busyDuring = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    busyDuring = form.Busy() && !form.Button4->isEnabled();
    form.resize(form.width() + 200, form.height());
    QApplication::processEvents();
    widthDuring = form.Memo1->width();
    served.set_value();
  });
  std::atomic<bool> waited{false};
  timer.start(50);
  const JobResult result = form.RunJob({"Compensare 2D", {[&](ModuleState& state, FormView& view, Platform& p) {
                                          waited = seen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                                          return Button4Click(state, view, p);
                                        }},
                                        nullptr});
  EXPECT_TRUE(waited);
  EXPECT_TRUE(busyDuring);
  EXPECT_EQ(widthDuring, widthBefore + 200);
  EXPECT_EQ(result.last, Outcome::kDone);
  EXPECT_EQ(form.Edit2->text(), "1");
}

// A job of repeated plane clicks.
ClickJob PlaneClicks(int n) {
  return {"Compensare 2D repetata", std::vector<Click>(static_cast<size_t>(n), Click(Button4Click)), nullptr};
}

TEST_F(Form1Test, AJobOfSeveralClicksShowsEachAndStopsBetweenThem) {
  TForm1 form(outside);
  form.show();
  form.ChooseFile(CopyExample());
  form.Button3->click();
  // After each click the window shows its count before the next one starts;
  // "Opreste" after the second lets no third one start.
  std::vector<QString> counts;
  std::vector<QString> status;
  bool stopShown = false;
  const QMetaObject::Connection watch = QObject::connect(&form, &TForm1::ClickDone, [&](int done, int total) {
    EXPECT_EQ(total, 5);
    counts.push_back(form.Edit2->text());
    status.push_back(form.StatusText->text());
    if (done == 2) {
      stopShown = form.StopButton->isVisible() && form.StopButton->isEnabled() && form.StopAction->isEnabled() &&
                  form.BusyIndicator->maximum() == 5 && form.BusyIndicator->value() == 2;
      form.StopButton->click();
    }
  });
  const JobResult result = form.RunJob(PlaneClicks(5));
  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(result.end, JobEnd::kStopped);
  EXPECT_EQ(counts, (std::vector<QString>{"1", "2"}));
  EXPECT_TRUE(stopShown);
  ASSERT_EQ(status.size(), 2u);
  EXPECT_TRUE(status[0].startsWith("Compensare 2D repetata ruleaza, pasul 2 din 5: ")) << status[0].toStdString();
  EXPECT_TRUE(form.StatusText->text().startsWith("Compensare 2D repetata: gata in "));
  EXPECT_TRUE(form.StatusText->text().endsWith(" (2 din 5 pasi)"));
  EXPECT_FALSE(form.StopButton->isVisible());
  EXPECT_EQ(form.Edit2->text(), "2");
  // One box, for the job's end.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].substr(0, 58), "Compensare 2D repetata: oprit la cerere dupa pasul 2 din 5");

  // An entry of "Calcul" runs such a job; without a stop it runs them all.
  QObject::disconnect(watch);
  messages.messages.clear();
  QAction* entry = form.AddCalculAction(QStringLiteral("Compensare 2D de 3 ori"), [] { return PlaneClicks(3); });
  EXPECT_TRUE(form.CalculMenu->actions().contains(entry));
  entry->trigger();
  EXPECT_EQ(form.Edit2->text(), "5");
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].substr(0, 50), "Compensare 2D repetata: toti pasii rulati (3 din 3");
}

TEST_F(Form1Test, CalculAdjustsUntilConvergedShowingEachClickAndStopsOnRequest) {
  TForm1 form(outside);
  form.show();
  form.ChooseFile(CopyExample());
  form.Button3->click();
  messages.messages.clear();
  messages.warnings.clear();
  QAction* plane = form.CalculMenu->findChild<QAction*>(QStringLiteral("Converge2DAction"));
  QAction* height = form.CalculMenu->findChild<QAction*>(QStringLiteral("Converge1DAction"));
  ASSERT_NE(plane, nullptr);
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(plane->text(), QStringLiteral("Compensare 2D pana la con&vergenta"));
  EXPECT_EQ(height->text(), QStringLiteral("Compensare 1D pana la conver&genta"));
  EXPECT_TRUE(form.CalculMenu->actions().contains(plane));
  EXPECT_TRUE(form.CalculMenu->actions().contains(height));

  // Each click shows its count; the job ends when the largest correction is
  // at most 0.1 mm, well before its limit of 20.
  std::vector<QString> counts;
  const QMetaObject::Connection watch = QObject::connect(&form, &TForm1::ClickDone, [&](int done, int total) {
    EXPECT_EQ(total, 20);
    EXPECT_EQ(form.Edit2->text(), QString::number(done));
    counts.push_back(form.Edit2->text());
  });
  plane->trigger();
  EXPECT_EQ(counts, (std::vector<QString>{"1", "2"}));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].rfind("Compensare 2D pana la convergenta: convergenta dupa 2 iteratii (corectia "
                                       "maxima cel mult 0.1 mm)\r\nCompensare 2D, iteratia 2\r\nCOMPENSAREA A FOST "
                                       "FACUTA CU SUCCES !\r\n",
                                       0),
            0u)
      << messages.messages[0];
  QObject::disconnect(watch);

  // "Opreste" after the first click of the heights lets no second one start.
  messages.messages.clear();
  messages.warnings.clear();
  const QMetaObject::Connection stop =
      QObject::connect(&form, &TForm1::ClickDone, [&](int, int) { form.StopButton->click(); });
  height->trigger();
  QObject::disconnect(stop);
  // Its aim not reached, the box warns.
  ASSERT_EQ(messages.messages.size(), 1u);
  ASSERT_EQ(messages.warnings.size(), 1u);
  const std::string& box = messages.warnings[0];
  EXPECT_EQ(box.rfind("Compensare 1D pana la convergenta: oprit la cerere dupa pasul 1 din 20", 0), 0u) << box;
}

// The pairs of point names measured in a field book (STN, then BKB, BS or
// FS each followed by its SD, HD or HV), each pair once.
std::set<std::pair<std::string, std::string>> MeasuredPairs(const std::string& raw) {
  std::set<std::pair<std::string, std::string>> pairs;
  std::string station, target;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 8) continue;
    const std::string tag = line.substr(0, 8), name = line.substr(8, line.find(',') - 8);
    if (tag == "STN     ") station = name;
    if (tag == "BKB     " || tag == "BS      " || tag == "FS      ") target = name;
    if ((tag == "SD      " || tag == "HD      " || tag == "HV      ") && !target.empty()) {
      pairs.insert(std::minmax(station, target));
      target.clear();
    }
  }
  return pairs;
}

TEST_F(Form1Test, DesenDrawsEverySightingBesideTheWindowAndZooms) {
  TForm1 form(outside);
  form.show();
  form.ChooseFile(CopyExample());
  if (!form.CheckBox2->isChecked()) form.CheckBox2->click();
  form.Button3->click();
  ASSERT_TRUE(form.Button6->isEnabled());
  form.Button6->click();
  NetworkView* drawing = form.Drawing();
  ASSERT_NE(drawing, nullptr);
  // Beside the main window: not modal, resizable.
  EXPECT_TRUE(drawing->isVisible());
  EXPECT_FALSE(drawing->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_NE(drawing->minimumSize(), drawing->maximumSize());
  EXPECT_EQ(drawing->windowTitle(), QString::fromUtf8("RAPORTARE PUNCTE \u2014 retea.RAW"));

  // Every sighting of the field book, HV and HD included, between points
  // that have plane coordinates (here all of them, the church BIS too).
  const ExportData& data = drawing->Data();
  std::set<std::pair<std::string, std::string>> drawn;
  for (const ExportSighting& s : data.sightings) {
    drawn.insert(std::minmax(data.points[static_cast<size_t>(s.from)].name, data.points[static_cast<size_t>(s.to)].name));
  }
  EXPECT_EQ(drawn, MeasuredPairs(test::ReadFile(dir.File("retea.RAW"))));
  for (const auto& pair : std::vector<std::pair<std::string, std::string>>{
           {"S3", "T1215"}, {"T1208", "T1221"}, {"100", "T1207"}, {"100", "T1215"}, {"100", "S1"}, {"BIS", "T1207"},
           {"BIS", "S1"}}) {
    EXPECT_TRUE(drawn.count(pair)) << pair.first << " " << pair.second;
  }
  // And on the screen: the middle of S3 - T1215 is the sightings' blue.
  const auto at = [&](const std::string& name) {
    for (const ExportPoint& p : data.points)
      if (p.name == name) return drawing->ToScreen(p.x, p.y);
    ADD_FAILURE() << name;
    return QPointF();
  };
  drawing->resize(900, 700);
  drawing->Fit();
  const QImage picture = drawing->Picture();
  const QPoint middle = ((at("S3") + at("T1215")) / 2).toPoint();
  int blueness = 0;  // the line is thin: its bluest pixel near the middle
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const QColor c = picture.pixelColor(middle + QPoint(dx, dy));
      blueness = std::max(blueness, c.blue() - c.red());
    }
  }
  EXPECT_GT(blueness, 60);

  // A click on a point tells what it is.
  QTest::mouseClick(drawing, Qt::LeftButton, Qt::NoModifier, at("BIS").toPoint());
  EXPECT_EQ(drawing->InfoText(),
            "BIS (determinat prin intersectie): x=345731.410 y=512688.115 fara cota; fara precizie (neajustat in "
            "plan)");
  // A drag moves the plan; the wheel zooms about the pointer; F fits it again.
  const QPointF before = at("BIS");
  QTest::mousePress(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
  QMouseEvent move(QEvent::MouseMove, QPointF(430, 280), drawing->mapToGlobal(QPointF(430, 280)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(drawing, &move);
  QTest::mouseRelease(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(430, 280));
  EXPECT_NEAR(at("BIS").x() - before.x(), 30, 1e-6);
  EXPECT_NEAR(at("BIS").y() - before.y(), -20, 1e-6);
  const double scale = drawing->Scale();
  const QPointF pointer = at("S1");
  QWheelEvent wheel(pointer, drawing->mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(drawing, &wheel);
  EXPECT_NEAR(drawing->Scale(), scale * 1.5625, scale * 1e-9);
  EXPECT_NEAR(at("S1").x(), pointer.x(), 1e-6);
  EXPECT_NEAR(at("S1").y(), pointer.y(), 1e-6);
  QTest::keyClick(drawing, Qt::Key_F);
  EXPECT_NEAR(drawing->Scale(), scale, scale * 1e-9);

  // Names that do not fit wait for the zoom: far out, some are left out;
  // near enough, all are there.
  drawing->ZoomAt(QPointF(450, 300), 0.01);
  drawing->Picture();
  EXPECT_LT(drawing->LabelledPoints().size(), data.points.size());
  drawing->Fit();
  drawing->Picture();
  EXPECT_EQ(drawing->LabelledPoints().size(), data.points.size());

  // The open drawing follows every click: after a plane adjustment the
  // point has its precision.
  form.Button4->click();
  EXPECT_TRUE(drawing->InfoText().contains("; sx=")) << drawing->InfoText().toStdString();
  EXPECT_EQ(drawing->Data().planeIterations, 1);
}

// The drawing reads the network in memory: the field book gone, it draws.
TEST_F(Form1Test, TheDrawingNeedsNoFile) {
  TForm1 form(outside);
  form.ChooseFile(CopyExample());
  form.Button3->click();
  std::remove(dir.File("retea.RAW").c_str());
  form.Button6->click();
  EXPECT_TRUE(messages.errors.empty());
  ASSERT_NE(form.Drawing(), nullptr);
  EXPECT_FALSE(form.Drawing()->Data().points.empty());
}

TEST_F(Form1Test, OptionsFollowTheFieldBookAndShowInTheTitle) {
  TForm1 form(outside);
  const std::string first = CopyExample();
  form.ChooseFile(first);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VELMORA \u2014 retea [constransa; distante nereduse]"));
  form.CheckBox2->click();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VELMORA \u2014 retea [constransa; distante reduse]"));
  EXPECT_EQ(test::ReadFile(dir.File("retea.VEL")),
            "compensare constransa pe reperi: da\r\ndistante reduse la planul de proiectie: da\r\n");
  // Another field book that keeps its own options: it gets them.
  std::filesystem::create_directory(dir.File("alta"));
  test::WriteFile(dir.File("alta/retea.VEL"),
                  "compensare constransa pe reperi: nu\r\ndistante reduse la planul de proiectie: nu\r\n");
  form.ChooseFile(dir.File("alta/retea.RAW"));
  EXPECT_FALSE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.CheckBox2->isChecked());
  EXPECT_EQ(form.State().constrainedAdjustment, 0);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VELMORA \u2014 retea [libera; distante nereduse]"));
  // Taking them wrote nothing and changed no default.
  EXPECT_EQ(test::ReadFile(dir.File("alta/retea.VEL")),
            "compensare constransa pe reperi: nu\r\ndistante reduse la planul de proiectie: nu\r\n");
  EXPECT_EQ(form.DefaultOptions(), (NetworkOptions{true, true}));
  // Back to the first: its own again, also after a restart.
  form.ChooseFile(first);
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_TRUE(form.CheckBox2->isChecked());
  TForm1 again(outside);
  again.ChooseFile(dir.File("alta/retea.RAW"));
  EXPECT_FALSE(again.CheckBox1->isChecked());
  // A field book without options of its own starts from the last ticks
  // chosen.
  again.ChooseFile(dir.File("noua.RAW"));
  EXPECT_TRUE(again.CheckBox1->isChecked());
  EXPECT_TRUE(again.CheckBox2->isChecked());
  EXPECT_FALSE(test::FileExists(dir.File("noua.VEL")));
}

TEST_F(Form1Test, TheLocalFrameTickAndItsValues) {
  TForm1 form(outside);
  form.show();
  form.ChooseFile(dir.File("net.RAW"));
  // The values wait until the tick asks for them.
  EXPECT_FALSE(form.CheckBox3->isChecked());
  EXPECT_FALSE(form.LocalOrigin->isEnabled());
  EXPECT_EQ(form.LocalOrigin->text(), "1000, 1000, 100");
  form.CheckBox3->click();
  EXPECT_TRUE(form.LocalOrigin->isEnabled());
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VELMORA \u2014 net [sistem local]"));
  // Typed values are taken when the box is left.
  form.LocalOrigin->setFocus();
  form.LocalOrigin->selectAll();
  QTest::keyClicks(form.LocalOrigin, "5000.5,6000");
  QTest::keyClick(form.LocalOrigin, Qt::Key_Return);
  EXPECT_EQ(form.State().localFrame, (LocalFrame{true, 5000.5, 6000, 100}));
  EXPECT_EQ(form.LocalOrigin->text(), "5000.5, 6000, 100");
  EXPECT_EQ(test::ReadFile(dir.File("net.VEL")),
            "compensare constransa pe reperi: da\r\ndistante reduse la planul de proiectie: nu\r\n"
            "sistem local: da\r\noriginea sistemului local: 5000.5, 6000, 100\r\n");
  // What does not read keeps the values, and the status bar says why.
  form.LocalOrigin->selectAll();
  QTest::keyClicks(form.LocalOrigin, "5000;6000");
  QTest::keyClick(form.LocalOrigin, Qt::Key_Return);
  EXPECT_EQ(form.State().localFrame, (LocalFrame{true, 5000.5, 6000, 100}));
  EXPECT_EQ(form.LocalOrigin->text(), "5000.5, 6000, 100");
  EXPECT_EQ(form.StatusText->text(),
            "Sistem local: \"5000;6000\" nu este x, y, z (de exemplu 1000, 1000, 100); au ramas 5000.5, 6000, 100.");
  // The field book keeps them: a new window takes them back.
  TForm1 again(outside);
  again.ChooseFile(dir.File("net.RAW"));
  EXPECT_TRUE(again.CheckBox3->isChecked());
  EXPECT_EQ(again.LocalOrigin->text(), "5000.5, 6000, 100");
}

TEST(QtMessageBoxesTest, TheBoxesShowTheProgramNameAndTheirButtons) {
  QtMessageBoxes boxes;
  const struct {
    std::function<void()> show;
    QMessageBox::Icon icon;
  } cases[] = {{[&] { boxes.ShowMessage(kChooseFirst); }, QMessageBox::Information},
               {[&] { boxes.ShowWarning(kChooseFirst); }, QMessageBox::Warning}};
  for (const auto& c : cases) {
    OnModal([&c](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), "VELMORA");
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      EXPECT_EQ(box->text(), "Alegeti intai fisierul cu masuratori");
      box->button(QMessageBox::Ok)->click();
    });
    c.show();
  }

  // The error box: "Continua" (Enter, Escape, the close button) goes on,
  // "Inchide programul" ends the program.
  const std::string text = "File not found.\r/lucru/retea.RAW\rVerificati ca fisierul exista si poate fi citit.";
  OnModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "VELMORA");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), "File not found.\n/lucru/retea.RAW\nVerificati ca fisierul exista si poate fi citit.");
    QStringList buttons;
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Continua", "Inchide programul"}));
    QTest::keyClick(w, Qt::Key_Return);
  });
  EXPECT_TRUE(boxes.ShowError(text));
  OnModal([](QWidget* w) { w->findChild<QPushButton*>("EndProgram")->click(); });
  EXPECT_FALSE(boxes.ShowError(text));
  OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_TRUE(boxes.ShowError(text));
  OnModal([](QWidget* w) { w->close(); });
  EXPECT_TRUE(boxes.ShowError(text));
}

TEST_F(Form1Test, TheErrorBoxNamesTheFileAndEscapeGoesOn) {
  FormOutside real;  // the real console and boxes
  real.openDialog = [] { return std::nullopt; };
  real.settingsFile = outside.settingsFile;
  TForm1 form(real);
  // A network first.
  form.ChooseFile(CopyExample());
  form.Button3->click();
  Press(QMessageBox::Ok);  // the summary box
  form.Button4->click();
  ASSERT_EQ(form.Edit2->text(), "1");
  ASSERT_TRUE(form.Button6->isEnabled());

  // Then a field book that is missing: the box says which, with its folder,
  // and what to do; Escape goes on.
  form.ChooseFile(dir.File("missing.RAW"));
  QString text;
  OnModal([&](QWidget* w) {
    text = qobject_cast<QMessageBox*>(w)->text();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  form.Button3->click();
  EXPECT_EQ(text, QString::fromStdString("File not found.\n" + dir.File("missing.RAW") +
                                         "\nVerificati ca fisierul exista si poate fi citit."));
  EXPECT_TRUE(form.isEnabled());
  // The window no longer shows the previous network: the run that failed
  // left none, and wrote no report.
  EXPECT_EQ(form.Edit2->text(), "0");
  EXPECT_FALSE(form.Button6->isEnabled());
  EXPECT_EQ(form.Memo1->toPlainText(), "");
}

TEST_F(Form1Test, ErrorBoxEndProgramEndsTheProgram) {
  EXPECT_EXIT(
      {
        TForm1 form;
        form.ChooseFile(dir.File("missing.RAW"));
        OnModal([](QWidget* w) { w->findChild<QPushButton*>("EndProgram")->click(); });
        form.Button3->click();
        std::exit(7);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Form1Test, IesireEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        TForm1 form;
        form.Button1->click();
        std::exit(7);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Form1Test, OpensAtItsPositionOrCentred) {
  TForm1 form(outside);
  form.Place();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  if (screen.contains(QRect(QPoint(307, 151), form.frameGeometry().size()))) {
    EXPECT_EQ(form.pos(), QPoint(307, 151));
  } else {
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 1);
  }
}

// The memo's lines of the report, and the index of its first line holding
// text.
int FirstLineWith(const MemoView& memo, int from, const QString& text) {
  for (int i = from; i < memo.LineCount(); ++i)
    if (memo.Line(i).contains(text)) return i;
  return -1;
}

TEST_F(Form1Test, TheReportShowsWhatEachClickAppended) {
  // The message box of a computation comes when the window already shows
  // what the computation left.
  struct Watching : FakeMessages {
    void ShowMessage(const std::string& text) override {
      FakeMessages::ShowMessage(text);
      if (form != nullptr) {
        shownFrom.push_back(form->Memo1->FirstVisibleLine());
        counters.push_back(form->Edit2->text() + "," + form->Edit3->text());
      }
    }
    TForm1* form = nullptr;
    std::vector<int> shownFrom;
    std::vector<QString> counters;
  } watching;
  outside.messages = &watching;
  TForm1 form(outside);
  form.show();
  watching.form = &form;
  form.ChooseFile(CopyExample());
  form.CheckBox2->click();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VELMORA \u2014 retea [constransa; distante reduse]"));

  form.Button3->click();
  EXPECT_EQ(form.Memo1->FirstVisibleLine(), 0);
  // Scrolled away and nothing appended: the place stays.
  form.Memo1->ShowFromLine(7);
  form.CheckBox1->click();
  form.CheckBox1->click();
  form.Button2->click();  // cancelled
  EXPECT_EQ(form.Memo1->FirstVisibleLine(), 7);

  const struct {
    QPushButton* button;
    const char* heading;
    const char* counters;
  } clicks[] = {{form.Button4, "=  Iteratia 2D 1 =", "1,0"},
                {form.Button4, "=  Iteratia 2D 2 =", "2,0"},
                {form.Button7, "= 1D Iteratia 1 =", "2,1"},
                {form.Button5, "CALCUL PUNCTE RADIATE", "2,1"}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.heading);
    const int linesBefore = form.Memo1->LineCount();  // the last one is the empty line after the last line end
    c.button->click();
    ASSERT_TRUE(watching.errors.empty());
    // The first line in sight is the first that the click appended, and the
    // section's heading follows within a few lines.
    const int first = form.Memo1->FirstVisibleLine();
    EXPECT_EQ(first, linesBefore - 1);
    const int heading = FirstLineWith(*form.Memo1, first, QString::fromLatin1(c.heading));
    EXPECT_GE(heading, first);
    EXPECT_LE(heading, first + 3);
    EXPECT_EQ(form.Memo1->toPlainText(), Lf(Report()));
    // The box came over the new report and counters.
    ASSERT_FALSE(watching.shownFrom.empty());
    EXPECT_EQ(watching.shownFrom.back(), first);
    EXPECT_EQ(watching.counters.back(), QString::fromLatin1(c.counters));
  }
  EXPECT_EQ(watching.shownFrom.size(), 4u);
}

// Fails on, and closes, any message box that shows up while it lives, and
// any dialog still open after ten seconds: a test waits for none for ever.
class NoStrayBoxes {
 public:
  NoStrayBoxes() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
        box->reject();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && ++ticks_ > 100) {
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ADD_FAILURE() << "dialog still open, its name box: " << (name ? name->text().toStdString() : "")
                      << ", completion list " << (QApplication::activePopupWidget() ? "open" : "closed");
        if (QApplication::activePopupWidget() != nullptr) QApplication::activePopupWidget()->close();
        dialog->reject();
      }
    });
    timer_.start(100);
  }

 private:
  QTimer timer_;
  int ticks_ = 0;
};

// The dialog's name box, once the dialog has read its folder.
QLineEdit* NameBox(QFileDialog* dialog) {
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name == nullptr) return nullptr;
  if (auto* model = dialog->findChild<QFileSystemModel*>()) {
    for (int i = 0; i < 300 && model->rowCount(model->index(dialog->directory().absolutePath())) == 0; ++i) {
      QTest::qWait(10);
    }
  }
  return name;
}

TEST_F(Form1Test, TheFileDialogOpensWhereTheFileIsAndLeavesNothingOpen) {
  NoStrayBoxes noStrayBoxes;
  outside.openDialog = nullptr;  // the real OpenDialog1
  for (const char* folder : {"unu", "doi"}) std::filesystem::create_directory(dir.File(folder));
  test::WriteFile(dir.File("unu/retea1.RAW"), "");
  test::WriteFile(dir.File("doi/retea2.RAW"), "");
  {
    // Romanian title, the field-book filter first, the current file's
    // folder (not the one another window used last).
    TForm1 form(outside);
    form.ChooseFile(dir.File("unu/retea1.RAW"));
    TForm1(outside).ChooseFile(dir.File("doi/retea2.RAW"));
    bool seen = false;
    OnModalNamed(QStringLiteral("OpenDialog1"), [&](QWidget* w) {
      seen = true;
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Alege fisierul cu masuratori");
      EXPECT_EQ(dialog->nameFilters(), (QStringList{"Carnet de teren (*.RAW *.raw)", "Toate fisierele (*)"}));
      EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(dir.File("unu")));
      // Its own buttons in Romanian too.
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), "&Deschide");
      EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "&Renunta");
      dialog->reject();
    });
    form.Button2->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(form.Edit1->text().toStdString(), dir.File("unu/retea1"));  // cancelled: the file stays
  }

  // Without a current file, the folder used last; a name typed there and
  // confirmed with Enter while the completion list is open.
  TForm1 form(outside);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QList<QCompleter*> completers = form.OpenDialog1->findChildren<QCompleter*>();
  ASSERT_FALSE(completers.isEmpty());
  bool seen = false;
  bool listOpen = false;
  OnModalNamed(QStringLiteral("OpenDialog1"), [&](QWidget* w) {
    seen = true;
    auto* dialog = qobject_cast<QFileDialog*>(w);
    EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(dir.File("doi")));
    QLineEdit* name = NameBox(dialog);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("retea2.R"));
    for (int i = 0; i < 300 && QApplication::activePopupWidget() == nullptr; ++i) QTest::qWait(10);
    listOpen = QApplication::activePopupWidget() != nullptr;
    // The rest, and Enter, through the window as the keyboard sends them:
    // to the list while it is open, which passes them on.
    for (char c : std::string("AW")) QTest::keyClick(dialog->windowHandle(), c);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
  });
  form.Button2->click();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(listOpen);
  EXPECT_EQ(form.Edit1->text().toStdString(), dir.File("doi/retea2"));

  // Nothing of the dialog is left over the window, also when the list
  // comes up late, once the folder it lists has been read: the next click
  // reaches its button.
  for (QCompleter* c : completers) c->complete();
  QTest::qWait(100);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  bool clicked = false;
  QObject::connect(form.Button6, &QPushButton::clicked, [&] { clicked = true; });
  form.Button6->setEnabled(true);
  QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    form.Button6->mapTo(&form, form.Button6->rect().center()));
  EXPECT_TRUE(clicked);
}

TEST_F(Form1Test, TheControlsStretchWithTheWindow) {
  TForm1 form(outside);
  form.show();
  const std::vector<QWidget*> stretching = {form.Edit1, form.Button3, form.Button4, form.Button7, form.Button5,
                                            form.Memo1};
  std::vector<QRect> before;
  for (QWidget* w : stretching) before.push_back(w->geometry());
  const QRect button1 = form.Button1->geometry();
  form.resize(form.width() + 400, form.height() + 200);
  QApplication::processEvents();
  for (size_t i = 0; i < stretching.size(); ++i) {
    SCOPED_TRACE(stretching[i]->objectName().toStdString());
    EXPECT_GT(stretching[i]->width(), before[i].width());
  }
  EXPECT_EQ(form.Memo1->width(), before.back().width() + 400);
  EXPECT_EQ(form.Memo1->height(), before.back().height() + 200);
  // "Iesire" stays under the report, in the middle.
  EXPECT_EQ(form.Button1->size(), button1.size());
  EXPECT_EQ(form.Button1->y(), button1.y() + 200);
  EXPECT_LE(std::abs(form.Button1->geometry().center().x() - form.Client->width() / 2), 1);
  // Never smaller than the controls need.
  form.resize(200, 200);
  QApplication::processEvents();
  EXPECT_GE(form.width(), form.minimumSizeHint().width());
  for (QWidget* w : stretching) EXPECT_GE(w->width(), w->minimumSizeHint().width());
}

TEST_F(Form1Test, TheKeyboardDrivesTheButtons) {
  TForm1 form(outside);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Button6->setEnabled(true);
  std::vector<std::string> clicked;
  for (QPushButton* b : {form.Button2, form.Button3, form.Button4, form.Button5, form.Button6, form.Button7}) {
    QObject::connect(b, &QPushButton::clicked, [&clicked, b] { clicked.push_back(b->objectName().toStdString()); });
  }
  // Enter and Space on the button that has the focus.
  form.Button4->setFocus();
  QTest::keyClick(form.Button4, Qt::Key_Return);
  QTest::keyClick(form.Button4, Qt::Key_Enter);
  QTest::keyClick(form.Button4, Qt::Key_Space);
  EXPECT_EQ(clicked, (std::vector<std::string>{"Button4", "Button4", "Button4"}));

  // Alt and the underlined letter, each letter once.
  clicked.clear();
  // "Desen" first: every click shows the view, which disables it again.
  form.Button6->setEnabled(true);
  const std::pair<Qt::Key, const char*> mnemonics[] = {{Qt::Key_D, "Button6"}, {Qt::Key_N, "Button2"},
                                                       {Qt::Key_C, "Button3"}, {Qt::Key_2, "Button4"},
                                                       {Qt::Key_1, "Button7"}, {Qt::Key_R, "Button5"}};
  for (const auto& [key, name] : mnemonics) {
    const size_t before = clicked.size();
    QTest::keyClick(&form, key, Qt::AltModifier);
    // A mnemonic shows the button pressed a moment before it clicks.
    for (int i = 0; i < 100 && clicked.size() == before; ++i) QTest::qWait(10);
    ASSERT_EQ(clicked.size(), before + 1) << name;
    EXPECT_EQ(clicked.back(), name);
  }
  // The check boxes too.
  QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
  QTest::keyClick(&form, Qt::Key_P, Qt::AltModifier);
  for (int i = 0; i < 100 && (form.CheckBox1->isChecked() || !form.CheckBox2->isChecked()); ++i) QTest::qWait(10);
  EXPECT_FALSE(form.CheckBox1->isChecked());
  EXPECT_TRUE(form.CheckBox2->isChecked());
}

TEST_F(Form1Test, SettingsSurviveARestart) {
  std::vector<std::string> files;
  for (int i = 1; i <= 6; ++i) {
    std::filesystem::create_directory(dir.File("f" + std::to_string(i)));
    files.push_back(dir.File("f" + std::to_string(i) + "/retea.RAW"));
  }
  {
    TForm1 form(outside);
    form.Place();
    form.show();
    form.CheckBox1->click();
    form.CheckBox2->click();
    for (const std::string& f : files) form.ChooseFile(f);
    form.resize(700, 650);
    form.close();
  }
  TForm1 form(outside);
  // The ticks, and the options they set.
  EXPECT_FALSE(form.CheckBox1->isChecked());
  EXPECT_TRUE(form.CheckBox2->isChecked());
  EXPECT_EQ(form.State().constrainedAdjustment, 0);
  EXPECT_EQ(form.State().correctDistances, 1);
  // The last five files, the latest first, in the "Fisier" menu between
  // "Deschide..." and the exports.
  QStringList recent;
  for (int i = 5; i >= 1; --i) recent << QString::fromStdString(files[static_cast<size_t>(i)]);
  EXPECT_EQ(form.RecentFiles(), recent);
  emit form.FileMenu->aboutToShow();
  QStringList entries;
  for (QAction* a : form.FileMenu->actions())
    if (!a->isSeparator()) entries << a->text();
  ASSERT_EQ(entries.size(), 11);
  EXPECT_EQ(entries.front(), "&Deschide...");
  EXPECT_EQ(entries[1], "&1 " + recent[0]);
  EXPECT_EQ(entries[6], "Impor&ta din instrument...");
  EXPECT_EQ(entries[7], "Exporta &plan...");
  EXPECT_EQ(entries[8], "Exporta &coordonate...");
  EXPECT_EQ(entries[9], "Scrie &matricele intermediare");
  EXPECT_EQ(entries.back(), "&Iesire");
  // A recent file is opened as if chosen.
  form.FileMenu->actions().at(3)->trigger();  // "Deschide...", a separator, the first two files
  EXPECT_EQ(form.State().baseName, dir.File("f5/retea"));
  // The window's size.
  form.Place();
  EXPECT_EQ(form.size(), QSize(700, 650));
}

TEST_F(Form1Test, TheMatrixFilesCanBeTurnedOffFromTheMenu) {
  const std::string raw = CopyExample();
  const auto dumpsToggle = [](TForm1& form) {
    emit form.FileMenu->aboutToShow();
    auto* action = form.FileMenu->findChild<QAction*>(QStringLiteral("WriteDumps"));
    return action;
  };
  {
    TForm1 form(outside);
    QAction* toggle = dumpsToggle(form);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Scrie &matricele intermediare");
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(form.State().writeDumps);
    form.ChooseFile(raw);
    form.Button3->click();
    form.Button4->click();
    EXPECT_TRUE(std::filesystem::exists(dir.File("retea.N1")));
    toggle->trigger();
    EXPECT_FALSE(form.State().writeDumps);
    form.Button4->click();
    EXPECT_FALSE(std::filesystem::exists(dir.File("retea.N1")));
    EXPECT_NE(Report().find("Matricele intermediare nu au fost scrise"), std::string::npos);
  }
  // Remembered for the next run.
  TForm1 form(outside);
  EXPECT_FALSE(form.State().writeDumps);
  QAction* toggle = dumpsToggle(form);
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isChecked());
}

TEST_F(Form1Test, SavingThePictureProposesTheFileAndSaysWhere) {
  TForm1 form(outside);
  form.ChooseFile(CopyExample());
  form.Button3->click();
  form.Button6->click();
  ASSERT_NE(form.Drawing(), nullptr);
  QString proposed;
  QString said;
  OnModalNamed(QStringLiteral("SaveDialog"), [&](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    proposed = dialog->directory().absoluteFilePath(dialog->findChild<QLineEdit*>("fileNameEdit")->text());
    QMetaObject::invokeMethod(dialog, "accept");
  });
  OnModalNamed(QStringLiteral("SavedBox"), [&](QWidget* b) {
    said = qobject_cast<QMessageBox*>(b)->text();
    qobject_cast<QMessageBox*>(b)->button(QMessageBox::Ok)->click();
  });
  QTimer::singleShot(20, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().value(0)->text(), "Toata reteaua");
    EXPECT_EQ(menu->actions().value(1)->text(), "Salveaza imaginea...");
    EXPECT_EQ(menu->actions().value(2)->text(), "Exporta plan...");
    menu->actions().value(1)->trigger();
    menu->close();
  });
  NetworkView* drawing = form.Drawing();
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 200), drawing->mapToGlobal(QPoint(300, 200)));
  QApplication::sendEvent(drawing, &rightClick);
  const QString picture = QString::fromStdString(dir.File("retea.png"));
  EXPECT_EQ(proposed, picture);
  EXPECT_EQ(said, "Imaginea a fost salvata in\n" + picture);
  EXPECT_EQ(QImage(picture), drawing->Picture());
}

// Picks the file type in the dialog's list, as the user does.
void ChooseType(QFileDialog* dialog, const QString& type) {
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  const int i = types->findText(type);
  ASSERT_GE(i, 0) << type.toStdString();
  types->setCurrentIndex(i);
  emit types->activated(i);
  emit types->textActivated(type);
}

// Accepts the export dialog once it shows, with the file type of that name
// and the name it proposes; notes what it proposed.
void AcceptExport(const QString& type, QString& proposed) {
  OnModalNamed(QStringLiteral("ExportDialog"), [type, &proposed](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    proposed = dialog->directory().absoluteFilePath(dialog->findChild<QLineEdit*>("fileNameEdit")->text());
    ChooseType(dialog, type);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

QAction* MenuEntry(TForm1& form, const QString& text) {
  emit form.FileMenu->aboutToShow();
  for (QAction* a : form.FileMenu->actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

TEST_F(Form1Test, ExportsFromTheFileMenuAndTheDrawing) {
  TForm1 form(outside);
  // Without a network: the buttons' refusal, and no file asked for.
  MenuEntry(form, QStringLiteral("Exporta &coordonate..."))->trigger();
  MenuEntry(form, QStringLiteral("Exporta &plan..."))->trigger();
  ASSERT_EQ(messages.messages, (std::vector<std::string>{kChooseFirst, kChooseFirst}));
  QString proposed;

  form.ChooseFile(CopyExample());
  form.Button3->click();
  form.Button4->click();
  messages.messages.clear();
  // The coordinates beside the field book, in the type chosen.
  AcceptExport(QStringLiteral("GeoJSON, WGS 84 (*.geojson)"), proposed);
  MenuEntry(form, QStringLiteral("Exporta &coordonate..."))->trigger();
  EXPECT_EQ(proposed, QString::fromStdString(dir.File("retea.csv")));
  EXPECT_EQ(messages.messages, std::vector<std::string>{
                                   "Coordonate scrise: retea.geojson (9 puncte) si retea_vize.geojson (15 vize)"});
  EXPECT_EQ(test::ReadFile(dir.File("retea.geojson")).substr(0, 1), "{");

  // The plan from the drawing window's menu, on the page of the type chosen.
  messages.messages.clear();
  form.Button6->click();
  NetworkView* drawing = form.Drawing();
  ASSERT_NE(drawing, nullptr);
  AcceptExport(QStringLiteral("Plan PDF, pagina A4 (*.pdf)"), proposed);
  QTimer::singleShot(20, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->actions().value(2)->trigger();
    menu->close();
  });
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 200), drawing->mapToGlobal(QPoint(300, 200)));
  QApplication::sendEvent(drawing, &rightClick);
  EXPECT_EQ(proposed, QString::fromStdString(dir.File("retea.pdf")));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].substr(0, 35), "Plan scris: retea.pdf (A4 orizontal");
  EXPECT_EQ(test::ReadFile(dir.File("retea.pdf")).substr(0, 5), "%PDF-");

  // A name without its suffix gets the type's.
  messages.messages.clear();
  OnModalNamed(QStringLiteral("ExportDialog"), [&](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ChooseType(dialog, QStringLiteral("Desen DXF (*.dxf)"));
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("cad"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  MenuEntry(form, QStringLiteral("Exporta &plan..."))->trigger();
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(test::FileExists(dir.File("cad.dxf")));
}


TEST_F(Form1Test, AnImportFromTheInstrumentBecomesTheCurrentFile) {
  const std::string download = dir.File("gsisample.gsi");
  std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/tests/data/gsi/gsisample.gsi", download);
  TForm1 form(outside);
  // Picks the download, then lets answer handle the import dialog; notes
  // the field book the dialog proposed.
  QString proposed;
  const auto importWith = [&](const std::function<void(ImportDialog*)>& answer) {
    OnModalNamed(QStringLiteral("DownloadDialog"), [&, answer](QWidget* d) {
      auto* files = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(files, nullptr);
      OnModalNamed(QStringLiteral("ImportDialog"), [&, answer](QWidget* w) {
        auto* dialog = qobject_cast<ImportDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->FieldBook->text();
        answer(dialog);
      });
      files->selectFile(QString::fromStdString(download));
      QMetaObject::invokeMethod(files, "accept");
    });
    MenuEntry(form, QStringLiteral("Impor&ta din instrument..."))->trigger();
  };

  importWith([](ImportDialog* d) {
    EXPECT_FALSE(d->StationCoordinates->isChecked());
    d->accept();
  });
  EXPECT_EQ(proposed, QString::fromStdString(dir.File("gsisample.RAW")));
  EXPECT_EQ(messages.messages,
            std::vector<std::string>{"Import din gsisample.gsi: statii 5, masuratori 142, blocuri ignorate 0. Fisiere "
                                     "scrise: gsisample.RAW, gsisample.IMP."});
  EXPECT_EQ(form.State().baseName, dir.File("gsisample"));
  EXPECT_EQ(form.Edit1->text(), QString::fromStdString(dir.File("gsisample")));
  const std::string raw = test::ReadFile(dir.File("gsisample.RAW"));

  // The field book exists now: it is replaced only when the user agrees.
  messages.messages.clear();
  importWith([](ImportDialog* d) {
    d->StationCoordinates->setChecked(true);
    Press(QMessageBox::No);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    Press(QMessageBox::Yes);
    d->accept();
  });
  // Agreed, but the download's station coordinates are placeholders:
  // refused, and nothing is written.
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_NE(messages.errors[0].find("au aceleasi coordonate, x 1049.4655 y 999.9994"), std::string::npos);
  EXPECT_EQ(test::ReadFile(dir.File("gsisample.RAW")), raw);
  EXPECT_FALSE(test::FileExists(dir.File("gsisample.REP")));
}


TEST(ImportDialogTest, ANameWithoutAFolderIsBesideTheDownload) {
  TempDir dir;
  ImportDialog dialog(QString::fromStdString(dir.File("zi1.gsi")));
  EXPECT_EQ(dialog.FieldBook->text(), QString::fromStdString(dir.File("zi1.RAW")));
  dialog.FieldBook->setText(QStringLiteral(" teren.RAW "));
  dialog.StationCoordinates->setChecked(true);
  const ImportChoice choice = dialog.Choice();
  EXPECT_EQ(choice.gsiFile, dir.File("zi1.gsi"));
  EXPECT_EQ(choice.fieldBook, dir.File("teren.RAW"));
  EXPECT_TRUE(choice.stationCoordinates);
}

}  // namespace
}  // namespace geo
