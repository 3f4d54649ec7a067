// libFuzzer target of the field book and control-list readers and of the
// provisional computation that takes what they read. An input is the field
// book, a NUL byte, then the control points (no NUL: no control points).
// Any RunError is a proper answer to a bad input; a crash, a sanitizer
// report, a hang or an escaping exception of another kind is a fault.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON ...
//   build-fuzz/fuzz_readers -max_total_time=3600 work-corpus tests/fuzz/corpus
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "network/field_book.h"
#include "network/readers.h"
#include "provisional/provisional.h"
#include "textfile/errors.h"

namespace {

class QuietConsole : public geo::Console {
 public:
  void WriteLine(const std::string&) override {}
  [[noreturn]] void EndProgram(int code) override { std::exit(code); }
};

std::string folder;

void RemoveFolder() {
  for (const char* suffix : {".RAW", ".REP"}) std::remove((folder + "/net" + suffix).c_str());
  ::rmdir(folder.c_str());
}

// A folder of this process for the two files, made once and removed at the end.
const std::string& Folder() {
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmora-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    std::atexit(RemoveFolder);
  }
  return folder;
}

void Write(const std::string& name, std::string_view bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string base = Folder() + "/net";
  Write(base + ".RAW", input.substr(0, nul));
  if (nul != std::string_view::npos) {
    Write(base + ".REP", input.substr(nul + 1));
  } else {
    std::remove((base + ".REP").c_str());
  }
  QuietConsole console;
  for (const bool constrained : {true, false}) {
    try {
      const geo::FieldBook book = geo::ReadFieldBook(base + ".RAW");
      geo::ControlList controls(base + ".REP");
      geo::ComputeProvisional(book, controls, constrained, true, console);
    } catch (const geo::RunError&) {
      // A bad input, told as such.
    }
  }
  return 0;
}
