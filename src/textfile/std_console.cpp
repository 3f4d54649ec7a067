#include "textfile/std_console.h"

#include <cstdio>
#include <cstdlib>

#include "textfile/run_lock.h"

namespace geo {

void StandardConsole::WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void StandardConsole::EndProgram(int exitCode) {
  std::fflush(stdout);
  std::fflush(stderr);
  // No destructors and no window events: the program stops where it is,
  // leaving no temporary and no lock behind.
  LeaveFiles();
  std::_Exit(exitCode);
}

std::string LineFeedText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace geo
