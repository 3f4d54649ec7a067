#pragma once
#include <QObject>
#include <functional>
#include <string>

#include "textfile/console.h"

namespace geo {

// Runs f on the window's thread and waits for it; at once when called there.
void OnWindowThread(QObject* window, const std::function<void()>& f);

// Runs work on a thread of its own while the window's events are served
// (repaints, resizes, timers, the status bar), and returns when it is done.
// What work throws is thrown again here.
void RunOffWindowThread(const std::function<void()>& work);

// The window's console as the computation's thread reaches it: the lines
// are handed to the window's thread in order, and ending the program first
// lets the lines before it out.
class WindowConsole : public Console {
 public:
  WindowConsole(Console& console, QObject* window) : console_(console), window_(window) {}
  void WriteLine(const std::string& line) override;
  [[noreturn]] void EndProgram(int exitCode) override;

 private:
  Console& console_;
  QObject* window_;
};

// The window's message boxes as the computation's thread reaches them: each
// is shown on the window's thread, and the computation waits for the answer.
class WindowMessages : public MessageBoxes {
 public:
  WindowMessages(MessageBoxes& boxes, QObject* window) : boxes_(boxes), window_(window) {}
  void ShowMessage(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool ShowError(const std::string& text) override;

 private:
  MessageBoxes& boxes_;
  QObject* window_;
};

}  // namespace geo
