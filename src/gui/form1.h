#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/handlers.h"
#include "network/model.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace geo {

class MemoView;
class QtMessageBoxes;
class ScreenDrawingWindow;
class StandardConsole;

// The outside world of the main window; what is left empty is the real
// thing (standard streams, Qt boxes, the drawing window, OpenDialog1). Tests
// put fakes in.
struct FormOutside {
  Console* console = nullptr;
  MessageBoxes* messages = nullptr;
  DrawingWindow* drawing = nullptr;
  // Shows a file-open dialog; nullopt when it was cancelled.
  std::function<std::optional<std::string>()> openDialog;
};

// The main window. It holds the module state and the controls; every click
// runs the core's handler and then shows what the handler left in FormView.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1() : TForm1(FormOutside()) {}
  explicit TForm1(FormOutside outside, QWidget* parent = nullptr);
  ~TForm1() override;

  // The file as if it had been picked in OpenDialog1.
  void ChooseFile(const std::string& fileName);
  // Opens at 307, 151, or centred when the screen is too small for that.
  void Place();

  ModuleState& State() { return state_; }
  const FormView& View() const { return view_; }
  ScreenDrawingWindow* ScreenDrawing() const { return screenDrawing_.get(); }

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

 private:
  void FormCreate();
  void Button1Click();
  void Button2Click();
  // Runs a handler: the controls' state into the view, the handler, the
  // view back into the controls. busy: a computation (wait cursor).
  void Run(const std::function<void()>& handler, bool busy);
  void ShowView();
  std::optional<std::string> RunOpenDialog();

  ModuleState state_;
  FormView view_;
  std::string dialogFileName_;  // what OpenDialog1 holds

  std::unique_ptr<StandardConsole> stdConsole_;
  std::unique_ptr<QtMessageBoxes> qtMessages_;
  std::unique_ptr<ScreenDrawingWindow> screenDrawing_;
  FormOutside outside_;
  std::unique_ptr<Platform> platform_;
  bool showing_ = false;
};

}  // namespace geo
