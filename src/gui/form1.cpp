#include "gui/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "gui/drawing_dialog.h"
#include "gui/memo_view.h"
#include "gui/message_boxes.h"
#include "textfile/std_console.h"

namespace geo {

namespace {

constexpr int kClientWidth = 438;
constexpr int kClientHeight = 504;
constexpr QPoint kPosition(307, 151);

QString FromText(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToText(const QString& s) { return s.toLocal8Bit().toStdString(); }

template <typename W>
W* Control(QWidget* form, const char* name, int x, int y, int w, int h) {
  auto* c = new W(form);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(x, y, w, h);
  return c;
}

// The waiting cursor while a computation runs; restored also when it throws.
class WaitCursor {
 public:
  explicit WaitCursor(bool on) : on_(on) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (on_) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_;
};

}  // namespace

TForm1::TForm1(FormOutside outside, QWidget* parent) : QWidget(parent), outside_(std::move(outside)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("VELMORA"));
  setFixedSize(kClientWidth, kClientHeight);
  // The controls' sizes are those of a window laid out for an 8-point
  // "Arial"-like font; a larger desktop font would cut their captions.
  QFont controlsFont(QStringLiteral("Arial"));
  controlsFont.setPixelSize(11);
  setFont(controlsFont);

  Button2 = Control<QPushButton>(this, "Button2", 6, 16, 124, 21);
  Button2->setText(QStringLiteral("Nume fisiere"));
  Edit1 = Control<QLineEdit>(this, "Edit1", 136, 16, 293, 21);
  CheckBox2 = Control<QCheckBox>(this, "CheckBox2", 8, 48, 206, 17);
  CheckBox2->setText(QStringLiteral("Corectez distante la planul de proiectie"));
  CheckBox1 = Control<QCheckBox>(this, "CheckBox1", 8, 72, 182, 17);
  CheckBox1->setText(QStringLiteral("Compensare constransa pe reperi"));
  // The box and its spacing take more room here than the captions had.
  QFont boxFont(QStringLiteral("Arial"));
  boxFont.setPixelSize(10);
  CheckBox1->setFont(boxFont);
  CheckBox2->setFont(boxFont);
  Label1 = Control<QLabel>(this, "Label1", 332, 47, 49, 14);
  Label1->setText(QStringLiteral("Iteratii 2D"));
  Edit2 = Control<QLineEdit>(this, "Edit2", 384, 40, 45, 21);
  Edit2->setEnabled(false);
  Label2 = Control<QLabel>(this, "Label2", 332, 72, 49, 14);
  Label2->setText(QStringLiteral("Iteratii 1D"));
  Edit3 = Control<QLineEdit>(this, "Edit3", 384, 64, 45, 21);
  Edit3->setEnabled(false);
  Button6 = Control<QPushButton>(this, "Button6", 384, 88, 45, 24);
  Button6->setText(QStringLiteral("Desen"));
  Button3 = Control<QPushButton>(this, "Button3", 6, 120, 112, 21);
  Button3->setText(QStringLiteral("Coordonate provizorii"));
  Button4 = Control<QPushButton>(this, "Button4", 128, 120, 85, 21);
  Button4->setText(QStringLiteral("Compensare 2D"));
  Button7 = Control<QPushButton>(this, "Button7", 224, 120, 85, 21);
  Button7->setText(QStringLiteral("Compensare 1D"));
  Button5 = Control<QPushButton>(this, "Button5", 317, 120, 112, 21);
  Button5->setText(QStringLiteral("Calcul radiate"));
  Memo1 = Control<MemoView>(this, "Memo1", 6, 144, 423, 322);
  Button1 = Control<QPushButton>(this, "Button1", 176, 472, 92, 22);
  Button1->setText(QStringLiteral("Iesire"));
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

  for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6, Button7}) b->setAutoDefault(false);
  QWidget* order[] = {Button1, Button2, Edit1, Memo1,   CheckBox1, CheckBox2, Button3,
                      Button4, Button5, Edit2, Button6, Button7,   Edit3};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  if (outside_.console == nullptr) {
    stdConsole_ = std::make_unique<StandardConsole>();
    outside_.console = stdConsole_.get();
  }
  if (outside_.messages == nullptr) {
    qtMessages_ = std::make_unique<QtMessageBoxes>(this);
    outside_.messages = qtMessages_.get();
  }
  if (outside_.drawing == nullptr) {
    screenDrawing_ = std::make_unique<ScreenDrawingWindow>(this);
    outside_.drawing = screenDrawing_.get();
  }
  platform_ = std::make_unique<Platform>(Platform{*outside_.console, *outside_.messages, *outside_.drawing});

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this,
          [this] { Run([this] { geo::Button3Click(state_, view_, *platform_); }, true); });
  connect(Button4, &QPushButton::clicked, this,
          [this] { Run([this] { geo::Button4Click(state_, view_, *platform_); }, true); });
  connect(Button7, &QPushButton::clicked, this,
          [this] { Run([this] { geo::Button7Click(state_, view_, *platform_); }, true); });
  connect(Button5, &QPushButton::clicked, this,
          [this] { Run([this] { geo::Button5Click(state_, view_, *platform_); }, true); });
  connect(Button6, &QPushButton::clicked, this,
          [this] { Run([this] { geo::Button6Click(state_, view_, *platform_); }, false); });
  connect(CheckBox1, &QCheckBox::toggled, this,
          [this] { Run([this] { geo::CheckBox1Change(state_, view_); }, false); });
  connect(CheckBox2, &QCheckBox::toggled, this,
          [this] { Run([this] { geo::CheckBox2Change(state_, view_); }, false); });

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  Run([this] { geo::FormCreate(state_, view_); }, false);
}

void TForm1::Place() {
  QRect frame(kPosition, frameGeometry().size().expandedTo(size()));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr && !screen->availableGeometry().contains(frame)) {
    frame.moveCenter(screen->availableGeometry().center());
  }
  move(frame.topLeft());
}

void TForm1::Button1Click() { outside_.console->EndProgram(0); }

std::optional<std::string> TForm1::RunOpenDialog() {
  if (outside_.openDialog) return outside_.openDialog();
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return std::nullopt;
  return ToText(OpenDialog1->selectedFiles().first());
}

void TForm1::Button2Click() {
  // After a cancel the dialog still holds the file chosen before.
  if (std::optional<std::string> chosen = RunOpenDialog()) dialogFileName_ = *chosen;
  Run([this] { geo::Button2Click(state_, view_, dialogFileName_); }, false);
}

void TForm1::ChooseFile(const std::string& fileName) {
  dialogFileName_ = ToText(QFileInfo(FromText(fileName)).absoluteFilePath());
  OpenDialog1->selectFile(FromText(dialogFileName_));
  Run([this] { geo::Button2Click(state_, view_, dialogFileName_); }, false);
}

void TForm1::Run(const std::function<void()>& handler, bool busy) {
  if (showing_) return;  // a box being set from the view is no user's change
  view_.edit1 = ToText(Edit1->text());
  view_.checkBox1 = CheckBox1->isChecked();
  view_.checkBox2 = CheckBox2->isChecked();
  {
    WaitCursor cursor(busy);
    handler();
  }
  ShowView();
}

void TForm1::ShowView() {
  showing_ = true;
  if (Edit1->text() != FromText(view_.edit1)) Edit1->setText(FromText(view_.edit1));
  Edit2->setText(FromText(view_.edit2));
  Edit3->setText(FromText(view_.edit3));
  CheckBox1->setChecked(view_.checkBox1);
  CheckBox2->setChecked(view_.checkBox2);
  Button6->setEnabled(view_.button6Enabled);
  // Filled in one go, and only when the report changed (it may be large).
  if (view_.memo != Memo1->Text()) Memo1->SetText(view_.memo);
  showing_ = false;
}

}  // namespace geo
