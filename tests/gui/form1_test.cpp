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

#include "gui/drawing_dialog.h"
#include "gui/memo_view.h"
#include "gui/message_boxes.h"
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

const char* const kChooseFirst = "Mai intai alege fisierul cu masuratori !";
const char* const kTooFew = "Nu sunt suficente date (puncte prea putine) ca sa fac calculele";

TEST_F(Form1Test, ControlsStandWhereTheyBelongWithTheirCaptions) {
  TForm1 form(outside);
  EXPECT_EQ(form.objectName(), "Form1");
  EXPECT_STREQ(form.metaObject()->className(), "geo::TForm1");
  EXPECT_EQ(form.windowTitle(), "VELMORA");
  // The controls stand below the menu bar, in a client area of 438 x 504.
  EXPECT_EQ(form.Client->geometry(), QRect(0, form.MenuBar->height(), 438, 504));
  EXPECT_EQ(form.size(), QSize(438, 504 + form.MenuBar->height()));

  struct Expected {
    QWidget* control;
    const char* name;
    QRect geometry;
    QString caption;
  };
  const Expected controls[] = {
      {form.Button2, "Button2", {6, 16, 124, 21}, "Nume fisiere"},
      {form.Edit1, "Edit1", {136, 16, 293, 21}, ""},
      {form.CheckBox2, "CheckBox2", {8, 48, 206, 17}, "Corectez distante la planul de proiectie"},
      {form.CheckBox1, "CheckBox1", {8, 72, 182, 17}, "Compensare constransa pe reperi"},
      {form.Label1, "Label1", {332, 47, 49, 14}, "Iteratii 2D"},
      {form.Edit2, "Edit2", {384, 40, 45, 21}, "0"},
      {form.Label2, "Label2", {332, 72, 49, 14}, "Iteratii 1D"},
      {form.Edit3, "Edit3", {384, 64, 45, 21}, "0"},
      {form.Button6, "Button6", {384, 88, 45, 24}, "Desen"},
      {form.Button3, "Button3", {6, 120, 112, 21}, "Coordonate provizorii"},
      {form.Button4, "Button4", {128, 120, 85, 21}, "Compensare 2D"},
      {form.Button7, "Button7", {224, 120, 85, 21}, "Compensare 1D"},
      {form.Button5, "Button5", {317, 120, 112, 21}, "Calcul radiate"},
      {form.Memo1, "Memo1", {6, 144, 423, 322}, ""},
      {form.Button1, "Button1", {176, 472, 92, 22}, "Iesire"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(form.findChild<QWidget*>(c.name), c.control);
    EXPECT_EQ(c.control->parentWidget(), form.Client);
    EXPECT_EQ(c.control->geometry(), c.geometry);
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
    // The caption fits: the check boxes and labels need their whole hint,
    // a button its text and 2 pixels each side.
    if (qobject_cast<QCheckBox*>(c.control) || qobject_cast<QLabel*>(c.control)) {
      EXPECT_LE(c.control->sizeHint().width(), c.geometry.width());
    } else if (qobject_cast<QPushButton*>(c.control)) {
      EXPECT_LE(c.control->fontMetrics().horizontalAdvance(caption) + 4, c.geometry.width());
    }
  }
  ASSERT_NE(form.OpenDialog1, nullptr);
  EXPECT_FALSE(form.OpenDialog1->isVisible());

  // Defaults: constrained, distances not reduced, the boxes shown but not
  // editable, their text in the window's text colour, not greyed; no drawing
  // before a plane or height iteration.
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

  // The memo: the report's columns line up.
  EXPECT_TRUE(QFontInfo(form.Memo1->font()).fixedPitch());
  EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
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
  EXPECT_EQ(messages.messages, (std::vector<std::string>{kChooseFirst, kTooFew, kTooFew}));
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_EQ(form.Edit2->text(), "0");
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
  TForm1 form(outside);
  // The wait cursor is up while a computation writes to the console.
  struct CursorConsole : FakeConsole {
    void WriteLine(const std::string& line) override {
      FakeConsole::WriteLine(line);
      waiting = waiting && QApplication::overrideCursor() != nullptr &&
                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    bool waiting = true;
  } cursorConsole;
  outside.console = &cursorConsole;
  TForm1 watched(outside);
  watched.ChooseFile(CopyExample());
  watched.Button3->click();
  EXPECT_FALSE(cursorConsole.lines.empty());
  EXPECT_TRUE(cursorConsole.waiting);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  form.ChooseFile(dir.File("retea.RAW"));
  EXPECT_EQ(form.Edit1->text().toStdString(), dir.File("retea"));
  form.Button3->click();
  ASSERT_TRUE(messages.errors.empty());
  EXPECT_EQ(form.Edit2->text(), "0");
  EXPECT_EQ(form.Edit3->text(), "0");
  EXPECT_FALSE(form.Button6->isEnabled());
  EXPECT_EQ(form.Memo1->toPlainText(), Lf(Report()));
  EXPECT_TRUE(form.Memo1->toPlainText().startsWith("\n-------------") ||
              form.Memo1->toPlainText().contains("COORDONATE PROVIZORII"));

  form.Button4->click();
  ASSERT_TRUE(messages.errors.empty());
  EXPECT_EQ(messages.messages.size(), 1u);  // the largest corrections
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

  // A new provisional computation: the plane count starts again, the height
  // count stays, no drawing until the next iteration.
  form.Button3->click();
  EXPECT_EQ(form.Edit2->text(), "0");
  EXPECT_EQ(form.Edit3->text(), "2");
  EXPECT_FALSE(form.Button6->isEnabled());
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
  EXPECT_EQ(form.Edit3->text(), "2");
  EXPECT_TRUE(form.Button6->isEnabled());
  EXPECT_EQ(form.Memo1->toPlainText(), memo);
}

TEST_F(Form1Test, DesenShowsTheDrawingUntilAKey) {
  TForm1 form(outside);
  form.ChooseFile(CopyExample());
  form.Button3->click();
  form.Button4->click();
  ASSERT_TRUE(form.Button6->isEnabled());

  bool seen = false;
  OnModal([&](QWidget* w) {
    seen = true;
    EXPECT_EQ(w->objectName(), "DrawingWindow");
    EXPECT_EQ(w->windowTitle(), "RAPORTARE PUNCTE");
    EXPECT_EQ(w->size(), QSize(640, 480));
    EXPECT_TRUE(w->isModal());
    // The window shows the picture: the frame's top edge below the legend.
    QImage shown = w->grab().toImage();
    int frameTop = 60;
    while (frameTop < 120 && shown.pixelColor(340, frameTop) != QColor(168, 168, 168)) ++frameTop;
    EXPECT_LT(frameTop, 120);
    EXPECT_EQ(shown.pixelColor(300, 30), QColor(Qt::black));
    // The picture can be saved as PNG.
    auto* view = qobject_cast<DrawingView*>(w);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->SavePicture(QString::fromStdString(dir.File("saved.png"))));
    EXPECT_EQ(QImage(QString::fromStdString(dir.File("saved.png"))), form.ScreenDrawing()->Picture().Image());
    // A right-click offers that and the plan's export, and does not end the
    // wait; a key does.
    QTimer::singleShot(20, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        EXPECT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions().value(0)->text(), "Salveaza imaginea...");
        EXPECT_EQ(menu->actions().value(1)->text(), "Exporta plan...");
        menu->close();
      } else {
        ADD_FAILURE() << "no menu";
      }
      QApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 200), w->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(w, &rightClick);
    EXPECT_TRUE(form.ScreenDrawing()->IsOpen());
  });
  form.Button6->click();
  EXPECT_TRUE(seen);
  ASSERT_NE(form.ScreenDrawing(), nullptr);
  EXPECT_FALSE(form.ScreenDrawing()->IsOpen());
  EXPECT_TRUE(messages.errors.empty());

  // Its close button ends the wait too.
  OnModal([](QWidget* w) { w->close(); });
  form.Button6->click();
  EXPECT_FALSE(form.ScreenDrawing()->IsOpen());
}

TEST_F(Form1Test, AFailedDrawingClosesItsWindowAfterTheErrorBox) {
  struct Watching : FakeMessages {
    bool ShowError(const std::string& text) override {
      openDuringBox = form != nullptr && form->ScreenDrawing()->IsOpen();
      return FakeMessages::ShowError(text);
    }
    TForm1* form = nullptr;
    bool openDuringBox = false;
  } watching;
  outside.messages = &watching;
  TForm1 form(outside);
  watching.form = &form;
  form.ChooseFile(CopyExample());
  form.Button3->click();
  form.Button4->click();
  std::remove(dir.File("retea.RAW").c_str());
  form.Button6->click();
  ASSERT_EQ(watching.errors.size(), 1u);
  EXPECT_EQ(watching.errors[0].substr(0, 15), "File not found.");
  EXPECT_TRUE(watching.openDuringBox);
  EXPECT_FALSE(form.ScreenDrawing()->IsOpen());
}

TEST(QtMessageBoxesTest, TheBoxesShowTheProgramNameAndTheirButtons) {
  QtMessageBoxes boxes;
  OnModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "test_gui");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->text(), "Mai intai alege fisierul cu masuratori !");
    box->button(QMessageBox::Ok)->click();
  });
  boxes.ShowMessage(kChooseFirst);

  const std::string text =
      "File not found.\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
  OnModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "test_gui");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box->text(),
              "File not found.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_TRUE(boxes.ShowError(text));
  Press(QMessageBox::Cancel);
  EXPECT_FALSE(boxes.ShowError(text));
  // Escape and the close button go on, as OK does.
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
  // A network first, drawn after an iteration.
  form.ChooseFile(CopyExample());
  form.Button3->click();
  Press(QMessageBox::Ok);  // the largest corrections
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
                                         "\nVerificati ca fisierul exista si poate fi citit.\n\n"
                                         "Press OK to ignore and risk data corruption.\n"
                                         "Press Cancel to kill the program."));
  EXPECT_TRUE(form.isEnabled());
  // The window no longer shows the previous network: the run that failed
  // left none, and wrote no report.
  EXPECT_EQ(form.Edit2->text(), "0");
  EXPECT_FALSE(form.Button6->isEnabled());
  EXPECT_EQ(form.Memo1->toPlainText(), "");
}

TEST_F(Form1Test, ErrorBoxCancelEndsTheProgram) {
  EXPECT_EXIT(
      {
        TForm1 form;
        form.ChooseFile(dir.File("missing.RAW"));
        Press(QMessageBox::Cancel);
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
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VELMORA \u2014 retea"));
  form.CheckBox2->click();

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

TEST_F(Form1Test, TheReportGrowsWithTheWindow) {
  TForm1 form(outside);
  form.show();
  std::vector<QRect> before;
  const std::vector<QWidget*> fixed = {form.Button2, form.Edit1,   form.CheckBox2, form.CheckBox1, form.Label1,
                                       form.Edit2,   form.Label2,  form.Edit3,     form.Button6,   form.Button3,
                                       form.Button4, form.Button7, form.Button5};
  for (QWidget* w : fixed) before.push_back(w->geometry());
  form.resize(form.width() + 300, form.height() + 200);
  for (size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(fixed[i]->geometry(), before[i]) << i;
  EXPECT_EQ(form.Memo1->geometry(), QRect(6, 144, 423 + 300, 322 + 200));
  EXPECT_EQ(form.Button1->geometry(), QRect(176, 472 + 200, 92, 22));  // under the report
  // Never smaller than the controls need.
  form.resize(200, 200);
  EXPECT_EQ(form.Client->size(), QSize(438, 504));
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
  ASSERT_EQ(entries.size(), 10);
  EXPECT_EQ(entries.front(), "&Deschide...");
  EXPECT_EQ(entries[1], "&1 " + recent[0]);
  EXPECT_EQ(entries[6], "Exporta &plan...");
  EXPECT_EQ(entries[7], "Exporta &coordonate...");
  EXPECT_EQ(entries[8], "Scrie &matricele intermediare");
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

TEST_F(Form1Test, AMinimisedDrawingGivesTheWindowBack) {
  TForm1 form(outside);
  form.ChooseFile(CopyExample());
  form.Button3->click();
  form.Button4->click();
  OnModal([](QWidget* w) { w->showMinimized(); });
  form.Button6->click();  // returns
  EXPECT_FALSE(form.ScreenDrawing()->IsOpen());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Form1Test, SavingThePictureProposesTheFileAndSaysWhere) {
  TForm1 form(outside);
  form.ChooseFile(CopyExample());
  form.Button3->click();
  form.Button4->click();
  QString proposed;
  QString said;
  OnModalNamed(QStringLiteral("DrawingWindow"), [&](QWidget* w) {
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
    qobject_cast<DrawingView*>(w)->SavePictureAs();
    QTest::keyClick(w, Qt::Key_A);
  });
  form.Button6->click();
  const QString picture = QString::fromStdString(dir.File("retea.png"));
  EXPECT_EQ(proposed, picture);
  EXPECT_EQ(said, "Imaginea a fost salvata in\n" + picture);
  EXPECT_EQ(QImage(picture), form.ScreenDrawing()->Picture().Image());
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
  ASSERT_EQ(messages.messages, (std::vector<std::string>{kTooFew, kTooFew}));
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
  OnModalNamed(QStringLiteral("DrawingWindow"), [&](QWidget* w) {
    AcceptExport(QStringLiteral("Plan PDF, pagina A4 (*.pdf)"), proposed);
    QTimer::singleShot(20, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      menu->actions().value(1)->trigger();
      menu->close();
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 200), w->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(w, &rightClick);
    EXPECT_TRUE(form.ScreenDrawing()->IsOpen());
    QTest::keyClick(w, Qt::Key_A);
  });
  form.Button6->click();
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

}  // namespace
}  // namespace geo
