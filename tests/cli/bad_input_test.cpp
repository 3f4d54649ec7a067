// The corpus of bad inputs, tests/data/bad/<case>/: each case holds its files
// and a file "case" that says what to run and what must come of it. Every
// case runs through velmora-cli (a process) and through the window's
// handlers (with fakes), which must agree.
//
// The lines of "case" ('#' starts a comment):
//   args: OPTIONS            velmora-cli's options (--free, --reduce, --no-dumps)
//   setup: COMMANDS          run first; the files they leave are the earlier files
//   mkdir: NAME              a folder made after the setup
//   run: COMMANDS            the commands of the case
//   status: N                velmora-cli's exit status
//   err: LINE                standard error, line by line ('@' is the case's folder)
//   out: LINE                a line standard output holds
//   line FILE: LINE          a line the file holds afterwards
//   whole FILE: LINE         the file's lines afterwards, all of them in order
//   keep: NAMES | *          files (all: *) that must be as they were before the run
//   mkfifo: NAME             a FIFO made after the setup
//   link: NAME TARGET        a symbolic link made after the setup
//   hold: COMMANDS           before the run, another velmora-cli of these commands
//                            holds the files, stopped before its first commit; '%pid'
//                            in err lines is its process number
//   stop: SIGNAL STATUS      after the run the holder gets the signal (INT, TERM)
//                            and must end with the status
//   kill: rename             the run again and again, killed before its first,
//                            second, ... rename until it ends; after each kill the
//                            next start ("next:") must leave the files all as they
//                            were (a kill before the record is in place) or all
//                            as the run not interrupted leaves them
//   next: COMMANDS           the next start after a kill
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
#include "textfile/output_files.h"
#include "textfile/run_lock.h"

namespace geo {
namespace {

namespace fs = std::filesystem;
using test::FakeConsole;
using test::FakeMessages;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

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
  std::map<std::string, std::vector<std::string>> wholeFiles;
  std::vector<std::string> keep;
  std::vector<std::string> fifos;
  std::vector<std::pair<std::string, std::string>> links;
  std::string hold;
  int holdSignal = 0;
  int holdStatus = 0;
  bool killAtRenames = false;
  std::string next;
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
    } else if (key.rfind("whole ", 0) == 0) {
      c.wholeFiles[key.substr(6)].push_back(value);
    } else if (key == "keep") {
      c.keep = Words(value);
    } else if (key == "mkfifo") {
      c.fifos.push_back(value);
    } else if (key == "link") {
      const std::vector<std::string> w = Words(value);
      c.links.emplace_back(w.at(0), w.at(1));
    } else if (key == "hold") {
      c.hold = value;
    } else if (key == "stop") {
      const std::vector<std::string> w = Words(value);
      c.holdSignal = w.at(0) == "INT" ? SIGINT : SIGTERM;
      c.holdStatus = std::stoi(w.at(1));
    } else if (key == "kill") {
      c.killAtRenames = value == "rename";
    } else if (key == "next") {
      c.next = value;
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
RunResult RunCli(const fs::path& dir, const std::string& args, const std::string& commands,
                 const std::string& env = "") {
  TempDir outputs;
  const std::string command = "cd '" + dir.string() + "' && " + env + " '" VELMORA_CLI "' " + args + " net.RAW " +
                              commands + " >'" + outputs.File("out") + "' 2>'" + outputs.File("err") +
                              "' </dev/null";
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
    } else if (option == "--no-dumps") {
      state.writeDumps = false;
    }
  }
  RunResult r;
  const Outcome chosen = Button2Click(state, view, (dir / "net.RAW").string(), platform);
  for (const std::string& command : Words(commands)) {
    Outcome outcome = chosen;
    if (chosen != Outcome::kDone) {
    } else if (command == "provisional") {
      outcome = Button3Click(state, view, platform);
    } else if (command == "adjust2d") {
      outcome = Button4Click(state, view, platform);
    } else if (command == "adjust1d") {
      outcome = Button7Click(state, view, platform);
    } else if (command == "radiate") {
      outcome = Button5Click(state, view, platform);
    }
    if (outcome == Outcome::kError || outcome == Outcome::kBusy) {
      r.status = outcome == Outcome::kBusy ? 4 : 1;
      const std::string& box = messages.errors.back();
      for (char c : box.substr(0, box.find("\r\r"))) r.err += c == '\r' ? '\n' : c;
      r.err += '\n';
      break;
    }
    if (outcome != Outcome::kDone) r.status = 3;
  }
  // The window is closed: the files are let go.
  ReleaseBaseName();
  r.out = console.lines;
  for (const std::string& m : messages.messages) {
    std::string text = m;
    std::replace(text.begin(), text.end(), '\r', '\n');
    for (const std::string& line : Lines(text)) r.out.push_back(line);
  }
  return r;
}

// A velmora-cli of the commands that takes the files and stops for good
// before its first commit, its temporaries written; its process number.
pid_t StartHolder(const fs::path& dir, const std::string& args, const std::string& commands) {
  const std::string err = (dir.parent_path() / (dir.filename().string() + ".holder")).string();
  std::remove(err.c_str());
  const std::string script = "cd '" + dir.string() + "' && VELMORA_TEST_WAIT_AT_COMMIT=1 exec '" VELMORA_CLI "' " +
                             args + " net.RAW " + commands + " >/dev/null 2>'" + err + "' </dev/null";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return 0;
  for (int waited = 0; waited < 3000; ++waited) {
    if (test::FileExists(err) && ReadFile(err).find("oprit pentru proba") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::remove(err.c_str());
  return pid;
}

// The commands through velmora-cli, killed before its n-th rename; false
// when it ended first.
bool KilledCli(const fs::path& dir, const std::string& args, const std::string& commands, int n) {
  const RunResult r = RunCli(dir, args, commands, "VELMORA_TEST_KILL_AT_RENAME=" + std::to_string(n));
  return r.status == 128 + SIGKILL;
}

// The same through the handlers, in a process of its own.
bool KilledHandlers(const fs::path& dir, const std::string& args, const std::string& commands, int n) {
  const pid_t child = ::fork();
  if (child == 0) {
    HaltForTests(n, 0);
    RunHandlers(dir, args, commands);
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A folder holding exactly the files.
void Fill(const fs::path& dir, const std::map<std::string, std::string>& files) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  for (const auto& [name, text] : files) WriteFile((dir / name).string(), text);
}

class BadInput : public ::testing::TestWithParam<std::string> {
 protected:
  // A run killed at each of its renames, then the next start: the files are
  // those after one of the run's commands, never a mix, later for a later
  // kill, and no temporary is left.
  template <typename Runner, typename Killed>
  void CheckKills(const BadCase& c, Runner run, Killed killed) {
    TempDir temp;
    const fs::path dir = fs::canonical(temp.path());
    for (const auto& e : fs::directory_iterator(kCorpus / c.name)) {
      if (e.path().filename() != "case") fs::copy_file(e.path(), dir / e.path().filename());
    }
    ASSERT_EQ(run(dir, c.args, c.setup).status, 0);
    std::vector<std::map<std::string, std::string>> states{Files(dir)};
    const std::vector<std::string> words = Words(c.run);
    std::string commands;
    for (size_t k = 0; k < words.size(); ++k) {
      commands += " " + words[k];
      Fill(dir, states.front());
      const RunResult r = run(dir, c.args, commands);
      if (k + 1 == words.size()) {
        EXPECT_EQ(r.status, c.status) << r.err;
      }
      states.push_back(Files(dir));
    }
    ASSERT_NE(states.back(), states.front());
    size_t reached = 0;
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE("killed before rename " + std::to_string(n));
      Fill(dir, states.front());
      if (!killed(dir, c.args, c.run, n)) break;
      run(dir, c.args, c.next);
      const auto found = std::find(states.begin() + static_cast<std::ptrdiff_t>(reached), states.end(), Files(dir));
      ASSERT_NE(found, states.end()) << "a mixed set of files";
      reached = static_cast<size_t>(found - states.begin());
    }
    EXPECT_EQ(Files(dir), states.back());
    EXPECT_EQ(reached, states.size() - 1);  // a kill at the last rename is finished by the next start
    EXPECT_GT(n, 3);                        // the record and at least two files
  }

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
    for (const std::string& fifo : c.fifos) ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
    const std::map<std::string, std::string> before = Files(dir);

    const pid_t holder = c.hold.empty() ? 0 : StartHolder(dir, c.args, c.hold);
    const RunResult r = run(dir, c.args, c.run);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string err;
    for (const std::string& line : c.err) {
      std::string expected = line;
      if (const size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.string());
      if (const size_t at = expected.find("%pid"); at != std::string::npos) {
        expected.replace(at, 4, std::to_string(holder));
      }
      err += expected + "\n";
    }
    EXPECT_EQ(r.err, err);
    if (holder != 0) {
      ASSERT_EQ(::kill(holder, c.holdSignal), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(holder, &status, 0), holder);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.holdStatus) << "holder: " << status;
    }
    for (const std::string& line : c.out) {
      EXPECT_NE(std::find(r.out.begin(), r.out.end(), line), r.out.end())
          << "not on standard output: " << line << "\n" << testing::PrintToString(r.out);
    }
    for (const auto& [file, line] : c.lines) {
      const std::vector<std::string> held = Lines(ReadFile((dir / file).string()));
      EXPECT_NE(std::find(held.begin(), held.end(), line), held.end()) << "not in " << file << ": " << line;
    }
    for (const auto& [file, lines] : c.wholeFiles) EXPECT_EQ(Lines(ReadFile((dir / file).string())), lines) << file;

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

TEST_P(BadInput, ThroughVelmoraCli) {
  const BadCase c = ReadCase(GetParam());
  if (c.killAtRenames) {
    CheckKills(c, [](const fs::path& d, const std::string& a, const std::string& r) { return RunCli(d, a, r); },
               KilledCli);
  } else {
    Check([](const fs::path& d, const std::string& a, const std::string& r) { return RunCli(d, a, r); });
  }
}

TEST_P(BadInput, ThroughTheHandlers) {
  const BadCase c = ReadCase(GetParam());
  if (c.killAtRenames) {
    CheckKills(c, RunHandlers, KilledHandlers);
  } else {
    Check(RunHandlers);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadInput, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace geo
