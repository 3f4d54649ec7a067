#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "drawing/drawing_window.h"
#include "gui/image_drawing_window.h"

class QEventLoop;

namespace geo {

// The window that shows the drawing: exactly 640 x 480 drawing pixels,
// painted from the off-screen picture, so it keeps its picture when covered.
// Any key or its close button ends the wait, and so does minimising or
// hiding it: the main window, which waits for it, is given back. A
// right-click offers to save the picture as PNG, and to export the plan.
class DrawingView : public QWidget {
  Q_OBJECT

 public:
  // pictureName: the file name that saving proposes.
  DrawingView(const ImageDrawingWindow& picture, QString pictureName, QWidget* owner);

  // Called when a key is pressed or the window is closed, minimised or
  // hidden by the user.
  std::function<void()> onKeyOrClose;
  // Saves the picture as PNG into the file; false when it cannot be written.
  bool SavePicture(const QString& fileName);
  // Asks for the file (proposing the picture's name), saves and says where.
  void SavePictureAs();
  // "Exporta plan..." of the right-click menu; the menu leaves it out when empty.
  std::function<void(QWidget* parent)> onExportPlan;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void KeyOrClose();

  const ImageDrawingWindow& picture_;
  QString pictureName_;
};

// The drawing window of "Desen" on the screen, modal over the main window.
// The drawing operations paint the off-screen picture, which the view shows.
class ScreenDrawingWindow : public DrawingWindow {
 public:
  // owner: the main window (the drawing window stays in front of it).
  explicit ScreenDrawingWindow(QWidget* owner = nullptr);
  ~ScreenDrawingWindow() override;

  void OpenDrawingWindow(int colours, int width, int height, const std::string& title) override;
  int LastRow() override;
  void UseColour(Colour c) override;
  void UsePen(int width) override;
  void PlotLine(int x1, int y1, int x2, int y2) override;
  void PlotRectangle(int x1, int y1, int x2, int y2) override;
  void PlotPixel(int x, int y, Colour c) override;
  void PlotCircle(int x, int y, int radius) override;
  void UseFill(Colour c) override;
  void PlotDisc(int x, int y, int rx, int ry) override;
  void UseFont(int size) override;
  void UseTextAnchor(TextAnchor anchor) override;
  void PlotText(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text, int fontSize) override;
  // Serves the events (the drawing window's, and the repaints of the main
  // window) until a key is pressed in the drawing window or it is closed.
  void WaitForKey() override;
  // Closing a window that is not open does nothing.
  void CloseDrawingWindow() override;

  // The file that saving the next picture proposes.
  void SetPictureName(const QString& name) { pictureName_ = name; }
  // What "Exporta plan..." in the drawing windows' menu does.
  void SetPlanExport(std::function<void(QWidget* parent)> exportPlan) { exportPlan_ = std::move(exportPlan); }

  bool IsOpen() const { return view_ != nullptr; }
  // The window on the screen while open, else nullptr.
  DrawingView* View() const { return view_.get(); }
  const ImageDrawingWindow& Picture() const { return picture_; }

 private:
  void Changed();

  QWidget* owner_;
  ImageDrawingWindow picture_;
  QString pictureName_;
  std::function<void(QWidget* parent)> exportPlan_;
  std::unique_ptr<DrawingView> view_;
  QEventLoop* waiting_ = nullptr;
  bool keyOrClose_ = false;
};

}  // namespace geo
