#include "gui/form1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QVariant>

#include "gui/drawing_dialog.h"
#include "gui/export_dialogs.h"
#include "gui/memo_view.h"
#include "gui/message_boxes.h"
#include "gui/plan_render.h"
#include "textfile/std_console.h"

namespace geo {

namespace {

constexpr int kClientWidth = 438;
constexpr int kClientHeight = 504;
constexpr QPoint kPosition(307, 151);
constexpr int kRecentFiles = 5;

const char* const kConstrainedKey = "optiuni/compensareConstransa";
const char* const kReduceKey = "optiuni/corectezDistante";
const char* const kDumpsKey = "optiuni/scrieMatricele";
const char* const kFolderKey = "fisiere/ultimulDosar";
const char* const kRecentKey = "fisiere/recente";
const char* const kGeometryKey = "fereastra/geometrie";

QString FromText(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToText(const QString& s) { return s.toLocal8Bit().toStdString(); }

template <typename W>
W* Control(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new W(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(x, y, w, h);
  return c;
}

// A box that shows a value the user does not type: read-only, on the
// window's colour so that it does not invite typing, its text in full black.
void DisplayOnly(QLineEdit* edit) {
  edit->setReadOnly(true);
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  p.setColor(QPalette::Text, p.color(QPalette::WindowText));
  edit->setPalette(p);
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
  settings_ = outside_.settingsFile.empty()
                  ? std::make_unique<QSettings>(QStringLiteral("VELMORA"), QStringLiteral("velmora"))
                  : std::make_unique<QSettings>(FromText(outside_.settingsFile), QSettings::IniFormat);
  state_.writeDumps = settings_->value(QString::fromLatin1(kDumpsKey), true).toBool();

  // The controls' sizes are those of a window laid out for an 8-point
  // "Arial"-like font; a larger desktop font would cut their captions.
  QFont controlsFont(QStringLiteral("Arial"));
  controlsFont.setPixelSize(11);
  setFont(controlsFont);

  MenuBar = new QMenuBar(this);
  MenuBar->setObjectName(QStringLiteral("MenuBar"));
  MenuBar->setNativeMenuBar(false);  // part of the window, whatever the desktop
  FileMenu = MenuBar->addMenu(QStringLiteral("&Fisier"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("Client"));

  // Every button has a mnemonic: Alt and the underlined letter click it.
  Button2 = Control<QPushButton>(Client, "Button2", 6, 16, 124, 21);
  Button2->setText(QStringLiteral("&Nume fisiere"));
  Edit1 = Control<QLineEdit>(Client, "Edit1", 136, 16, 293, 21);
  DisplayOnly(Edit1);
  CheckBox2 = Control<QCheckBox>(Client, "CheckBox2", 8, 48, 206, 17);
  CheckBox2->setText(QStringLiteral("Corectez distante la planul de &proiectie"));
  CheckBox1 = Control<QCheckBox>(Client, "CheckBox1", 8, 72, 182, 17);
  CheckBox1->setText(QStringLiteral("Compensare constransa pe r&eperi"));
  // The box and its spacing take more room here than the captions had.
  QFont boxFont(QStringLiteral("Arial"));
  boxFont.setPixelSize(10);
  CheckBox1->setFont(boxFont);
  CheckBox2->setFont(boxFont);
  Label1 = Control<QLabel>(Client, "Label1", 332, 47, 49, 14);
  Label1->setText(QStringLiteral("Iteratii 2D"));
  Edit2 = Control<QLineEdit>(Client, "Edit2", 384, 40, 45, 21);
  DisplayOnly(Edit2);
  Label2 = Control<QLabel>(Client, "Label2", 332, 72, 49, 14);
  Label2->setText(QStringLiteral("Iteratii 1D"));
  Edit3 = Control<QLineEdit>(Client, "Edit3", 384, 64, 45, 21);
  DisplayOnly(Edit3);
  Button6 = Control<QPushButton>(Client, "Button6", 384, 88, 45, 24);
  Button6->setText(QStringLiteral("&Desen"));
  Button3 = Control<QPushButton>(Client, "Button3", 6, 120, 112, 21);
  Button3->setText(QStringLiteral("&Coordonate provizorii"));
  Button4 = Control<QPushButton>(Client, "Button4", 128, 120, 85, 21);
  Button4->setText(QStringLiteral("Compensare &2D"));
  Button7 = Control<QPushButton>(Client, "Button7", 224, 120, 85, 21);
  Button7->setText(QStringLiteral("Compensare &1D"));
  Button5 = Control<QPushButton>(Client, "Button5", 317, 120, 112, 21);
  Button5->setText(QStringLiteral("Calcul &radiate"));
  Memo1 = Control<MemoView>(Client, "Memo1", 6, 144, 423, 322);
  Button1 = Control<QPushButton>(Client, "Button1", 176, 472, 92, 22);
  Button1->setText(QStringLiteral("&Iesire"));
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setWindowTitle(QStringLiteral("Alege fisierul cu masuratori"));
  OpenDialog1->setNameFilters({QStringLiteral("Carnet de teren (*.RAW *.raw)"), QStringLiteral("Toate fisierele (*)")});

  // Enter, like Space, clicks the button that has the focus.
  for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6, Button7}) b->setAutoDefault(true);
  QWidget* order[] = {Button1, Button2, Edit1, Memo1,   CheckBox1, CheckBox2, Button3,
                      Button4, Button5, Edit2, Button6, Button7,   Edit3};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  const int menuHeight = MenuBar->sizeHint().height();
  setMinimumSize(kClientWidth, kClientHeight + menuHeight);
  resize(kClientWidth, kClientHeight + menuHeight);
  Layout();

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
    screenDrawing_->SetPlanExport([this](QWidget* parent) { ExportPlan(parent); });
    outside_.drawing = screenDrawing_.get();
  }
  // A computation's message boxes wait until its report is on the screen.
  platform_ = std::make_unique<Platform>(
      Platform{*outside_.console, *outside_.messages, *outside_.drawing, [this] { ShowView(); }});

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
  connect(Button6, &QPushButton::clicked, this, [this] {
    if (screenDrawing_ != nullptr) screenDrawing_->SetPictureName(FromText(state_.baseName + ".png"));
    Run([this] { geo::Button6Click(state_, view_, *platform_); }, false);
  });
  connect(CheckBox1, &QCheckBox::toggled, this, [this] {
    Run([this] { geo::CheckBox1Change(state_, view_); }, false);
    RememberTicks();
  });
  connect(CheckBox2, &QCheckBox::toggled, this, [this] {
    Run([this] { geo::CheckBox2Change(state_, view_); }, false);
    RememberTicks();
  });
  connect(FileMenu, &QMenu::aboutToShow, this, [this] { FillFileMenu(); });
  FillFileMenu();

  FormCreate();
  // The ticks of the last run, set as the user would (each change writes
  // both back, so both are read first).
  const QVariant constrained = settings_->value(QString::fromLatin1(kConstrainedKey));
  const QVariant reduce = settings_->value(QString::fromLatin1(kReduceKey));
  if (constrained.isValid()) CheckBox1->setChecked(constrained.toBool());
  if (reduce.isValid()) CheckBox2->setChecked(reduce.toBool());
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  Run([this] { geo::FormCreate(state_, view_); }, false);
}

void TForm1::Place() {
  if (restoreGeometry(settings_->value(QString::fromLatin1(kGeometryKey)).toByteArray())) return;
  QRect frame(kPosition, frameGeometry().size().expandedTo(size()));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr && !screen->availableGeometry().contains(frame)) {
    frame.moveCenter(screen->availableGeometry().center());
  }
  move(frame.topLeft());
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void TForm1::Layout() {
  const int menuHeight = MenuBar->sizeHint().height();
  MenuBar->setGeometry(0, 0, width(), menuHeight);
  Client->setGeometry(0, menuHeight, width(), height() - menuHeight);
  const int extraWidth = Client->width() - kClientWidth;
  const int extraHeight = Client->height() - kClientHeight;
  Memo1->setGeometry(6, 144, 423 + extraWidth, 322 + extraHeight);
  Button1->move(176, 472 + extraHeight);
}

void TForm1::closeEvent(QCloseEvent* event) {
  RememberGeometry();
  QWidget::closeEvent(event);
}

void TForm1::Button1Click() {
  RememberGeometry();
  outside_.console->EndProgram(0);
}

QString TForm1::DialogFolder() const {
  if (!state_.baseName.empty()) {
    const QDir folder = QFileInfo(FromText(state_.baseName)).absoluteDir();
    if (folder.exists()) return folder.absolutePath();
  }
  const QString last = settings_->value(QString::fromLatin1(kFolderKey)).toString();
  if (!last.isEmpty() && QDir(last).exists()) return last;
  return QDir::currentPath();
}

std::optional<std::string> TForm1::RunOpenDialog() {
  if (outside_.openDialog) return outside_.openDialog();
  OpenDialog1->setDirectory(DialogFolder());
  // A path typed and confirmed with Enter can leave the name box's
  // completion list open over the window, where it would take the next
  // click; it can even open after the dialog closed, once the folder it
  // lists has been read.
  const QList<QCompleter*> completers = OpenDialog1->findChildren<QCompleter*>();
  for (QCompleter* completer : completers) {
    if (completer->popup() != nullptr) completer->popup()->installEventFilter(this);
  }
  const bool accepted = OpenDialog1->exec() == QDialog::Accepted;
  for (QCompleter* completer : completers) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
  if (!accepted || OpenDialog1->selectedFiles().isEmpty()) return std::nullopt;
  return ToText(OpenDialog1->selectedFiles().first());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A completion list of OpenDialog1 showing while the dialog is closed.
  if (event->type() == QEvent::Show && !OpenDialog1->isVisible()) {
    if (auto* popup = qobject_cast<QWidget*>(watched)) {
      QMetaObject::invokeMethod(popup, &QWidget::hide, Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::Button2Click() {
  // After a cancel the dialog still holds the file chosen before.
  if (std::optional<std::string> chosen = RunOpenDialog()) {
    dialogFileName_ = *chosen;
    Remember(dialogFileName_);
  }
  Run([this] { geo::Button2Click(state_, view_, dialogFileName_, *platform_); }, false);
}

void TForm1::ChooseFile(const std::string& fileName) {
  dialogFileName_ = ToText(QFileInfo(FromText(fileName)).absoluteFilePath());
  OpenDialog1->selectFile(FromText(dialogFileName_));
  Remember(dialogFileName_);
  Run([this] { geo::Button2Click(state_, view_, dialogFileName_, *platform_); }, false);
}

QStringList TForm1::RecentFiles() const { return settings_->value(QString::fromLatin1(kRecentKey)).toStringList(); }

void TForm1::Remember(const std::string& fileName) {
  const QString file = QFileInfo(FromText(fileName)).absoluteFilePath();
  QStringList recent = RecentFiles();
  recent.removeAll(file);
  recent.prepend(file);
  while (recent.size() > kRecentFiles) recent.removeLast();
  settings_->setValue(QString::fromLatin1(kRecentKey), recent);
  settings_->setValue(QString::fromLatin1(kFolderKey), QFileInfo(file).absolutePath());
  settings_->sync();  // "Iesire" ends the program without destructors
}

void TForm1::RememberTicks() {
  if (showing_) return;
  settings_->setValue(QString::fromLatin1(kConstrainedKey), CheckBox1->isChecked());
  settings_->setValue(QString::fromLatin1(kReduceKey), CheckBox2->isChecked());
  settings_->sync();
}

void TForm1::RememberGeometry() {
  settings_->setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
  settings_->sync();
}

void TForm1::FillFileMenu() {
  FileMenu->clear();
  QAction* open = FileMenu->addAction(QStringLiteral("&Deschide..."), this, [this] { Button2Click(); });
  open->setShortcut(QKeySequence::Open);
  const QStringList recent = RecentFiles();
  if (!recent.isEmpty()) FileMenu->addSeparator();
  for (qsizetype i = 0; i < recent.size(); ++i) {
    const QString file = recent.at(i);
    FileMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(file), this,
                        [this, file] { ChooseFile(ToText(file)); });
  }
  FileMenu->addSeparator();
  FileMenu->addAction(QStringLiteral("Exporta &plan..."), this, [this] { ExportPlan(this); });
  FileMenu->addAction(QStringLiteral("Exporta &coordonate..."), this, [this] { ExportCoordinates(this); });
  FileMenu->addSeparator();
  // Without the matrix files a large network adjusts in a fraction of the
  // time and disk; the report says when they were not written.
  QAction* dumps = FileMenu->addAction(QStringLiteral("Scrie &matricele intermediare"));
  dumps->setObjectName(QStringLiteral("WriteDumps"));
  dumps->setCheckable(true);
  dumps->setChecked(state_.writeDumps);
  connect(dumps, &QAction::toggled, this, [this](bool on) {
    state_.writeDumps = on;
    settings_->setValue(QString::fromLatin1(kDumpsKey), on);
    settings_->sync();
  });
  FileMenu->addSeparator();
  FileMenu->addAction(QStringLiteral("&Iesire"), this, [this] { Button1Click(); });
}

// Without a network the handlers refuse: no file is asked for then.
void TForm1::ExportPlan(QWidget* parent) {
  std::optional<PlanTarget> target = PlanTarget{};
  if (state_.LastStationIndex() > 0) target = AskPlanFile(parent, state_.baseName);
  if (!target) return;
  QtPlanRenderer renderer;
  Run([&] { ExportPlanClick(state_, target->fileName, target->options, &renderer, *platform_); }, true);
}

void TForm1::ExportCoordinates(QWidget* parent) {
  std::optional<std::string> file = std::string();
  if (state_.LastStationIndex() > 0) file = AskCoordinatesFile(parent, state_.baseName);
  if (!file) return;
  Run([&] { ExportCoordinatesClick(state_, *file, *platform_); }, true);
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
  // Filled in one go, and only when the report changed (it may be large):
  // an unchanged report keeps where the user scrolled to; a changed one
  // shows what the computation appended.
  if (view_.memo != Memo1->Text()) {
    Memo1->SetText(view_.memo);
    Memo1->ShowFromLine(view_.memoFirstNewLine);
  }
  const QString file = QFileInfo(FromText(view_.edit1)).fileName();
  setWindowTitle(file.isEmpty() ? QStringLiteral("VELMORA") : QStringLiteral("VELMORA \u2014 ") + file);
  showing_ = false;
}

}  // namespace geo
