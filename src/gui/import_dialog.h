#pragma once
#include <QDialog>
#include <QString>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace geo {

struct ImportChoice {
  std::string gsiFile;
  std::string fieldBook;
  bool stationCoordinates = false;
};

// What "Importa din instrument..." will do with the download: the field book
// to write, proposed as <name>.RAW beside the download ("Alege..." picks
// another), and the tick that writes the stations' coordinates to <name>.REP.
// "Importa" asks before it replaces files that exist.
class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ImportDialog(const QString& gsiFile, QWidget* parent = nullptr);
  ImportChoice Choice() const;

  QLineEdit* FieldBook;
  QCheckBox* StationCoordinates;
  QPushButton* ChooseButton;

  void accept() override;

 private:
  void ChooseFieldBook();

  QString gsiFile_;
  QString confirmed_;  // a name the save dialog already asked about
};

// Asks for the download (a file dialog in folder), then shows ImportDialog;
// nullopt when either is cancelled.
std::optional<ImportChoice> AskImport(QWidget* parent, const QString& folder);

}  // namespace geo
