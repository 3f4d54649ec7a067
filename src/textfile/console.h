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
  // The error box (error symbol, OK and Cancel) with the text built by
  // ErrorBoxText. Returns true for OK (go on), false for Cancel.
  virtual bool ShowError(const std::string& text) = 0;
};

// A box's text with its line ends (CR, CR LF) as line feeds, as a window or
// a terminal shows them.
std::string LineFeedText(const std::string& text);

}  // namespace geo
