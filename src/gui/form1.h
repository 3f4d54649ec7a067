#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/handlers.h"
#include "network/model.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSettings;

namespace geo {

class MemoView;
class QtMessageBoxes;
class ScreenDrawingWindow;
class StandardConsole;

// The outside world of the main window; what is left empty is the real
// thing (standard streams, Qt boxes, the drawing window, OpenDialog1, the
// user's settings). Tests put fakes in.
struct FormOutside {
  Console* console = nullptr;
  MessageBoxes* messages = nullptr;
  DrawingWindow* drawing = nullptr;
  // Shows a file-open dialog; nullopt when it was cancelled.
  std::function<std::optional<std::string>()> openDialog;
  // The file the settings are kept in; empty: the user's own settings.
  std::string settingsFile;
};

// The main window. It holds the module state and the controls; every click
// runs the core's handler and then shows what the handler left in FormView.
// The controls stand in Client, below the menu bar; the report grows with
// the window, "Iesire" stays under it.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1() : TForm1(FormOutside()) {}
  explicit TForm1(FormOutside outside, QWidget* parent = nullptr);
  ~TForm1() override;

  // The file as if it had been picked in OpenDialog1.
  void ChooseFile(const std::string& fileName);
  // Opens where it was last closed; the first time at 307, 151, or centred
  // when the screen is too small for that.
  void Place();

  ModuleState& State() { return state_; }
  const FormView& View() const { return view_; }
  ScreenDrawingWindow* ScreenDrawing() const { return screenDrawing_.get(); }
  // The files chosen last, the latest first.
  QStringList RecentFiles() const;
  // "Exporta plan..." and "Exporta coordonate...": ask for the file over
  // parent (the main window, or the drawing window), then export.
  void ExportPlan(QWidget* parent);
  void ExportCoordinates(QWidget* parent);
  // "Importa din instrument...": a GSI download to a field book, which then
  // becomes the current file.
  void ImportFromInstrument();

  QMenuBar* MenuBar;
  QMenu* FileMenu;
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
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLabel* Label1;
  QLabel* Label2;
  MemoView* Memo1;
  QFileDialog* OpenDialog1;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The menu bar on top, the controls below it; the extra room goes to the
  // report.
  void Layout();
  void FormCreate();
  void Button1Click();
  void Button2Click();
  // Runs a handler: the controls' state into the view, the handler, the
  // view back into the controls. busy: a computation (wait cursor).
  void Run(const std::function<void()>& handler, bool busy);
  void ShowView();
  std::optional<std::string> RunOpenDialog();
  // The folder the dialog opens in: the current file's, else the last used.
  QString DialogFolder() const;
  void Remember(const std::string& fileName);
  void RememberTicks();
  void RememberGeometry();
  void FillFileMenu();

  ModuleState state_;
  FormView view_;
  std::string dialogFileName_;  // what OpenDialog1 holds

  std::unique_ptr<StandardConsole> stdConsole_;
  std::unique_ptr<QtMessageBoxes> qtMessages_;
  std::unique_ptr<ScreenDrawingWindow> screenDrawing_;
  FormOutside outside_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<QSettings> settings_;
  bool showing_ = false;
};

}  // namespace geo
