#pragma once
#include <QMessageBox>
#include <string>

#include "textfile/console.h"

class QWidget;
class QString;

namespace geo {

// The main window's modal boxes, titled "VELMORA". The error box's buttons
// are "Continua" (Enter, Escape) and "Inchide programul".
class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool ShowError(const std::string& text) override;

  // "VELMORA".
  static QString Title();
  // The system's text for a label: its line ends (CR, CR LF) as line breaks.
  static QString DisplayText(const std::string& text);

 private:
  void Show(QMessageBox::Icon icon, const std::string& text);
  QWidget* parent_;
};

}  // namespace geo
