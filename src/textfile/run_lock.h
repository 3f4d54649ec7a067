#pragma once
#include <optional>
#include <string>

namespace geo {

// Which program a run of VELMORA is, as another run is told.
enum class ProgramKind { kWindow, kCommandLine };

// First thing in main, before any other thread starts: Ctrl-C, SIGTERM and
// SIGHUP then remove the temporaries of the running computation, let the
// base name go and end the program with 128 + the signal's number (130, 143,
// 129); a commit under way is finished first. Also takes the test hooks
// VELMORA_TEST_KILL_AT_RENAME and VELMORA_TEST_WAIT_AT_COMMIT (HaltForTests).
void StartProgram(ProgramKind kind);

// Takes the files of base for this process, until another base name is taken
// or the program ends: a lock beside them (<base>.LCK) that no other run gets
// meanwhile, on this machine or on another one sharing the folder. Then the
// folder is made whole (FinishInterruptedCommits). Returns the other run when
// it holds the files, and takes nothing: "fereastra VELMORA (procesul 1234)",
// "velmora-cli, din linia de comanda (procesul 5678)". A lock of a run that
// ended is taken over. Where no lock can be made (a missing or read-only
// folder, a disk without locks) the files are taken without one: the
// computations report what they cannot write. A RunError when the folder
// cannot be made whole, or a <base>.LCK of another program is in the way;
// the base name taken before is kept then.
std::optional<std::string> TakeBaseName(const std::string& base);
// Lets the files taken go; the lock file is removed.
void ReleaseBaseName();
// The program ends: the temporaries of this process are removed and the
// files let go.
void LeaveFiles();

}  // namespace geo
