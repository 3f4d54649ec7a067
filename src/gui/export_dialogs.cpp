/*
 * Builds the two export save dialogs on Qt's non-native file dialog, each from a fixed table of
 * file types in which filter text, suffix and paper size travel together. AskFile drives both. It
 * turns a table into name filters and proposes the base name with the first type's suffix. It
 * keeps a typed name's suffix in step with the chosen filter and reports which table row was
 * selected. AskPlanFile adds a scale combo box and a sheets check box to the dialog's grid through
 * extend, and reads them through read only after acceptance; AskCoordinatesFile uses its table
 * alone.
 */
#include "gui/export_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>
#include <functional>
#include <vector>

#include "gui/translations.h"

namespace geo {

namespace {

// One row of a type table. filter is both the text shown and the key matched against the dialog's
// selected filter, so the filters within a table must differ; paper is read only by AskPlanFile.
struct FileType {
  QString filter;
  QString suffix;
  PaperSize paper;
};

// Local 8-bit decoding, the counterpart of the toLocal8Bit at the end of AskFile, so a name goes
// back out in the encoding it came in.
QString FromText(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// Case-insensitive, so "plan.PDF" counts as known and gets no second suffix; an empty suffix
// matches no row of the tables here.
bool KnownSuffix(const std::vector<FileType>& types, const QString& suffix) {
  for (const FileType& t : types) {
    if (suffix.compare(t.suffix, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Runs the save dialog over the types; the file chosen, with the type's
// suffix when the name has none of the types' suffixes, and the type. extend
// may add controls to the dialog before it runs, read reads them once it is
// accepted.
std::optional<std::string> AskFile(QWidget* parent, const QString& title, const std::string& baseName,
                                   const std::vector<FileType>& types, const FileType*& chosen,
                                   const std::function<void(QFileDialog&)>& extend = nullptr,
                                   const std::function<void()>& read = nullptr) {
  QStringList filters;
  for (const FileType& t : types) filters << t.filter;
  const QString proposed = FromText(baseName) + QStringLiteral(".") + types.front().suffix;
  QFileDialog dialog(parent, title, QFileInfo(proposed).absolutePath());
  dialog.setObjectName(QStringLiteral("ExportDialog"));
  // Qt's own dialog, whose grid takes the plan's controls.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  RomanianLabels(&dialog);
  dialog.setNameFilters(filters);
  // The dialog appends this to a name typed without a suffix; the filterSelected handler below
  // replaces it whenever the filter changes.
  dialog.setDefaultSuffix(types.front().suffix);
  // Another type: the name follows with its suffix.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    for (const FileType& t : types) {
      if (t.filter != filter) continue;
      dialog.setDefaultSuffix(t.suffix);
      const QFileInfo name(dialog.selectedFiles().value(0));
      // The name is rewritten only when it already ends in one of the table's suffixes, so a
      // folder or the user's own extension is left alone; "retea.pdf" becomes "retea.svg" when an
      // SVG filter is picked.
      if (!name.fileName().isEmpty() && !name.isDir() && KnownSuffix(types, name.suffix())) {
        dialog.selectFile(name.completeBaseName() + QStringLiteral(".") + t.suffix);
      }
    }
  });
  if (!baseName.empty()) dialog.selectFile(proposed);
  if (extend) extend(dialog);
  // A cancel, or an accept with nothing selected, returns before read runs, so the extra controls
  // are never read and chosen keeps the caller's value.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  if (read) read();
  // Falls back to the first row when no filter text matches; in the loop the last match wins.
  chosen = &types.front();
  for (const FileType& t : types) {
    if (t.filter == dialog.selectedNameFilter()) chosen = &t;
  }
  QString name = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
  // A name the dialog left with an unknown suffix gets the chosen one on top: "retea.v2" under a
  // PDF filter becomes "retea.v2.pdf".
  if (!KnownSuffix(types, QFileInfo(name).suffix())) name += QStringLiteral(".") + chosen->suffix;
  return name.toLocal8Bit().toStdString();
}

}  // namespace

std::optional<PlanTarget> AskPlanFile(QWidget* parent, const std::string& baseName) {
  // Static, so the chosen pointer set by AskFile stays valid. Two rows share pdf and two share
  // svg; they differ only in filter text and paper, which is why AskFile matches by filter, not by
  // suffix.
  static const std::vector<FileType> types{
      {QStringLiteral("Plan PDF, pagina A3 (*.pdf)"), QStringLiteral("pdf"), PaperSize::kA3},
      {QStringLiteral("Plan PDF, pagina A4 (*.pdf)"), QStringLiteral("pdf"), PaperSize::kA4},
      {QStringLiteral("Plan SVG, pagina A3 (*.svg)"), QStringLiteral("svg"), PaperSize::kA3},
      {QStringLiteral("Plan SVG, pagina A4 (*.svg)"), QStringLiteral("svg"), PaperSize::kA4},
      {QStringLiteral("Desen DXF (*.dxf)"), QStringLiteral("dxf"), PaperSize::kA3}};
  // Index-aligned with the combo box items added below; 0 is the entry for the most detailed scale
  // that fits.
  static const int64_t scales[] = {0, 500, 1000, 2000, 2500, 5000, 10000, 25000, 50000};
  QComboBox* scale = nullptr;
  QCheckBox* sheets = nullptr;
  // The scale and the sheets below the file type, in the dialog's own grid.
  const auto extend = [&](QFileDialog& dialog) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // If the dialog's layout is not a grid, no extra controls are made, scale and sheets stay
    // null, and read leaves both options at their defaults.
    if (grid == nullptr) return;
    scale = new QComboBox(&dialog);
    scale->setObjectName(QStringLiteral("PlanScale"));
    for (int64_t s : scales) {
      scale->addItem(s == 0 ? QStringLiteral("cea mai detaliata la care incape") : QStringLiteral("1:%1").arg(s));
    }
    sheets = new QCheckBox(QStringLiteral("Imparte reteaua pe foi numerotate (la 1:1000 fara alta scara)"), &dialog);
    sheets->setObjectName(QStringLiteral("PlanSheets"));
    // Appended after the grid's last existing row; the check box goes one row lower, in the combo
    // box's column.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Scara:"), &dialog), row, 0);
    grid->addWidget(scale, row, 1);
    grid->addWidget(sheets, row + 1, 1);
  };
  PlanTarget target;
  const auto read = [&] {
    // currentIndex is -1 for a combo box with no current item; std::max turns that into index 0.
    if (scale != nullptr) target.options.scale = scales[std::max(0, scale->currentIndex())];
    if (sheets != nullptr) target.options.sheets = sheets->isChecked();
  };
  const FileType* chosen = nullptr;
  std::optional<std::string> name =
      AskFile(parent, QStringLiteral("Exporta plan"), baseName, types, chosen, extend, read);
  if (!name) return std::nullopt;
  target.fileName = std::move(*name);
  // AskFile sets chosen on every path that returns a name, so it is non-null here.
  target.options.page.paper = chosen->paper;
  return target;
}

std::optional<std::string> AskCoordinatesFile(QWidget* parent, const std::string& baseName) {
  static const std::vector<FileType> types{
      {QStringLiteral("Coordonate CSV (*.csv)"), QStringLiteral("csv"), PaperSize::kA3},
      {QStringLiteral("GeoJSON, WGS 84 (*.geojson)"), QStringLiteral("geojson"), PaperSize::kA3},
      {QStringLiteral("LandXML 1.2 (*.xml)"), QStringLiteral("xml"), PaperSize::kA3}};
  // The paper column does not matter for coordinates; chosen is filled in but not read.
  const FileType* chosen = nullptr;
  return AskFile(parent, QStringLiteral("Exporta coordonate"), baseName, types, chosen);
}

}  // namespace geo
