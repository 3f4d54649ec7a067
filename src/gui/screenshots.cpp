// velmora-screenshots FIELDBOOK DIR: runs the example workflow in the real
// main window (distances reduced; "Coordonate provizorii" and "Compensare
// 2D", when the main window is taken, then another "Compensare 2D",
// "Compensare 1D", "Calcul radiate" and "Desen", when the drawing is taken
// with a point clicked) and saves the pictures main-window.png and
// drawing.png into DIR; then the exported plan's two pages as velmora-cli
// writes them after the same workflow, at 80 dpi: plan.png and
// statistics.png. Message boxes are answered OK. The user's settings are
// neither read nor changed.
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "adjust1d/height_model.h"
#include "adjust2d/plane_model.h"
#include "app/handlers.h"
#include "export/export_data.h"
#include "export/plan.h"
#include "export/statistics_page.h"
#include "gui/form1.h"
#include "gui/network_view.h"
#include "gui/plan_render.h"
#include "gui/translations.h"
#include "provisional/provisional.h"
#include "provisional/radiate.h"
#include "textfile/std_console.h"

namespace {

// The plan's pages of the example after the workflow of the window.
bool SavePlanPages(const std::string& fieldBook, const QString& dir) {
  geo::ModuleState state;
  state.baseName = geo::BaseNameOf(fieldBook);
  state.correctDistances = 1;
  state.writeDumps = false;
  geo::StandardConsole console;
  geo::ComputeProvisionalCoordinates(state, console);
  for (int k = 0; k < 2; ++k) geo::Adjust2DIteration(state, console);
  geo::Adjust1DIteration(state, console);
  geo::ComputeRadiatedPoints(state);
  const geo::ExportData data = geo::CollectExportData(state);
  geo::PlanOptions options;
  options.date = geo::TodayText();
  constexpr double kDotsPerMm = 80 / 25.4;
  return geo::PlanImage(geo::BuildPlan(data, options), kDotsPerMm).save(dir + QStringLiteral("/plan.png")) &&
         geo::PlanImage(geo::BuildStatisticsPage(data, options), kDotsPerMm)
             .save(dir + QStringLiteral("/statistics.png"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  geo::LoadQtTranslations();
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: velmora-screenshots FIELDBOOK DIR\n");
    return 2;
  }
  const QString dir = args.at(2);
  QTemporaryDir settings;
  geo::FormOutside outside;
  outside.settingsFile = settings.filePath(QStringLiteral("velmora.ini")).toStdString();
  geo::TForm1 form(outside);
  form.ChooseFile(args.at(1).toLocal8Bit().toStdString());
  form.Place();
  form.show();

  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      std::printf("box: %s\n", box->text().toLocal8Bit().constData());
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start(200);

  QTimer::singleShot(300, [&] {
    if (!form.CheckBox2->isChecked()) form.CheckBox2->click();
    form.Button3->click();
    form.Button4->click();
    QApplication::processEvents();  // the memo's scroll bars follow the new text
    const bool mainSaved = form.grab().save(dir + QStringLiteral("/main-window.png"));
    for (QPushButton* b : {form.Button4, form.Button7, form.Button5, form.Button6}) b->click();
    bool drawingSaved = false;
    if (geo::NetworkView* drawing = form.Drawing()) {
      drawing->resize(900, 640);
      drawing->Fit();
      for (int32_t i = 0; i < static_cast<int32_t>(drawing->Data().points.size()); ++i) {
        if (drawing->Data().points[static_cast<size_t>(i)].name == "BIS") drawing->SelectPoint(i);
      }
      QApplication::processEvents();
      drawingSaved = drawing->grab().save(dir + QStringLiteral("/drawing.png"));
    }
    const bool pagesSaved = SavePlanPages(args.at(1).toLocal8Bit().toStdString(), dir);
    QApplication::exit(mainSaved && drawingSaved && pagesSaved ? 0 : 1);
  });
  return QApplication::exec();
}
