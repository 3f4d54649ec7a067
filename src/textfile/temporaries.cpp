/*
 * Creates each temporary file beside its target, under a name holding the machine, the process and
 * a per-process counter, and records it in one process-wide registry under a recursive mutex. A
 * temporary is later either forgotten, once it has become its file, or removed. HoldTemporaries
 * keeps that mutex across several steps, and RemoveAllTemporaries relies on the caller holding it.
 * RemoveDeadTemporaries scans a folder for such names left by processes of this machine that no
 * longer run.
 */
#include "textfile/temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "textfile/errors.h"

namespace geo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".velmora-";
constexpr std::string_view kSuffix = ".tmp";

struct Registry {
  std::recursive_mutex mutex;
  std::set<std::string> paths;
  // Counter that keeps names unique within the process; read and incremented only under the mutex.
  unsigned next = 0;
};

// Never destroyed: the ending on a signal may come while the program's
// statics are being torn down.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The machine and the process of a temporary's name; false for another name.
// The names of earlier versions carry no machine: they are this machine's.
bool OwnerOf(std::string_view name, std::string& machine, long& pid) {
  // The size test requires at least one byte between prefix and suffix.
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
    return false;
  }
  std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const size_t lastDash = middle.rfind('-');
  // For ".velmora-my-host-1234-7.tmp" the middle is "my-host-1234-7"; the last dash cuts off the
  // counter "7", which must be digits.
  if (lastDash == std::string_view::npos || !AllDigits(middle.substr(lastDash + 1))) return false;
  middle = middle.substr(0, lastDash);
  const size_t dash = middle.rfind('-');
  const std::string_view number = dash == std::string_view::npos ? middle : middle.substr(dash + 1);
  // At most 9 digits, so std::stol cannot overflow even a 32-bit long.
  if (!AllDigits(number) || number.size() > 9) return false;
  // Searching for the dash from the right leaves any dashes of the machine name in it, giving
  // "my-host" and pid 1234; ".velmora-1234-7.tmp" gets this machine's name.
  machine = dash == std::string_view::npos ? MachineName() : std::string(middle.substr(0, dash));
  pid = std::stol(std::string(number));
  return true;
}

}  // namespace

const std::string& MachineName() {
  static const std::string name = [] {
    char host[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even when it is
    // cut off.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return std::string("local");
    // Only what a file name takes everywhere.
    std::string safe;
    for (const char* p = host; *p != '\0' && safe.size() < 64; ++p) {
      const char c = *p;
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-';
      safe += plain ? c : '_';
    }
    return safe;
  }();
  return name;
}

bool ProcessRuns(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  // Signal 0 only checks the process; EPERM means it exists under another user, so only ESRCH
  // counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::string CreateTemporaryBeside(const std::string& name) {
  Registry& r = TheRegistry();
  // Held from taking the counter to registering the path, so whoever holds the lock sees every
  // created temporary registered.
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  const std::string own = std::string(kPrefix) + MachineName() + "-" + std::to_string(::getpid()) + "-" +
                          std::to_string(r.next++) + std::string(kSuffix);
  const fs::path folder = fs::path(name).parent_path();
  std::string path = folder.empty() ? own : (folder / own).string();
  // O_TRUNC empties any existing file of the same name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    // The temporary lies in the folder of the file it is meant for, so the
    // failure is judged, and shown, by that file's name.
    const int err = errno;
    throw RunError(FileOpenError(name, err), name);
  }
  ::close(fd);
  // Registered only after the file was created.
  r.paths.insert(path);
  return path;
}

void ForgetTemporary(const std::string& path) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  r.paths.erase(path);
}

void RemoveTemporary(const std::string& path) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  ::unlink(path.c_str());
  r.paths.erase(path);
}

std::unique_lock<std::recursive_mutex> HoldTemporaries() {
  return std::unique_lock<std::recursive_mutex>(TheRegistry().mutex);
}

void RemoveAllTemporaries() {
  Registry& r = TheRegistry();
  // Takes no lock of its own.
  for (const std::string& path : r.paths) ::unlink(path.c_str());
  r.paths.clear();
}

void RemoveDeadTemporaries(const std::string& folder, const std::set<std::string>& keep) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  if (ec) return;
  const long self = static_cast<long>(::getpid());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string machine;
    long pid;
    // Skipped: foreign names, other machines, this process and any process still running.
    if (!OwnerOf(name, machine, pid) || machine != MachineName() || pid == self || ProcessRuns(pid)) continue;
    const std::string path = (fs::path(folder) / name).string();
    if (keep.contains(path)) continue;
    ::unlink(path.c_str());
  }
}

}  // namespace geo
