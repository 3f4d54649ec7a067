/*
 * The on-screen side of the drawing window. ScreenDrawingWindow forwards every drawing call to an
 * off-screen ImageDrawingWindow, and each Plot call also asks the DrawingView to repaint, while
 * DrawingView shows that picture in an application-modal top-level window. OpenDrawingWindow
 * replaces any open view, and the view's onKeyOrClose callback sets keyOrClose_ and quits the
 * local event loop that WaitForKey runs, so a key, close, minimise or user hide ends the wait.
 * keyOrClose_ and waiting_ are the state shared between that callback and WaitForKey.
 * CloseDrawingWindow detaches the callback before destroying the view.
 */
#include "gui/drawing_dialog.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <utility>

#include "gui/message_boxes.h"

namespace geo {

DrawingView::DrawingView(const ImageDrawingWindow& picture, QString pictureName, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      picture_(picture),
      pictureName_(std::move(pictureName)) {
  setObjectName(QStringLiteral("DrawingWindow"));
  // Application-modal, so the main window takes no input while the drawing is shown.
  setWindowModality(Qt::ApplicationModal);
  // paintEvent covers the whole widget with the picture, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Strong focus lets key presses reach keyPressEvent and end the wait.
  setFocusPolicy(Qt::StrongFocus);
}

bool DrawingView::SavePicture(const QString& fileName) { return picture_.Image().save(fileName, "PNG"); }

void DrawingView::SavePictureAs() {
  QFileDialog dialog(this, QStringLiteral("Salveaza imaginea"), QFileInfo(pictureName_).absolutePath(),
                     QStringLiteral("Imagine PNG (*.png)"));
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  if (!pictureName_.isEmpty()) dialog.selectFile(pictureName_);
  // A cancelled dialog or an empty selection saves nothing and shows no message.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString name = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
  const bool saved = SavePicture(name);
  QMessageBox box(
      saved ? QMessageBox::Information : QMessageBox::Critical, QtMessageBoxes::Title(),
      (saved ? QStringLiteral("Imaginea a fost salvata in\n") : QStringLiteral("Imaginea nu a putut fi salvata in\n")) +
          name,
      QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("SavedBox"));
  box.exec();
}

void DrawingView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The widget is sized to the picture, so drawing it at the origin fills the window.
  p.drawImage(0, 0, picture_.Image());
}

void DrawingView::KeyOrClose() {
  if (onKeyOrClose) onKeyOrClose();
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
  // The key is taken here and not passed on to the owner.
  event->accept();
  KeyOrClose();
}

void DrawingView::closeEvent(QCloseEvent* event) {
  // The close is accepted; the view is hidden and later released by CloseDrawingWindow.
  event->accept();
  KeyOrClose();
}

void DrawingView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimising also ends the wait, otherwise the hidden modal window would leave the main window
  // blocked.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) KeyOrClose();
}

void DrawingView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) KeyOrClose();  // hidden by the desktop, not by closing
}

void DrawingView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // The menu lives only for this call; its actions run the lambdas while exec blocks.
  connect(menu.addAction(QStringLiteral("Salveaza imaginea...")), &QAction::triggered, this,
          [this] { SavePictureAs(); });
  if (onExportPlan) {
    connect(menu.addAction(QStringLiteral("Exporta plan...")), &QAction::triggered, this,
            [this] { onExportPlan(this); });
  }
  menu.exec(event->globalPos());
}

ScreenDrawingWindow::ScreenDrawingWindow(QWidget* owner) : owner_(owner) {}

ScreenDrawingWindow::~ScreenDrawingWindow() { CloseDrawingWindow(); }

void ScreenDrawingWindow::OpenDrawingWindow(int colours, int width, int height, const std::string& title) {
  // Any previous view is closed first, so at most one view exists at a time.
  CloseDrawingWindow();
  picture_.OpenDrawingWindow(colours, width, height, title);
  // The flag is cleared so that a key pressed in an earlier window cannot end the next wait.
  keyOrClose_ = false;
  view_ = std::make_unique<DrawingView>(picture_, pictureName_, owner_);
  view_->onExportPlan = exportPlan_;
  // Sets the flag for a WaitForKey still to come, and quits the loop if one is running now.
  view_->onKeyOrClose = [this] {
    keyOrClose_ = true;
    if (waiting_ != nullptr) waiting_->quit();
  };
  view_->setWindowTitle(QString::fromLocal8Bit(title.data(), static_cast<qsizetype>(title.size())));
  view_->setFixedSize(width, height);
  // The owner's screen is used when it has one, otherwise the primary screen; with neither, the
  // window keeps its default place.
  QScreen* screen =
      owner_ != nullptr && owner_->screen() != nullptr ? owner_->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    // Centres the window in the screen's available area.
    view_->move(area.center() - QPoint(width / 2, height / 2));
  }
  view_->show();
  view_->raise();
  view_->activateWindow();
  view_->setFocus();
}

// Queries and pen, fill, font and anchor settings forward without a repaint; only the Plot calls
// below mark the view changed.
int ScreenDrawingWindow::LastRow() { return picture_.LastRow(); }
void ScreenDrawingWindow::UseColour(Colour c) { picture_.UseColour(c); }
void ScreenDrawingWindow::UsePen(int width) { picture_.UsePen(width); }
void ScreenDrawingWindow::UseFill(Colour c) { picture_.UseFill(c); }
void ScreenDrawingWindow::UseFont(int size) { picture_.UseFont(size); }
void ScreenDrawingWindow::UseTextAnchor(TextAnchor anchor) { picture_.UseTextAnchor(anchor); }

void ScreenDrawingWindow::PlotLine(int x1, int y1, int x2, int y2) {
  picture_.PlotLine(x1, y1, x2, y2);
  Changed();
}
void ScreenDrawingWindow::PlotRectangle(int x1, int y1, int x2, int y2) {
  picture_.PlotRectangle(x1, y1, x2, y2);
  Changed();
}
void ScreenDrawingWindow::PlotPixel(int x, int y, Colour c) {
  picture_.PlotPixel(x, y, c);
  Changed();
}
void ScreenDrawingWindow::PlotCircle(int x, int y, int radius) {
  picture_.PlotCircle(x, y, radius);
  Changed();
}
void ScreenDrawingWindow::PlotDisc(int x, int y, int rx, int ry) {
  picture_.PlotDisc(x, y, rx, ry);
  Changed();
}
void ScreenDrawingWindow::PlotText(int x, int y, const std::string& text) {
  picture_.PlotText(x, y, text);
  Changed();
}

int ScreenDrawingWindow::TextWidth(const std::string& text, int fontSize) { return picture_.TextWidth(text, fontSize); }

void ScreenDrawingWindow::Changed() {
  if (view_ != nullptr) view_->update();  // repainted when events are next served
}

// Returns at once when no view is open, or when a key or close came before the call; the flag is
// cleared either way so the next wait waits afresh.
void ScreenDrawingWindow::WaitForKey() {
  if (view_ == nullptr) return;
  if (!keyOrClose_) {
    QEventLoop loop;
    // waiting_ points at the loop only while exec runs, which is how the callback knows whether
    // there is a loop to quit.
    waiting_ = &loop;
    loop.exec();
    waiting_ = nullptr;
  }
  keyOrClose_ = false;
}

void ScreenDrawingWindow::CloseDrawingWindow() {
  picture_.CloseDrawingWindow();
  if (view_ == nullptr) return;
  // The callback is detached before the view is hidden and destroyed, so nothing raised on the way
  // can set keyOrClose_ again.
  view_->onKeyOrClose = nullptr;
  view_->hide();
  view_.reset();
}

}  // namespace geo
