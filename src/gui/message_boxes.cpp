/*
 * Shows the main window's information, warning and error boxes through QMessageBox, with text
 * whose line ends become line feeds, decoded with the local 8-bit codec. While a box is open, an
 * ArrowWhileShown on the stack swaps any override cursor for the arrow and puts the old one back
 * when the box closes. The error box tells its caller whether the program should go on.
 */
#include "gui/message_boxes.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace geo {

namespace {

// A box during a computation shows the ordinary pointer, not the wait cursor.
class ArrowWhileShown {
 public:
  // An arrow is pushed only when an override cursor is already set, and active_ records that, so
  // the destructor restores exactly what was pushed and nothing else.
  ArrowWhileShown() : active_(QApplication::overrideCursor() != nullptr) {
    if (active_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowWhileShown() {
    if (active_) QApplication::restoreOverrideCursor();
  }
  // A copy would restore the override cursor a second time when it is destroyed, so copying is
  // forbidden.
  ArrowWhileShown(const ArrowWhileShown&) = delete;
  ArrowWhileShown& operator=(const ArrowWhileShown&) = delete;

 private:
  bool active_;
};

}  // namespace

QString QtMessageBoxes::Title() { return QStringLiteral("VELMORA"); }

QString QtMessageBoxes::DisplayText(const std::string& text) {
  const std::string out = LineFeedText(text);
  return QString::fromLocal8Bit(out.data(), static_cast<qsizetype>(out.size()));
}

// The guard lives until exec returns, so the arrow stays while the box is open.
void QtMessageBoxes::Show(QMessageBox::Icon icon, const std::string& text) {
  ArrowWhileShown arrow;
  QMessageBox box(icon, Title(), DisplayText(text), QMessageBox::Ok, parent_);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.exec();
}

void QtMessageBoxes::ShowMessage(const std::string& text) { Show(QMessageBox::Information, text); }

void QtMessageBoxes::ShowWarning(const std::string& text) { Show(QMessageBox::Warning, text); }

bool QtMessageBoxes::ShowError(const std::string& text) {
  ArrowWhileShown arrow;
  QMessageBox box(QMessageBox::Critical, Title(), DisplayText(text), QMessageBox::NoButton, parent_);
  box.setObjectName(QStringLiteral("ErrorBox"));
  QPushButton* goOn = box.addButton(QStringLiteral("Continua"), QMessageBox::AcceptRole);
  goOn->setObjectName(QStringLiteral("GoOn"));
  QPushButton* end = box.addButton(QStringLiteral("Inchide programul"), QMessageBox::DestructiveRole);
  end->setObjectName(QStringLiteral("EndProgram"));
  // Enter, Escape and the close button go on; only the second button ends
  // the program.
  box.setDefaultButton(goOn);
  box.setEscapeButton(goOn);
  box.exec();
  // Because goOn is the escape button, Escape and the title bar's close button also report goOn,
  // so this is false only after "Inchide programul".
  return box.clickedButton() != end;
}

}  // namespace geo
