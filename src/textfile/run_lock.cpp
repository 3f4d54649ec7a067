#include "textfile/run_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "textfile/errors.h"
#include "textfile/output_files.h"
#include "textfile/temporaries.h"

namespace geo {

namespace {

constexpr std::string_view kLockMagic = "VELMORA-LOCK\n";
constexpr const char* kLockSuffix = ".LCK";

ProgramKind programKind = ProgramKind::kWindow;

struct Held {
  std::string base;
  std::string path;  // the lock file
  int fd = -1;       // -1: taken without a lock
  pid_t owner = 0;   // a child of a fork holds nothing of its parent's
};

// Never destroyed, like the temporaries' registry.
std::mutex& HeldMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::optional<Held>& TheHeld() {
  static std::optional<Held>* held = new std::optional<Held>;
  return *held;
}

std::string ReadLock(int fd) {
  std::string text;
  char chunk[256];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
    if (got <= 0 || text.size() > 4096) break;
    text.append(chunk, static_cast<size_t>(got));
    at += got;
  }
  return text;
}

// The run a lock file names, as the refusal says it.
std::string Describe(const std::string& text) {
  if (!std::string_view(text).starts_with(kLockMagic)) return "VELMORA, nu se stie care";
  std::string fields[3];
  size_t at = kLockMagic.size();
  for (std::string& field : fields) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    field = text.substr(at, end - at);
    at = end + 1;
  }
  std::string who = fields[0] == "velmora-cli" ? "velmora-cli, din linia de comanda" : "fereastra VELMORA";
  who += " (procesul " + fields[1] + ")";
  if (!fields[2].empty() && fields[2] != MachineName()) who += " pe calculatorul " + fields[2];
  return who;
}

[[noreturn]] void ForeignLock(const std::string& path) {
  throw RunError(kAccessDenied, path, 0,
                 "Fisierul nu a fost scris de VELMORA, care foloseste acest nume ca sa arate ca lucreaza cu "
                 "fisierele retelei; redenumiti-l.");
}

bool SameFile(int fd, const std::string& path) {
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
         opened.st_dev == named.st_dev;
}

// The lock of path: held (fd), refused (who holds it) or impossible here (-1).
int Lock(const std::string& path, std::optional<std::string>& other) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        // Its holder writes who it is right after it takes it.
        std::string text = ReadLock(fd);
        for (int wait = 0; text.empty() && wait < 20; ++wait) {
          ::usleep(5000);
          text = ReadLock(fd);
        }
        other = Describe(text);
      }
      ::close(fd);
      return -1;
    }
    // A holder that let go removed the file: the lock is that of the name.
    if (!SameFile(fd, path)) {
      ::close(fd);
      continue;
    }
    const std::string earlier = ReadLock(fd);
    if (!earlier.empty() && !std::string_view(earlier).starts_with(kLockMagic)) {
      ::close(fd);
      ForeignLock(path);
    }
    const std::string text = std::string(kLockMagic) +
                             (programKind == ProgramKind::kCommandLine ? "velmora-cli" : "fereastra") + "\n" +
                             std::to_string(::getpid()) + "\n" + MachineName() + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      // Who holds it stays unsaid; the lock holds all the same.
    }
    return fd;
  }
  return -1;
}

void Unlock(Held& held) {
  if (held.fd < 0) return;
  if (SameFile(held.fd, held.path)) ::unlink(held.path.c_str());
  ::close(held.fd);
  held.fd = -1;
}

int SignalStatus(int signal) { return 128 + signal; }

}  // namespace

std::optional<std::string> TakeBaseName(const std::string& base) {
  std::optional<Held> taken;
  {
    std::lock_guard<std::mutex> lock(HeldMutex());
    std::optional<Held>& held = TheHeld();
    if (held && held->owner != ::getpid()) {
      if (held->fd >= 0) ::close(held->fd);  // the parent's lock stays the parent's
      held.reset();
    }
    if (!held || held->base != base || held->fd < 0) {
      Held fresh{base, base + kLockSuffix, -1, ::getpid()};
      std::optional<std::string> other;
      fresh.fd = Lock(fresh.path, other);
      if (other) return other;
      taken = fresh;
    }
  }
  try {
    FinishInterruptedCommits(base);
  } catch (...) {
    if (taken) Unlock(*taken);
    throw;
  }
  if (taken) {
    std::lock_guard<std::mutex> lock(HeldMutex());
    std::optional<Held>& held = TheHeld();
    if (held) Unlock(*held);
    held = *taken;
  }
  return std::nullopt;
}

void ReleaseBaseName() {
  std::lock_guard<std::mutex> lock(HeldMutex());
  std::optional<Held>& held = TheHeld();
  if (held) Unlock(*held);
  held.reset();
}

void LeaveFiles() {
  const auto hold = HoldTemporaries();
  RemoveAllTemporaries();
  ReleaseBaseName();
}

// The signals go to one thread of their own, which may take locks and free
// memory as any thread does: the handler only passes the signal's number
// through a pipe. A handler rather than a blocked mask, since a library may
// have started threads before main (a threaded BLAS does), and the kernel
// may deliver the signal to any of them.
namespace {

int endingPipe[2] = {-1, -1};

void WatchEndingSignals() {
  if (pipe2(endingPipe, O_CLOEXEC) != 0) return;
  std::thread([] {
    unsigned char signal = 0;
    while (read(endingPipe[0], &signal, 1) != 1) {
    }
    LeaveFiles();
    std::_Exit(SignalStatus(signal));
  }).detach();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // One the program was told to ignore (nohup, a background job) stays so.
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    struct sigaction ending {};
    ending.sa_handler = [](int number) {
      const int saved = errno;
      const unsigned char byte = static_cast<unsigned char>(number);
      [[maybe_unused]] const ssize_t written = write(endingPipe[1], &byte, 1);
      errno = saved;
    };
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_RESTART;
    sigaction(signal, &ending, nullptr);
  }
}

}  // namespace

void StartProgram(ProgramKind kind) {
  programKind = kind;
  const auto hook = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
  };
  HaltForTests(hook("VELMORA_TEST_KILL_AT_RENAME"), hook("VELMORA_TEST_WAIT_AT_COMMIT"));

  static std::once_flag watching;
  std::call_once(watching, WatchEndingSignals);
  std::atexit(ReleaseBaseName);
}

}  // namespace geo
