#include "gui/message_boxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>

namespace geo {

namespace {

// A box during a computation shows the ordinary pointer, not the wait cursor.
class ArrowWhileShown {
 public:
  ArrowWhileShown() : active_(QApplication::overrideCursor() != nullptr) {
    if (active_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowWhileShown() {
    if (active_) QApplication::restoreOverrideCursor();
  }
  ArrowWhileShown(const ArrowWhileShown&) = delete;
  ArrowWhileShown& operator=(const ArrowWhileShown&) = delete;

 private:
  bool active_;
};

}  // namespace

QString QtMessageBoxes::Title() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

QString QtMessageBoxes::DisplayText(const std::string& text) {
  const std::string out = LineFeedText(text);
  return QString::fromLocal8Bit(out.data(), static_cast<qsizetype>(out.size()));
}

void QtMessageBoxes::ShowMessage(const std::string& text) {
  ArrowWhileShown arrow;
  QMessageBox box(QMessageBox::Information, Title(), DisplayText(text), QMessageBox::Ok, parent_);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.exec();
}

bool QtMessageBoxes::ShowError(const std::string& text) {
  ArrowWhileShown arrow;
  QMessageBox box(QMessageBox::Critical, Title(), DisplayText(text), QMessageBox::Ok | QMessageBox::Cancel, parent_);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.setDefaultButton(QMessageBox::Ok);
  // Escape and the close button go on, as OK does; only Cancel ends the
  // program.
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  return box.clickedButton() != box.button(QMessageBox::Cancel);
}

}  // namespace geo
