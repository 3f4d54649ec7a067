/*
 * Builds the import dialog and the two-step question AskImport puts: first an existing download
 * file, then the field book name and the coordinates tick. The download's path is made absolute
 * once, and Choice resolves the typed field book name against the download's folder. accept checks
 * which files the import would replace, leaving out a name the save dialog already confirmed,
 * before it lets the dialog close.
 */
#include "gui/import_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "app/handlers.h"

namespace geo {

namespace {

// Text passes between Qt strings and the program's strings through the local 8-bit encoding in
// both directions.
QString FromText(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToText(const QString& s) { return s.toLocal8Bit().toStdString(); }

// The base name of a file name as the program takes it, as text.
QString BaseOf(const QString& fileName) { return FromText(BaseNameOf(ToText(fileName))); }

}  // namespace

ImportDialog::ImportDialog(const QString& gsiFile, QWidget* parent)
    : QDialog(parent), gsiFile_(QFileInfo(gsiFile).absoluteFilePath()) {
  setObjectName(QStringLiteral("ImportDialog"));
  setWindowTitle(QStringLiteral("Importa din instrument"));
  auto* form = new QFormLayout(this);
  auto* download = new QLabel(gsiFile_, this);
  download->setObjectName(QStringLiteral("Download"));
  form->addRow(QStringLiteral("Descarcarea:"), download);

  // The proposal is the download's base name, as BaseNameOf gives it, with .RAW added.
  FieldBook = new QLineEdit(BaseOf(gsiFile_) + QStringLiteral(".RAW"), this);
  FieldBook->setObjectName(QStringLiteral("FieldBook"));
  FieldBook->setMinimumWidth(360);
  ChooseButton = new QPushButton(QStringLiteral("&Alege..."), this);
  ChooseButton->setObjectName(QStringLiteral("ChooseFieldBook"));
  // Not auto-default, so this button does not become the one Enter presses when it has focus.
  ChooseButton->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addWidget(FieldBook);
  row->addWidget(ChooseButton);
  auto* fieldBookLabel = new QLabel(QStringLiteral("&Carnetul de teren:"), this);
  fieldBookLabel->setBuddy(FieldBook);
  form->addRow(fieldBookLabel, row);

  StationCoordinates = new QCheckBox(QStringLiteral("Scrie c&oordonatele statiilor (.REP)"), this);
  StationCoordinates->setObjectName(QStringLiteral("StationCoordinates"));
  StationCoordinates->setToolTip(
      QStringLiteral("Coordonatele statiilor din descarcare; cele puse de instrument (aceleasi la mai multe statii) "
                     "sunt refuzate."));
  form->addRow(StationCoordinates);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Importa"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Renunta"));
  form->addRow(buttons);

  connect(ChooseButton, &QPushButton::clicked, this, [this] { ChooseFieldBook(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &ImportDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
}

ImportChoice ImportDialog::Choice() const {
  // A name without a folder is beside the download.
  const QString name = QFileInfo(gsiFile_).absoluteDir().absoluteFilePath(FieldBook->text().trimmed());
  return {ToText(gsiFile_), ToText(QDir::cleanPath(name)), StationCoordinates->isChecked()};
}

void ImportDialog::ChooseFieldBook() {
  QFileDialog dialog(this, QStringLiteral("Carnetul de teren importat"), QFileInfo(FieldBook->text()).absolutePath());
  dialog.setObjectName(QStringLiteral("FieldBookDialog"));
  // In save mode the file need not exist, and the file dialog asks itself before an existing file
  // is chosen.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QStringLiteral("Carnet de teren (*.RAW *.raw)"), QStringLiteral("Toate fisierele (*)")});
  dialog.setDefaultSuffix(QStringLiteral("RAW"));
  dialog.selectFile(FieldBook->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Kept so that accept does not ask a second time about the file just confirmed here.
  confirmed_ = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
  FieldBook->setText(confirmed_);
}

void ImportDialog::accept() {
  // With an empty name the dialog stays open and nothing is asked.
  if (FieldBook->text().trimmed().isEmpty()) return;
  // The import writes <base>.RAW, <base>.IMP and, ticked, <base>.REP: the
  // field book and the control points may be the user's own work.
  const ImportChoice choice = Choice();
  const QString base = FromText(BaseNameOf(choice.fieldBook));
  QStringList names{base + QStringLiteral(".RAW")};
  if (choice.stationCoordinates) names << base + QStringLiteral(".REP");
  QStringList existing;
  for (const QString& name : names) {
    if (name != confirmed_ && QFileInfo::exists(name)) existing << QFileInfo(name).fileName();
  }
  if (!existing.isEmpty()) {
    // The files found are named together, for example "A.RAW si A.REP exista."; any answer but Yes
    // keeps the dialog open.
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Importa din instrument"),
        QStringLiteral("%1 exista. Inlocuiti cu ce se importa?").arg(existing.join(QStringLiteral(" si "))));
    if (answer != QMessageBox::Yes) return;
  }
  // The only point where the dialog closes as accepted.
  QDialog::accept();
}

std::optional<ImportChoice> AskImport(QWidget* parent, const QString& folder) {
  QFileDialog files(parent, QStringLiteral("Alege descarcarea din instrument"), folder);
  files.setObjectName(QStringLiteral("DownloadDialog"));
  files.setFileMode(QFileDialog::ExistingFile);
  files.setAcceptMode(QFileDialog::AcceptOpen);
  files.setNameFilters({QStringLiteral("Leica GSI (*.gsi *.GSI)"), QStringLiteral("Toate fisierele (*)")});
  // Nothing picked, or the dialog cancelled, ends the question before ImportDialog is built.
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return std::nullopt;
  ImportDialog dialog(files.selectedFiles().first(), parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Read after exec returns but before the dialog is destroyed, so the widgets still hold what was
  // entered.
  return dialog.Choice();
}

}  // namespace geo
