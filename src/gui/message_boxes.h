#pragma once
#include <string>

#include "textfile/console.h"

class QWidget;
class QString;

namespace geo {

// The main window's modal boxes, titled with the program's name.
class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const std::string& text) override;
  bool ShowError(const std::string& text) override;

  // The executable's name without folder and extension.
  static QString Title();
  // The system's text for a label: its line ends (CR, CR LF) as line breaks.
  static QString DisplayText(const std::string& text);

 private:
  QWidget* parent_;
};

}  // namespace geo
