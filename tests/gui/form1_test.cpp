#include "gui/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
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
  EXPECT_EQ(form.size(), QSize(438, 504));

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
    EXPECT_EQ(c.control->geometry(), c.geometry);
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(c.control)) caption = b->text();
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

  // Defaults: constrained, distances not reduced, counters shown but not
  // editable, no drawing before a plane or height iteration.
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.CheckBox2->isChecked());
  EXPECT_EQ(form.State().constrainedAdjustment, 1);
  EXPECT_EQ(form.State().correctDistances, 0);
  EXPECT_EQ(form.State().lastStationIndex, 0);
  EXPECT_FALSE(form.Edit2->isEnabled());
  EXPECT_FALSE(form.Edit3->isEnabled());
  EXPECT_FALSE(form.Button6->isEnabled());
  EXPECT_TRUE(form.Edit1->isEnabled());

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
    // A right-click offers that, and does not end the wait; a key does.
    QTimer::singleShot(20, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        EXPECT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().value(0)->text(), "Salveaza imaginea...");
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
}

TEST_F(Form1Test, ErrorBoxOkGoesOn) {
  FormOutside real;  // the real console and boxes
  real.openDialog = [] { return std::nullopt; };
  TForm1 form(real);
  form.ChooseFile(dir.File("missing.RAW"));
  Press(QMessageBox::Ok);
  form.Button3->click();
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(form.Edit2->text(), "0");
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

}  // namespace
}  // namespace geo
