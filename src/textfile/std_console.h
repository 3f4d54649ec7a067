#pragma once
#include <string>

#include "textfile/console.h"

namespace geo {

// The program's console: standard output of the process.
class StandardConsole : public Console {
 public:
  // Each line is on standard output as soon as it is written.
  void WriteLine(const std::string& line) override;
  // Ends the process at once: no window is asked, no file written.
  [[noreturn]] void EndProgram(int exitCode) override;
};

}  // namespace geo
