#pragma once
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "textfile/console.h"

namespace geo::test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The full name of a file in the folder.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Lines joined with CR LF after each, as the system writes them.
std::string CrLf(const std::vector<std::string>& lines);
// The code of the RunError f throws; 0 when it throws none.
int CodeOf(const std::function<void()>& f);

// Thrown by FakeConsole::EndProgram instead of ending the test's process.
struct ProgramEnded : std::runtime_error {
  explicit ProgramEnded(int c) : std::runtime_error("program ended"), code(c) {}
  int code;
};

// Records the console's lines.
class FakeConsole : public Console {
 public:
  void WriteLine(const std::string& line) override { lines.push_back(line); }
  [[noreturn]] void EndProgram(int exitCode) override { throw ProgramEnded(exitCode); }
  std::vector<std::string> lines;
};

// Records message and error boxes; the error box answers `errorAnswer`. A
// warning is a message too, and is also noted among the warnings.
class FakeMessages : public MessageBoxes {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowWarning(const std::string& text) override {
    ShowMessage(text);
    warnings.push_back(text);
  }
  bool ShowError(const std::string& text) override {
    errors.push_back(text);
    return errorAnswer;
  }
  std::vector<std::string> messages;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  bool errorAnswer = true;
};

}  // namespace geo::test
