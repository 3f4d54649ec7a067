#pragma once
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/click_job.h"
#include "app/handlers.h"
#include "network/model.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSettings;
class QStatusBar;

namespace geo {

class MemoView;
class NetworkView;
class QtMessageBoxes;
class StandardConsole;

// The outside world of the main window; what is left empty is the real
// thing (standard streams, Qt boxes, OpenDialog1, the user's settings).
// Tests put fakes in.
struct FormOutside {
  Console* console = nullptr;
  MessageBoxes* messages = nullptr;
  // Shows a file-open dialog; nullopt when it was cancelled.
  std::function<std::optional<std::string>()> openDialog;
  // The file the settings are kept in; empty: the user's own settings.
  std::string settingsFile;
};

// The main window. It holds the module state and the controls; every click
// runs the core's handler and then shows what the handler left in FormView.
// The computations run on a thread of their own while the window goes on
// repainting; the controls that could change what they work on wait
// disabled, and the status bar says what runs and for how long.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1() : TForm1(FormOutside()) {}
  explicit TForm1(FormOutside outside, QWidget* parent = nullptr);
  ~TForm1() override;

  // The file as if it had been picked in OpenDialog1.
  void ChooseFile(const std::string& fileName);
  // Opens where it was last closed, with its size; the first time wide
  // enough for the report's lines, on the screen.
  void Place();

  // The state: not to be touched while a computation runs.
  ModuleState& State() { return state_; }
  const FormView& View() const { return view_; }
  // The files chosen last, the latest first.
  QStringList RecentFiles() const;
  // "Exporta plan..." and "Exporta coordonate...": ask for the file over
  // parent (the main window, or the drawing window), then export.
  void ExportPlan(QWidget* parent);
  void ExportCoordinates(QWidget* parent);
  // "Importa din instrument...": a GSI download to a field book, which then
  // becomes the current file.
  void ImportFromInstrument();

  // Runs the job's clicks off the window's thread and returns when they are
  // done; meanwhile the window serves its events, shows the report and the
  // counters after every click, and "Opreste" stops a job of several clicks
  // before its next click. Refused (nothing runs) while another job runs.
  JobResult RunJob(const ClickJob& job);
  // A menu entry of "Calcul" that runs the job make() builds.
  QAction* AddCalculAction(const QString& text, std::function<ClickJob()> make);
  bool Busy() const { return busy_; }
  // "Opreste": the running job stops before its next click.
  void StopJob();
  // The drawing window, once "Desen" opened it.
  NetworkView* Drawing() const { return drawing_; }
  // The program-wide options a field book without <base>.VEL starts with.
  NetworkOptions DefaultOptions() const;

  QMenuBar* MenuBar;
  QMenu* FileMenu;
  QMenu* CalculMenu;
  QWidget* Client;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  // "Sistem local" and the first station's "x, y, z" beside it.
  QCheckBox* CheckBox3;
  QLineEdit* LocalOrigin;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLabel* Label1;
  QLabel* Label2;
  MemoView* Memo1;
  QFileDialog* OpenDialog1;
  QStatusBar* StatusBar;
  QLabel* StatusText;
  QProgressBar* BusyIndicator;
  QPushButton* StopButton;
  QAction* StopAction;

 signals:
  // After every click of a job, on the window's thread; the job waits.
  void ClickDone(int done, int total);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildCalculMenu();
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Button6Click();
  // A click of one button as a job of one click.
  void RunButton(const char* name, const Click& click);
  // Runs a handler at once on the window's thread: the controls' state into
  // the view, the handler, the view back into the controls.
  void Run(const std::function<void()>& handler);
  void ShowView();
  void ShowTitle();
  void SetBusy(const ClickJob* job);
  void ShowProgress(const JobProgress& progress);
  void ShowElapsed();
  std::optional<std::string> RunOpenDialog();
  // The folder the dialog opens in: the current file's, else the last used.
  QString DialogFolder() const;
  void Remember(const std::string& fileName);
  bool TakeBaseName();
  void TakeOptionsOfFile();
  void OptionChanged();
  // The local frame's values typed: taken when they read as x, y[, z],
  // else the box shows the values kept and the status bar says why.
  void LocalOriginEdited();
  // The controls the handlers read into the view.
  void ControlsToView();
  void RememberGeometry();
  void FillFileMenu();
  Platform WindowPlatform();

  ModuleState state_;
  FormView view_;
  std::string dialogFileName_;  // what OpenDialog1 holds

  std::unique_ptr<StandardConsole> stdConsole_;
  std::unique_ptr<QtMessageBoxes> qtMessages_;
  NoDrawingWindow noDrawing_;
  FormOutside outside_;
  std::unique_ptr<QSettings> settings_;
  NetworkView* drawing_ = nullptr;
  bool showing_ = false;

  bool busy_ = false;
  bool closeAfterJob_ = false;
  bool endAfterJob_ = false;
  StopRequest stop_;
  QString jobName_;
  int jobTotal_ = 0;
  int jobDone_ = 0;
  QElapsedTimer elapsed_;
  QTimer tick_;
};

}  // namespace geo
