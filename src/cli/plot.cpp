#include "cli/plot.h"

#ifdef VELMORA_HAVE_QTDRAW

#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "gui/image_drawing_window.h"
#ifdef VELMORA_HAVE_QTPLAN
#include "gui/plan_render.h"
#endif

namespace geo {

namespace {

// Saves the picture when the drawing is complete, that is when it waits for
// its key: the window is closed right after that.
class PngWindow : public ImageDrawingWindow {
 public:
  PngWindow(std::string pngName, Graphics::Outcome& outcome) : pngName_(std::move(pngName)), outcome_(outcome) {}
  void WaitForKey() override {
    ImageDrawingWindow::WaitForKey();
    outcome_ = SavePng(pngName_) ? Graphics::Outcome::kSaved : Graphics::Outcome::kSaveFailed;
  }

 private:
  std::string pngName_;
  Graphics::Outcome& outcome_;
};

// Standard error is kept for the failures of the run: Qt's notes about its
// environment (no XDG_RUNTIME_DIR, ...) are dropped, its errors pass.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

class QtGraphics : public Graphics {
 public:
  QtGraphics(int& argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QtMessages);
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  ~QtGraphics() override {
    window_.reset();  // before the application object
    app_.reset();
  }
  DrawingWindow& Window(const std::string& pngName) override {
    outcome_ = Outcome::kNothingDrawn;
    window_ = std::make_unique<PngWindow>(pngName, outcome_);
    return *window_;
  }
  Outcome Result() const override { return outcome_; }
  PlanRenderer* Plans() override {
#ifdef VELMORA_HAVE_QTPLAN
    return &plans_;
#else
    return nullptr;
#endif
  }

 private:
#ifdef VELMORA_HAVE_QTPLAN
  QtPlanRenderer plans_;
#endif
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<PngWindow> window_;
  Outcome outcome_ = Outcome::kNothingDrawn;
};

}  // namespace

bool PlotAvailable() { return true; }

bool PlanDocumentsAvailable() {
#ifdef VELMORA_HAVE_QTPLAN
  return true;
#else
  return false;
#endif
}

std::unique_ptr<Graphics> StartGraphics(int& argc, char** argv) { return std::make_unique<QtGraphics>(argc, argv); }

}  // namespace geo

#else  // built without Qt: no drawing

namespace geo {

bool PlotAvailable() { return false; }

bool PlanDocumentsAvailable() { return false; }

std::unique_ptr<Graphics> StartGraphics(int&, char**) { return nullptr; }

}  // namespace geo

#endif
