#include <QApplication>
#include <QFileInfo>

#include "gui/form1.h"
#include "gui/translations.h"
#include "textfile/run_lock.h"

// velmora [FILE]: the main window; FILE is taken as if chosen in the dialog.
int main(int argc, char** argv) {
  geo::StartProgram(geo::ProgramKind::kWindow);
  QApplication app(argc, argv);
  geo::LoadQtTranslations();
  geo::TForm1 Form1;
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) Form1.ChooseFile(args.at(1).toLocal8Bit().toStdString());
  Form1.Place();
  Form1.show();
  return QApplication::exec();
}
