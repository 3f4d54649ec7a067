#include "textfile/std_console.h"

#include <cstdio>
#include <cstdlib>

namespace geo {

void StandardConsole::WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void StandardConsole::EndProgram(int exitCode) {
  std::fflush(stdout);
  std::fflush(stderr);
  // No destructors and no window events: the program stops where it is.
  std::_Exit(exitCode);
}

}  // namespace geo
