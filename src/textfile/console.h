#pragma once
#include <string>

namespace geo {

// The program's console: lines out. The numeric routines and the provisional
// computation report here. Nothing waits here for the user: a window user
// never sees the console.
class Console {
 public:
  virtual ~Console() = default;
  // Writes one line; it is shown as soon as it is ended.
  virtual void WriteLine(const std::string& line) = 0;
  // Ends the program at once with the exit code (a matrix shape mismatch is a
  // programming error that ends the program). A test fake throws instead.
  [[noreturn]] virtual void EndProgram(int exitCode) = 0;
};

// Modal message boxes of the main window.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // A message box with the text and an OK button; returns when closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // The same under a warning symbol: a result that needs a look (a failed
  // check, no solution, a rejected test). Where nothing shows symbols it is
  // a message like any other.
  virtual void ShowWarning(const std::string& text) { ShowMessage(text); }
  // The error box with the text built by ErrorBoxText and the buttons
  // "Continua" and "Inchide programul". Returns true to go on, false to end
  // the program.
  virtual bool ShowError(const std::string& text) = 0;
};

// A box's text with its line ends (CR, CR LF) as line feeds, as a window or
// a terminal shows them.
std::string LineFeedText(const std::string& text);

}  // namespace geo
