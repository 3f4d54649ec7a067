#pragma once
#include <mutex>
#include <set>
#include <string>

namespace geo {

// The temporary files of this process, each beside the file it is to become:
// ".velmora-<machine>-<process>-<n>.tmp", so that a later start can tell
// those of a process of this machine that no longer runs. Each is created and
// registered under one lock, which the ending on a signal takes too: that
// ending finds every temporary that exists.

// Creates an empty temporary in the folder of name and returns its path; a
// failure is told by name (RunError with the file error).
std::string CreateTemporaryBeside(const std::string& name);
// The temporary became its file, or stays for a commit that must finish.
void ForgetTemporary(const std::string& path);
// Removes the temporary and forgets it.
void RemoveTemporary(const std::string& path);

// Held across a commit's renames, and by the ending on a signal: the program
// never ends between two renames of a commit.
std::unique_lock<std::recursive_mutex> HoldTemporaries();
// Removes every temporary of this process; the caller holds HoldTemporaries.
void RemoveAllTemporaries();

// Removes from folder the temporaries of the processes of this machine that
// no longer run, except those in keep (paths as folder / name).
void RemoveDeadTemporaries(const std::string& folder, const std::set<std::string>& keep);

// This machine's name, as the temporaries and the locks carry it.
const std::string& MachineName();
// False only when no process of this machine has the number.
bool ProcessRuns(long pid);

}  // namespace geo
