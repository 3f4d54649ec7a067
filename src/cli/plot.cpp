#include "cli/plot.h"

#ifdef VELMORA_HAVE_QTDRAW

#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "gui/image_drawing_window.h"

namespace geo {

namespace {

// Saves the picture when the drawing is complete, that is when it waits for
// its key: the window is closed right after that.
class PngWindow : public ImageDrawingWindow {
 public:
  PngWindow(std::string pngName, PngPlotter::Outcome& outcome) : pngName_(std::move(pngName)), outcome_(outcome) {}
  void WaitForKey() override {
    ImageDrawingWindow::WaitForKey();
    outcome_ = SavePng(pngName_) ? PngPlotter::Outcome::kSaved : PngPlotter::Outcome::kSaveFailed;
  }

 private:
  std::string pngName_;
  PngPlotter::Outcome& outcome_;
};

// Standard error is kept for the failures of the run: Qt's notes about its
// environment (no XDG_RUNTIME_DIR, ...) are dropped, its errors pass.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

class QtPlotter : public PngPlotter {
 public:
  QtPlotter(int& argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QtMessages);
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  ~QtPlotter() override {
    window_.reset();  // before the application object
    app_.reset();
  }
  DrawingWindow& Window(const std::string& pngName) override {
    outcome_ = Outcome::kNothingDrawn;
    window_ = std::make_unique<PngWindow>(pngName, outcome_);
    return *window_;
  }
  Outcome Result() const override { return outcome_; }

 private:
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<PngWindow> window_;
  Outcome outcome_ = Outcome::kNothingDrawn;
};

}  // namespace

bool PlotAvailable() { return true; }

std::unique_ptr<PngPlotter> StartPlotter(int& argc, char** argv) { return std::make_unique<QtPlotter>(argc, argv); }

}  // namespace geo

#else  // built without Qt: no drawing

namespace geo {

bool PlotAvailable() { return false; }

std::unique_ptr<PngPlotter> StartPlotter(int&, char**) { return nullptr; }

}  // namespace geo

#endif
