// The corpus of bad inputs, tests/data/bad/<case>/: each case holds its files
// and a file "case" that says what to run and what must come of it. Every
// case runs through velmora-cli (a process) and through the window's
// handlers (with fakes), which must agree.
//
// The lines of "case" ('#' starts a comment):
//   args: OPTIONS            velmora-cli's options (--free, --reduce)
//   setup: COMMANDS          run first; the files they leave are the earlier files
//   mkdir: NAME              a folder made after the setup
//   run: COMMANDS            the commands of the case
//   status: N                velmora-cli's exit status
//   err: LINE                standard error, line by line ('@' is the case's folder)
//   out: LINE                a line standard output holds
//   line FILE: LINE          a line the file holds afterwards
//   keep: NAMES | *          files (all: *) that must be as they were before the run
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "support/test_support.h"

namespace geo {
namespace {

namespace fs = std::filesystem;
using test::FakeConsole;
using test::FakeMessages;
using test::ReadFile;
using test::TempDir;

const fs::path kCorpus = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "bad";

struct BadCase {
  std::string name;
  std::string args;
  std::string setup;
  std::vector<std::string> folders;
  std::string run;
  int status = 0;
  std::vector<std::string> err;
  std::vector<std::string> out;
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> keep;
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

BadCase ReadCase(const std::string& name) {
  BadCase c;
  c.name = name;
  std::istringstream in(ReadFile((kCorpus / name / "case").string()));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(": ");
    const std::string key = colon == std::string::npos ? line : line.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 2);
    if (key == "args") {
      c.args = value;
    } else if (key == "setup") {
      c.setup = value;
    } else if (key == "mkdir") {
      c.folders.push_back(value);
    } else if (key == "run") {
      c.run = value;
    } else if (key == "status") {
      c.status = std::stoi(value);
    } else if (key == "err") {
      c.err.push_back(value);
    } else if (key == "out") {
      c.out.push_back(value);
    } else if (key.rfind("line ", 0) == 0) {
      c.lines.emplace_back(key.substr(5), value);
    } else if (key == "keep") {
      c.keep = Words(value);
    } else {
      ADD_FAILURE() << name << ": unknown line '" << line << "'";
    }
  }
  return c;
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kCorpus)) {
    if (e.is_directory()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Every file of the folder with what it holds.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  }
  return files;
}

struct RunResult {
  int status = 0;
  std::vector<std::string> out;
  std::string err;
};

// velmora-cli in the folder; its output goes elsewhere, so that the folder
// holds only what the commands wrote.
RunResult RunCli(const fs::path& dir, const std::string& args, const std::string& commands) {
  TempDir outputs;
  const std::string command = "cd '" + dir.string() + "' && '" VELMORA_CLI "' " + args + " net.RAW " + commands +
                              " >'" + outputs.File("out") + "' 2>'" + outputs.File("err") + "' </dev/null";
  const int rc = std::system(command.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = Lines(ReadFile(outputs.File("out")));
  r.err = ReadFile(outputs.File("err"));
  return r;
}

// The same through the handlers, as the window runs them: the status that
// velmora-cli would give, the console lines and message boxes, the error box.
RunResult RunHandlers(const fs::path& dir, const std::string& args, const std::string& commands) {
  ModuleState state;
  FormView view;
  FakeConsole console;
  FakeMessages messages;
  NoDrawingWindow drawing;
  Platform platform{console, messages, drawing};
  FormCreate(state, view);
  for (const std::string& option : Words(args)) {
    if (option == "--free") {
      view.checkBox1 = false;
      CheckBox1Change(state, view);
    } else if (option == "--reduce") {
      view.checkBox2 = true;
      CheckBox2Change(state, view);
    }
  }
  Button2Click(state, view, (dir / "net.RAW").string());
  RunResult r;
  for (const std::string& command : Words(commands)) {
    Outcome outcome = Outcome::kDone;
    if (command == "provisional") outcome = Button3Click(state, view, platform);
    if (command == "adjust2d") outcome = Button4Click(state, view, platform);
    if (command == "adjust1d") outcome = Button7Click(state, view, platform);
    if (command == "radiate") outcome = Button5Click(state, view, platform);
    if (outcome == Outcome::kError) {
      r.status = 1;
      const std::string& box = messages.errors.back();
      for (char c : box.substr(0, box.find("\r\r"))) r.err += c == '\r' ? '\n' : c;
      r.err += '\n';
      break;
    }
    if (outcome != Outcome::kDone) r.status = 3;
  }
  r.out = console.lines;
  for (const std::string& m : messages.messages) {
    std::string text = m;
    std::replace(text.begin(), text.end(), '\r', '\n');
    for (const std::string& line : Lines(text)) r.out.push_back(line);
  }
  return r;
}

class BadInput : public ::testing::TestWithParam<std::string> {
 protected:
  template <typename Runner>
  void Check(Runner run) {
    const BadCase c = ReadCase(GetParam());
    TempDir temp;
    const fs::path dir = fs::canonical(temp.path());
    for (const auto& e : fs::directory_iterator(kCorpus / c.name)) {
      if (e.path().filename() != "case") fs::copy_file(e.path(), dir / e.path().filename());
    }
    if (!c.setup.empty()) {
      const RunResult setup = run(dir, c.args, c.setup);
      ASSERT_EQ(setup.status, 0) << setup.err;
    }
    for (const std::string& folder : c.folders) fs::create_directory(dir / folder);
    const std::map<std::string, std::string> before = Files(dir);

    const RunResult r = run(dir, c.args, c.run);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string err;
    for (const std::string& line : c.err) {
      std::string expected = line;
      if (const size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.string());
      err += expected + "\n";
    }
    EXPECT_EQ(r.err, err);
    for (const std::string& line : c.out) {
      EXPECT_NE(std::find(r.out.begin(), r.out.end(), line), r.out.end())
          << "not on standard output: " << line << "\n" << testing::PrintToString(r.out);
    }
    for (const auto& [file, line] : c.lines) {
      const std::vector<std::string> held = Lines(ReadFile((dir / file).string()));
      EXPECT_NE(std::find(held.begin(), held.end(), line), held.end()) << "not in " << file << ": " << line;
    }

    const std::map<std::string, std::string> after = Files(dir);
    const bool all = c.keep == std::vector<std::string>{"*"};
    if (all) {
      EXPECT_EQ(after, before) << "the folder changed";
    }
    for (const std::string& name : all ? std::vector<std::string>{} : c.keep) {
      const auto was = before.find(name);
      const auto is = after.find(name);
      ASSERT_EQ(was == before.end(), is == after.end()) << name << " appeared or went";
      if (was != before.end()) {
        EXPECT_EQ(is->second, was->second) << name << " changed";
      }
    }
    for (const auto& [name, text] : after) EXPECT_EQ(name.rfind(".velmora-", 0), std::string::npos) << name << " left";
  }
};

TEST_P(BadInput, ThroughVelmoraCli) { Check(RunCli); }

TEST_P(BadInput, ThroughTheHandlers) { Check(RunHandlers); }

INSTANTIATE_TEST_SUITE_P(Corpus, BadInput, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace geo
