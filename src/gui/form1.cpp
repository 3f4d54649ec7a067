/*
 * Implements the main window. It builds the Qt controls and menus and keeps them in step with a
 * plain FormView that the computation functions read and write. Run calls a handler directly on
 * the window thread, and RunJob runs clicks on another thread. Both copy the controls into view_
 * first and show view_ back afterwards. showing_ and busy_ stop a control that ShowView sets, or
 * one changed during a job, from counting as a user's action. Options, recent files, last folder,
 * geometry and the dumps choice live in QSettings, synced at each write.
 */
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
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QVariant>

#include "app/import.h"
#include "gui/export_dialogs.h"
#include "gui/import_dialog.h"
#include "gui/memo_view.h"
#include "gui/message_boxes.h"
#include "gui/network_view.h"
#include "gui/plan_render.h"
#include "gui/translations.h"
#include "gui/worker.h"
#include "textfile/format.h"
#include "textfile/std_console.h"

namespace geo {

namespace {

// Default top-left of the window's frame, used by Place only when no saved geometry restores.
constexpr QPoint kPosition(307, 151);
// Length cap of the recent list that Remember keeps and FillFileMenu shows.
constexpr int kRecentFiles = 5;
constexpr int kReportColumns = 112;  // the report's lines, without sideways scrolling
// Report rows visible at the first size; BuildLayout turns columns and rows into pixels using
// Memo1's font.
constexpr int kReportRows = 36;

// The first two keys hold the defaults for a field book without options of its own; the dumps key
// mirrors state_.writeDumps.
const char* const kConstrainedKey = "optiuni/compensareConstransa";
const char* const kReduceKey = "optiuni/corectezDistante";
const char* const kDumpsKey = "optiuni/scrieMatricele";
const char* const kFolderKey = "fisiere/ultimulDosar";
const char* const kRecentKey = "fisiere/recente";
const char* const kGeometryKey = "fereastra/geometrie";

// Local 8-bit in both directions, so paths round-trip between the std::string state and the Qt
// widgets.
QString FromText(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToText(const QString& s) { return s.toLocal8Bit().toStdString(); }

// Creates a child owned by parent and names it; BuildCalculMenu derives action names from these
// button names.
template <typename W>
W* Control(QWidget* parent, const char* name) {
  auto* c = new W(parent);
  c->setObjectName(QString::fromLatin1(name));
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

// "12 s", "3 min 05 s".
QString Duration(qint64 ms) {
  // Truncates to whole seconds: 185400 ms is 185 s, shown as "3 min 05 s" with the seconds padded
  // to two digits.
  const qint64 s = ms / 1000;
  if (s < 60) return QStringLiteral("%1 s").arg(s);
  return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TForm1::TForm1(FormOutside outside, QWidget* parent) : QWidget(parent), outside_(std::move(outside)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("VELMORA"));
  // An explicit settingsFile switches to an INI file at that path; otherwise Qt's native store for
  // the given organisation and application is used.
  settings_ = outside_.settingsFile.empty()
                  ? std::make_unique<QSettings>(QStringLiteral("VELMORA"), QStringLiteral("velmora"))
                  : std::make_unique<QSettings>(FromText(outside_.settingsFile), QSettings::IniFormat);
  // Matrix dumps are on when the key was never written.
  state_.writeDumps = settings_->value(QString::fromLatin1(kDumpsKey), true).toBool();

  MenuBar = new QMenuBar(this);
  MenuBar->setObjectName(QStringLiteral("MenuBar"));
  MenuBar->setNativeMenuBar(false);  // part of the window, whatever the desktop
  FileMenu = MenuBar->addMenu(QStringLiteral("&Fisier"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  CalculMenu = MenuBar->addMenu(QStringLiteral("C&alcul"));
  CalculMenu->setObjectName(QStringLiteral("CalculMenu"));
  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("Client"));

  // Every button has a mnemonic: Alt and the underlined letter click it.
  Button2 = Control<QPushButton>(Client, "Button2");
  Button2->setText(QStringLiteral("&Nume fisiere"));
  Edit1 = Control<QLineEdit>(Client, "Edit1");
  DisplayOnly(Edit1);
  CheckBox2 = Control<QCheckBox>(Client, "CheckBox2");
  CheckBox2->setText(QStringLiteral("Corectez distante la planul de &proiectie"));
  CheckBox1 = Control<QCheckBox>(Client, "CheckBox1");
  CheckBox1->setText(QStringLiteral("Compensare constransa pe r&eperi"));
  CheckBox3 = Control<QCheckBox>(Client, "CheckBox3");
  CheckBox3->setText(QStringLiteral("Sistem &local"));
  CheckBox3->setToolTip(
      QStringLiteral("Retea fara reperi: prima statie in x, y, z de alaturi, orientarea spre "
                     "prima ei viza 0."));
  LocalOrigin = Control<QLineEdit>(Client, "LocalOrigin");
  LocalOrigin->setToolTip(QStringLiteral("Prima statie in sistemul local: x, y, z (cota)"));
  Label1 = Control<QLabel>(Client, "Label1");
  Label1->setText(QStringLiteral("Iteratii 2D"));
  Edit2 = Control<QLineEdit>(Client, "Edit2");
  DisplayOnly(Edit2);
  Label2 = Control<QLabel>(Client, "Label2");
  Label2->setText(QStringLiteral("Iteratii 1D"));
  Edit3 = Control<QLineEdit>(Client, "Edit3");
  DisplayOnly(Edit3);
  Button6 = Control<QPushButton>(Client, "Button6");
  Button6->setText(QStringLiteral("&Desen"));
  Button3 = Control<QPushButton>(Client, "Button3");
  Button3->setText(QStringLiteral("&Coordonate provizorii"));
  Button4 = Control<QPushButton>(Client, "Button4");
  Button4->setText(QStringLiteral("Compensare &2D"));
  Button7 = Control<QPushButton>(Client, "Button7");
  Button7->setText(QStringLiteral("Compensare &1D"));
  Button5 = Control<QPushButton>(Client, "Button5");
  Button5->setText(QStringLiteral("Calcul &radiate"));
  Memo1 = Control<MemoView>(Client, "Memo1");
  Button1 = Control<QPushButton>(Client, "Button1");
  Button1->setText(QStringLiteral("&Iesire"));
  // One dialog reused for every opening. RunOpenDialog points it at DialogFolder before each exec,
  // and ChooseFile selects files in it.
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setWindowTitle(QStringLiteral("Alege fisierul cu masuratori"));
  RomanianLabels(OpenDialog1);
  OpenDialog1->setNameFilters({QStringLiteral("Carnet de teren (*.RAW *.raw)"), QStringLiteral("Toate fisierele (*)")});

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(true);
  StatusText = new QLabel(StatusBar);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  BusyIndicator = new QProgressBar(StatusBar);
  BusyIndicator->setObjectName(QStringLiteral("BusyIndicator"));
  BusyIndicator->setMaximumWidth(160);
  BusyIndicator->setTextVisible(false);
  BusyIndicator->hide();
  StopButton = new QPushButton(QStringLiteral("&Opreste"), StatusBar);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  StopButton->hide();
  StatusBar->addWidget(StatusText, 1);
  StatusBar->addPermanentWidget(BusyIndicator);
  StatusBar->addPermanentWidget(StopButton);
  // A one-second tick refreshes the elapsed time; SetBusy starts and stops it around each job.
  tick_.setInterval(1000);
  connect(&tick_, &QTimer::timeout, this, [this] { ShowElapsed(); });

  // Enter, like Space, clicks the button that has the focus.
  for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6, Button7}) b->setAutoDefault(true);
  // Tab order follows this list, each widget chained to the next.
  QWidget* order[] = {Button1, Button2, Edit1,   Memo1, CheckBox1, CheckBox2, CheckBox3, LocalOrigin,
                      Button3, Button4, Button5, Edit2, Button6,   Button7,   Edit3};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  BuildLayout();

  // Without an injected console or message boxes the form owns standard ones; outside_ holds only
  // raw pointers, which the unique_ptr members keep valid for the form's life.
  if (outside_.console == nullptr) {
    stdConsole_ = std::make_unique<StandardConsole>();
    outside_.console = stdConsole_.get();
  }
  if (outside_.messages == nullptr) {
    qtMessages_ = std::make_unique<QtMessageBoxes>(this);
    outside_.messages = qtMessages_.get();
  }

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // Buttons 3, 4, 7 and 5 go through RunButton as one-click jobs off the window thread; Button1,
  // Button2 and Button6 have their own handlers.
  connect(Button3, &QPushButton::clicked, this, [this] { RunButton("Coordonate provizorii", Button3Click); });
  connect(Button4, &QPushButton::clicked, this, [this] { RunButton("Compensare 2D", Button4Click); });
  connect(Button7, &QPushButton::clicked, this, [this] { RunButton("Compensare 1D", Button7Click); });
  connect(Button5, &QPushButton::clicked, this, [this] { RunButton("Calcul radiate", Button5Click); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  // Each box first lets the computation react through Run, then stores the choice; both return
  // early while showing_ or busy_, so a box set by ShowView does not loop back.
  connect(CheckBox1, &QCheckBox::toggled, this, [this] {
    Run([this] { geo::CheckBox1Change(state_, view_); });
    OptionChanged();
  });
  connect(CheckBox2, &QCheckBox::toggled, this, [this] {
    Run([this] { geo::CheckBox2Change(state_, view_); });
    OptionChanged();
  });
  connect(CheckBox3, &QCheckBox::toggled, this, [this] {
    Run([this] { geo::CheckBox3Change(state_, view_); });
    OptionChanged();
  });
  connect(LocalOrigin, &QLineEdit::editingFinished, this, [this] { LocalOriginEdited(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopJob(); });
  // The File menu is rebuilt on every opening, so the recent list and the enabled states follow
  // busy_; it is filled once here so its actions exist from the start.
  connect(FileMenu, &QMenu::aboutToShow, this, [this] { FillFileMenu(); });
  FillFileMenu();
  BuildCalculMenu();

  // FormCreate comes first; then the stored defaults go into view_ and through the check-box
  // handlers as if the user had set them.
  FormCreate();
  // The defaults for a field book without options of its own.
  const NetworkOptions defaults = DefaultOptions();
  Run([this, defaults] {
    view_.checkBox1 = defaults.constrained;
    view_.checkBox2 = defaults.reduce;
    geo::CheckBox1Change(state_, view_);
    geo::CheckBox2Change(state_, view_);
  });
}

TForm1::~TForm1() = default;

// Rows from top to bottom: file name, options beside the counters and the drawing button, the four
// computation buttons, the report taking spare height, and the centred exit button.
void TForm1::BuildLayout() {
  auto* top = new QHBoxLayout;
  top->addWidget(Button2);
  top->addWidget(Edit1, 1);

  auto* ticks = new QVBoxLayout;
  ticks->addWidget(CheckBox2);
  ticks->addWidget(CheckBox1);
  auto* local = new QHBoxLayout;
  local->addWidget(CheckBox3);
  // Room for "x, y, z" of a projection's coordinates.
  LocalOrigin->setMinimumWidth(
      LocalOrigin->fontMetrics().horizontalAdvance(QStringLiteral("000000.00, 000000.00, 000.00")) + 12);
  local->addWidget(LocalOrigin);
  local->addStretch(1);
  ticks->addLayout(local);
  auto* counters = new QGridLayout;
  counters->addWidget(Label1, 0, 0);
  counters->addWidget(Edit2, 0, 1);
  counters->addWidget(Label2, 1, 0);
  counters->addWidget(Edit3, 1, 1);
  // Fixed width for five digits plus frame padding.
  for (QLineEdit* e : {Edit2, Edit3}) e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
  auto* middle = new QHBoxLayout;
  middle->addLayout(ticks, 1);
  middle->addLayout(counters);
  middle->addWidget(Button6, 0, Qt::AlignBottom);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Button3, Button4, Button7, Button5}) buttons->addWidget(b, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  bottom->addStretch(1);

  auto* client = new QVBoxLayout(Client);
  client->setContentsMargins(6, 6, 6, 6);
  client->addLayout(top);
  client->addLayout(middle);
  client->addLayout(buttons);
  client->addWidget(Memo1, 1);
  client->addLayout(bottom);

  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);
  window->setMenuBar(MenuBar);
  window->addWidget(Client, 1);
  window->addWidget(StatusBar);

  // Wide enough for the report's lines, as tall as a screenful of them.
  const QFontMetrics report(Memo1->font());
  // With a 7-pixel digit the memo wants 112*7+40 = 824 pixels; the window widens only if its hint
  // is narrower than that plus the 12 pixels of client margins.
  const int memoWidth = report.horizontalAdvance(QString(kReportColumns, QLatin1Char('0'))) + 40;
  const int memoHeight = report.lineSpacing() * kReportRows;
  const QSize hint = sizeHint();
  // The height swaps the memo's own size hint for 36 line spacings and keeps the other rows' share
  // of the hint.
  resize(std::max(hint.width(), memoWidth + 12), hint.height() + memoHeight - Memo1->sizeHint().height());
}

void TForm1::BuildCalculMenu() {
  const struct {
    const char* text;
    QPushButton* button;
  } entries[] = {{"&Coordonate provizorii", Button3}, {"Compensare &2D", Button4}, {"Compensare &1D", Button7},
                 {"Calcul &radiate", Button5},        {"&Desen", Button6}};
  for (const auto& e : entries) {
    // The action calls the button's click, so it follows the same handler as the button; a
    // disabled button ignores click.
    QAction* a = CalculMenu->addAction(QString::fromLatin1(e.text), e.button, &QPushButton::click);
    a->setObjectName(e.button->objectName() + QStringLiteral("Action"));
  }
  // Each click shows its report and counter, the status bar counts them, and
  // "Opreste" ends the job between two clicks.
  const struct {
    const char* text;
    const char* name;
    ClickJob (*make)();
  } untilConverged[] = {{"Compensare 2D pana la con&vergenta", "Converge2DAction", PlaneConvergenceJob},
                        {"Compensare 1D pana la conver&genta", "Converge1DAction", HeightConvergenceJob}};
  for (const auto& e : untilConverged) {
    // make is called on each trigger, so each run gets a fresh job.
    QAction* a = CalculMenu->addAction(QString::fromLatin1(e.text), this, [this, make = e.make] { RunJob(make()); });
    a->setObjectName(QString::fromLatin1(e.name));
  }
  CalculMenu->addSeparator();
  // Enabled by SetBusy only for jobs of more than one click, and disabled again by StopJob once a
  // stop is asked.
  StopAction = CalculMenu->addAction(QStringLiteral("&Opreste dupa pasul curent"), this, [this] { StopJob(); });
  StopAction->setObjectName(QStringLiteral("StopAction"));
  StopAction->setEnabled(false);
  CalculMenu->addSeparator();
}

// The action goes after the menu's last separator; make is copied into the connection and called
// on each trigger. SetBusy disables it with the rest of the menu while a job runs.
QAction* TForm1::AddCalculAction(const QString& text, std::function<ClickJob()> make) {
  QAction* a = new QAction(text, CalculMenu);
  connect(a, &QAction::triggered, this, [this, make] { RunJob(make()); });
  CalculMenu->addAction(a);
  return a;
}

void TForm1::FormCreate() {
  Run([this] { geo::FormCreate(state_, view_); });
}

// A stored value overrides the NetworkOptions default, and a key never written falls back to that
// default.
NetworkOptions TForm1::DefaultOptions() const {
  NetworkOptions options;
  options.constrained = settings_->value(QString::fromLatin1(kConstrainedKey), options.constrained).toBool();
  options.reduce = settings_->value(QString::fromLatin1(kReduceKey), options.reduce).toBool();
  return options;
}

// Restored geometry wins. Otherwise the window shrinks to the available area minus its frame
// decorations. It is then placed at kPosition, or centred if the frame there would not fit in the
// available area.
void TForm1::Place() {
  if (restoreGeometry(settings_->value(QString::fromLatin1(kGeometryKey)).toByteArray())) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    resize(size().boundedTo(area.size() - (frameGeometry().size() - size())));
  }
  QRect frame(kPosition, frameGeometry().size().expandedTo(size()));
  if (screen != nullptr && !screen->availableGeometry().contains(frame)) {
    frame.moveCenter(screen->availableGeometry().center());
  }
  move(frame.topLeft());
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // The computation's files are written whole after its click: the
    // window goes once the click ends.
    event->ignore();
    // RunJob sees closeAfterJob_ once the job returns and queues close() again, which then passes
    // this branch.
    closeAfterJob_ = true;
    StopJob();
    return;
  }
  RememberGeometry();
  if (drawing_ != nullptr) drawing_->close();
  QWidget::closeEvent(event);
}

// While busy the exit is deferred: RunJob calls Button1Click again after the job, now not busy,
// because endAfterJob_ is set.
void TForm1::Button1Click() {
  if (busy_) {
    endAfterJob_ = true;
    StopJob();
    return;
  }
  // EndProgram ends without destructors, so the geometry is written and synced first.
  RememberGeometry();
  outside_.console->EndProgram(0);
}

// Order: the current field book's folder if it exists, then the last remembered folder if it
// exists, then the process's current folder.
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
  // An injected openDialog replaces the Qt dialog entirely, and none of the completer handling
  // below runs.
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
  // exec runs a nested event loop; while it runs, eventFilter hides any list that shows when the
  // dialog is not visible.
  const bool accepted = OpenDialog1->exec() == QDialog::Accepted;
  for (QCompleter* completer : completers) {
    // Hides any list still showing when exec returns.
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
  if (!accepted || OpenDialog1->selectedFiles().isEmpty()) return std::nullopt;
  return ToText(OpenDialog1->selectedFiles().first());
}

// Installed only on OpenDialog1's completion popups. The hide is queued so it runs after the Show
// event has been handled. The event always goes on to QWidget's filter.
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
  if (busy_) return;
  // After a cancel the dialog still holds the file chosen before.
  std::optional<std::string> chosen = RunOpenDialog();
  if (chosen) {
    dialogFileName_ = *chosen;
    Remember(dialogFileName_);
  }
  // TakeBaseName runs after a cancel too, with the earlier file; the file's own options are taken
  // only for a file chosen now, and only if the base name was taken.
  if (TakeBaseName() && chosen) TakeOptionsOfFile();
}

// Used by the recent list and after an import. The path is made absolute and selected in the
// dialog, so a later cancel keeps it. It is then remembered and taken like a dialog choice,
// options included.
void TForm1::ChooseFile(const std::string& fileName) {
  if (busy_) return;
  dialogFileName_ = ToText(QFileInfo(FromText(fileName)).absoluteFilePath());
  OpenDialog1->selectFile(FromText(dialogFileName_));
  Remember(dialogFileName_);
  if (TakeBaseName()) TakeOptionsOfFile();
}

// The chosen file's base name, unless another run holds its files (the
// error box has said so, and the file chosen before stays).
bool TForm1::TakeBaseName() {
  // Runs on the window thread, so the platform shows the view directly instead of posting it.
  Platform platform = WindowPlatform();
  Outcome outcome = Outcome::kError;
  // If Run skips the handler (showing_ or busy_), outcome stays kError and nothing is taken.
  Run([&] { outcome = geo::Button2Click(state_, view_, dialogFileName_, platform); });
  return outcome == Outcome::kDone;
}

void TForm1::TakeOptionsOfFile() {
  Platform platform = WindowPlatform();
  const NetworkOptions defaults = DefaultOptions();
  Run([&] { TakeNetworkOptions(state_, view_, defaults, platform); });
}

void TForm1::LocalOriginEdited() {
  if (showing_ || busy_) return;
  // Parsed into a copy of the current frame and compared with it; only a different origin re-runs
  // the local-system handler.
  LocalFrame typed = state_.localFrame;
  // A text that does not parse leaves state_ alone. The status bar shows both the rejected text
  // and the origin kept, and ShowView puts the view's origin back in the box.
  if (!ParseLocalOrigin(ToText(LocalOrigin->text()), typed)) {
    StatusText->setText(QStringLiteral("Sistem local: \"") + LocalOrigin->text() +
                        QStringLiteral("\" nu este x, y, z (de exemplu 1000, 1000, 100); au ramas ") +
                        FromText(LocalOriginText(state_.localFrame)) + QStringLiteral("."));
    ShowView();
    return;
  }
  if (typed != state_.localFrame) {
    // Run's ControlsToView reads the new text into view_ before the handler sees it.
    Run([this] { geo::CheckBox3Change(state_, view_); });
    OptionChanged();
  }
  // Rewrites the box from the state's origin, so a value typed in another form shows as the state
  // holds it.
  LocalOrigin->setText(FromText(LocalOriginText(state_.localFrame)));
}

void TForm1::OptionChanged() {
  if (showing_ || busy_) return;
  // The defaults for a new field book follow the user's last choice; the
  // chosen field book keeps its own.
  settings_->setValue(QString::fromLatin1(kConstrainedKey), CheckBox1->isChecked());
  settings_->setValue(QString::fromLatin1(kReduceKey), CheckBox2->isChecked());
  settings_->sync();
  Platform platform = WindowPlatform();
  KeepNetworkOptions(state_, platform);
}

QStringList TForm1::RecentFiles() const { return settings_->value(QString::fromLatin1(kRecentKey)).toStringList(); }

// Most recent first, without duplicates: with [a, b, c], remembering b gives [b, a, c], and a
// sixth distinct file drops the last one.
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

void TForm1::RememberGeometry() {
  settings_->setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
  settings_->sync();
}

// Built from scratch on each opening; every entry except Iesire is disabled while a job runs.
void TForm1::FillFileMenu() {
  FileMenu->clear();
  QAction* open = FileMenu->addAction(QStringLiteral("&Deschide..."), this, [this] { Button2Click(); });
  open->setShortcut(QKeySequence::Open);
  open->setEnabled(!busy_);
  const QStringList recent = RecentFiles();
  if (!recent.isEmpty()) FileMenu->addSeparator();
  for (qsizetype i = 0; i < recent.size(); ++i) {
    const QString file = recent.at(i);
    // The "&%1" prefix gives entries 1 to 5 their digit as mnemonic.
    QAction* a = FileMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(file), this,
                                     [this, file] { ChooseFile(ToText(file)); });
    a->setEnabled(!busy_);
  }
  FileMenu->addSeparator();
  FileMenu->addAction(QStringLiteral("Impor&ta din instrument..."), this, [this] {
    ImportFromInstrument();
  })->setEnabled(!busy_);
  FileMenu->addAction(QStringLiteral("Exporta &plan..."), this, [this] { ExportPlan(this); })->setEnabled(!busy_);
  FileMenu->addAction(QStringLiteral("Exporta &coordonate..."), this, [this] {
    ExportCoordinates(this);
  })->setEnabled(!busy_);
  FileMenu->addSeparator();
  // Without the matrix files a large network adjusts in a fraction of the
  // time and disk; the report says when they were not written.
  QAction* dumps = FileMenu->addAction(QStringLiteral("Scrie &matricele intermediare"));
  dumps->setObjectName(QStringLiteral("WriteDumps"));
  dumps->setCheckable(true);
  dumps->setChecked(state_.writeDumps);
  dumps->setEnabled(!busy_);
  // The action is disabled while busy; the guard also keeps a toggle from reaching state_ or the
  // settings during a job.
  connect(dumps, &QAction::toggled, this, [this](bool on) {
    if (busy_) return;
    state_.writeDumps = on;
    settings_->setValue(QString::fromLatin1(kDumpsKey), on);
    settings_->sync();
  });
  FileMenu->addSeparator();
  FileMenu->addAction(QStringLiteral("&Iesire"), this, [this] { Button1Click(); });
}

// Without a network the handlers refuse: no file is asked for then.
void TForm1::ExportPlan(QWidget* parent) {
  if (busy_) return;
  std::optional<PlanTarget> target = PlanTarget{};
  // A network exists when the last station index is above 0; without one, the default-constructed
  // target goes straight to the handler.
  if (state_.LastStationIndex() > 0) target = AskPlanFile(parent, state_.baseName);
  if (!target) return;
  // Shared, so the click that captures it stays copyable into the job's list of clicks.
  auto renderer = std::make_shared<QtPlanRenderer>();
  RunButton("Exporta plan", [target = *target, renderer](ModuleState& state, FormView&, Platform& platform) {
    return ExportPlanClick(state, target.fileName, target.options, renderer.get(), platform);
  });
}

void TForm1::ExportCoordinates(QWidget* parent) {
  if (busy_) return;
  std::optional<std::string> file = std::string();
  if (state_.LastStationIndex() > 0) file = AskCoordinatesFile(parent, state_.baseName);
  if (!file) return;
  RunButton("Exporta coordonate", [file = *file](ModuleState& state, FormView&, Platform& platform) {
    return ExportCoordinatesClick(state, file, platform);
  });
}

void TForm1::ImportFromInstrument() {
  if (busy_) return;
  const std::optional<ImportChoice> choice = AskImport(this, DialogFolder());
  if (!choice) return;
  const JobResult result = RunJob({"Importa din instrument",
                                   {[choice = *choice](ModuleState&, FormView&, Platform& platform) {
                                     return ImportClick(choice.gsiFile, choice.fieldBook, choice.stationCoordinates,
                                                        platform);
                                   }},
                                   nullptr});
  // On success the imported field book is opened as if chosen from the recent list, its base name
  // with ".RAW".
  if (result.last == Outcome::kDone) ChooseFile(BaseNameOf(choice->fieldBook) + ".RAW");
}

void TForm1::Button6Click() {
  if (busy_) return;
  // Filled on the job's thread, then handed to the drawing on this thread only when the click
  // reports kDone.
  auto data = std::make_shared<ExportData>();
  const JobResult result = RunJob(
      {"Desen", {[data](ModuleState& state, FormView&, Platform& platform) {
         return DrawingDataClick(state, *data, platform);
       }},
       nullptr});
  if (result.last != Outcome::kDone) return;
  // Created once and reused; its export action goes to ExportPlan with the drawing as the dialog's
  // parent.
  if (drawing_ == nullptr) {
    drawing_ = new NetworkView(this);
    drawing_->onExportPlan = [this](QWidget* parent) { ExportPlan(parent); };
  }
  drawing_->SetPictureName(FromText(state_.baseName + ".png"));
  drawing_->SetData(std::move(*data));
  drawing_->show();
  drawing_->raise();
  drawing_->activateWindow();
}

void TForm1::RunButton(const char* name, const Click& click) { RunJob({name, {click}, nullptr}); }

// For handlers called directly on the window thread: the view hook calls ShowView at once.
Platform TForm1::WindowPlatform() {
  return Platform{*outside_.console, *outside_.messages, noDrawing_, [this] { ShowView(); }};
}

JobResult TForm1::RunJob(const ClickJob& job) {
  // Refused while another job runs, without reading the controls or touching the view.
  if (busy_) return {0, Outcome::kRefused, JobEnd::kEnded};
  ControlsToView();
  // What the computation's thread calls of the window reaches it on the
  // window's thread; the computation waits for the boxes and the view.
  WindowConsole console(*outside_.console, this);
  WindowMessages messages(*outside_.messages, this);
  Platform platform{console, messages, noDrawing_, [this] { OnWindowThread(this, [this] { ShowView(); }); }};
  // An open drawing follows every click; its data are gathered on the
  // computation's thread.
  const bool follow = drawing_ != nullptr && drawing_->isVisible() && job.name != "Desen";
  const auto progress = [this, follow](const JobProgress& p) {
    std::optional<ExportData> data;
    if (follow && state_.LastStationIndex() > 0) {
      try {
        data = CollectExportData(state_);
      } catch (...) {  // the drawing keeps what it showed; the click said what failed
      }
    }
    OnWindowThread(this, [&] {
      ShowProgress(p);
      if (data) drawing_->SetData(std::move(*data));
    });
  };
  // A stop asked while idle (StopJob's first branch) is cleared here, so it does not carry into
  // this job.
  stop_.Clear();
  SetBusy(&job);
  JobResult result;
  try {
    RunOffWindowThread([&] { result = RunClickJob(job, state_, view_, platform, stop_, progress); });
  } catch (...) {
    SetBusy(nullptr);
    ShowView();
    throw;
  }
  SetBusy(nullptr);
  ShowView();
  // Deferred exit or close set by Button1Click or closeEvent; close is queued so that it runs
  // after RunJob has returned to its caller.
  if (endAfterJob_) Button1Click();
  if (closeAfterJob_) {
    closeAfterJob_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
  return result;
}

// With no job, or a one-click job, it only sets the flag and, when busy, says that the step will
// finish. For longer jobs the stop controls are disabled so a stop is not offered twice, and the
// status names the step the job ends after: with 2 of 5 done it says step 3 of 5.
void TForm1::StopJob() {
  if (!busy_ || jobTotal_ < 2) {
    if (busy_) StatusText->setText(jobName_ + QStringLiteral(": se opreste la sfarsitul pasului"));
    stop_.Request();
    return;
  }
  stop_.Request();
  StopButton->setEnabled(false);
  StopAction->setEnabled(false);
  StatusText->setText(jobName_ + QStringLiteral(": se opreste dupa pasul %1 din %2").arg(jobDone_ + 1).arg(jobTotal_));
}

// Takes the starting job, or nullptr at the end. LocalOrigin and Button6 also depend on view_, so
// they follow the same rule as in ShowView.
void TForm1::SetBusy(const ClickJob* job) {
  busy_ = job != nullptr;
  for (QWidget* w : {static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4),
                     static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button7), static_cast<QWidget*>(CheckBox1),
                     static_cast<QWidget*>(CheckBox2), static_cast<QWidget*>(CheckBox3)}) {
    w->setEnabled(!busy_);
  }
  LocalOrigin->setEnabled(!busy_ && view_.checkBox3);
  Button6->setEnabled(!busy_ && view_.button6Enabled);
  for (QAction* a : CalculMenu->actions()) {
    if (a != StopAction) a->setEnabled(!busy_);
  }
  if (drawing_ != nullptr) drawing_->SetExportEnabled(!busy_);
  if (busy_) {
    jobName_ = QString::fromStdString(job->name);
    jobTotal_ = static_cast<int>(job->clicks.size());
    jobDone_ = 0;
    elapsed_.start();
    tick_.start();
    // Jobs of two or more clicks get a bar with one step per click; a single click gets an
    // indeterminate bar.
    if (jobTotal_ > 1) {
      BusyIndicator->setRange(0, jobTotal_);
      BusyIndicator->setValue(0);
    } else {
      BusyIndicator->setRange(0, 0);  // busy, without a measure
    }
    BusyIndicator->show();
    StopButton->setVisible(jobTotal_ > 1);
    StopButton->setEnabled(true);
    StopAction->setEnabled(jobTotal_ > 1);
    // Set at the start and restored in the else branch; RunJob calls SetBusy in pairs, so each
    // override is restored once.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    ShowElapsed();
  } else {
    tick_.stop();
    BusyIndicator->hide();
    StopButton->hide();
    StopAction->setEnabled(false);
    QApplication::restoreOverrideCursor();
    // The final text keeps the job's name and time, with the count of steps done, which is below
    // the total after a stop.
    QString text = jobName_ + QStringLiteral(": gata in ") + Duration(elapsed_.elapsed());
    if (jobTotal_ > 1) text += QStringLiteral(" (%1 din %2 pasi)").arg(jobDone_).arg(jobTotal_);
    StatusText->setText(text);
  }
}

// Called on the window thread after each click; ClickDone lets other code follow the steps.
void TForm1::ShowProgress(const JobProgress& progress) {
  jobDone_ = progress.done;
  if (jobTotal_ > 1) BusyIndicator->setValue(progress.done);
  ShowElapsed();
  emit ClickDone(progress.done, progress.total);
}

void TForm1::ShowElapsed() {
  if (!busy_) return;
  QString text = jobName_ + QStringLiteral(" ruleaza");
  // The step shown is the one running, jobDone_ + 1.
  if (jobTotal_ > 1) text += QStringLiteral(", pasul %1 din %2").arg(jobDone_ + 1).arg(jobTotal_);
  text += QStringLiteral(": ") + Duration(elapsed_.elapsed());
  if (stop_.Requested()) text += QStringLiteral(" (se opreste)");
  StatusText->setText(text);
}

// Synchronous on the window thread: the controls go into view_, then the handler runs, then view_
// goes back into the controls.
void TForm1::Run(const std::function<void()>& handler) {
  if (showing_ || busy_) return;  // a box being set from the view is no user's change
  ControlsToView();
  handler();
  ShowView();
}

void TForm1::ControlsToView() {
  view_.edit1 = ToText(Edit1->text());
  view_.checkBox1 = CheckBox1->isChecked();
  view_.checkBox2 = CheckBox2->isChecked();
  view_.checkBox3 = CheckBox3->isChecked();
  LocalFrame origin{false, view_.localX, view_.localY, view_.localZ};
  // Values that do not read keep those the view has.
  if (ParseLocalOrigin(ToText(LocalOrigin->text()), origin)) {
    view_.localX = origin.x;
    view_.localY = origin.y;
    view_.localZ = origin.z;
  }
}

void TForm1::ShowView() {
  // showing_ covers every setter below, so the toggled handlers they fire return early through Run
  // and OptionChanged.
  showing_ = true;
  // Set only when different, so an unchanged text keeps its cursor and selection.
  if (Edit1->text() != FromText(view_.edit1)) Edit1->setText(FromText(view_.edit1));
  Edit2->setText(FromText(view_.edit2));
  Edit3->setText(FromText(view_.edit3));
  CheckBox1->setChecked(view_.checkBox1);
  CheckBox2->setChecked(view_.checkBox2);
  CheckBox3->setChecked(view_.checkBox3);
  // Text that reads as the values stays as typed.
  const LocalFrame origin{false, view_.localX, view_.localY, view_.localZ};
  LocalFrame shown = origin;
  // "1000,1000,100" stays as typed when it parses to the view's values; otherwise the box gets the
  // view's canonical text.
  if (!ParseLocalOrigin(ToText(LocalOrigin->text()), shown) || shown != origin) {
    LocalOrigin->setText(FromText(LocalOriginText(origin)));
  }
  LocalOrigin->setEnabled(view_.checkBox3 && !busy_);
  Button6->setEnabled(view_.button6Enabled && !busy_);
  // Filled in one go, and only when the report changed (it may be large):
  // an unchanged report keeps where the user scrolled to; a changed one
  // shows what the computation appended.
  if (view_.memo != Memo1->Text()) {
    Memo1->SetText(view_.memo);
    Memo1->ShowFromLine(view_.memoFirstNewLine);
  }
  ShowTitle();
  showing_ = false;
}

void TForm1::ShowTitle() {
  // With no file name the title is the bare program name; otherwise the file name and a caption of
  // the current options follow it.
  const QString file = QFileInfo(FromText(view_.edit1)).fileName();
  if (file.isEmpty()) {
    setWindowTitle(QStringLiteral("VELMORA"));
    return;
  }
  const NetworkOptions options{
      view_.checkBox1, view_.checkBox2, {view_.checkBox3, view_.localX, view_.localY, view_.localZ}};
  setWindowTitle(QStringLiteral("VELMORA \u2014 ") + file + QStringLiteral(" [") +
                 QString::fromStdString(OptionsCaption(options)) + QStringLiteral("]"));
}

}  // namespace geo
