#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/handlers.h"

namespace geo {

// One click of a job: a handler, such as Button4Click.
using Click = std::function<Outcome(ModuleState& state, FormView& view, Platform& platform)>;

// A request, from another thread, to stop a job between two clicks.
class StopRequest {
 public:
  void Request() { requested_.store(true); }
  void Clear() { requested_.store(false); }
  bool Requested() const { return requested_.load(); }

 private:
  std::atomic<bool> requested_{false};
};

// Several clicks run one after the other, as the user would click them: a
// button's single click, or an adjustment clicked until its corrections
// settle.
struct ClickJob {
  std::string name;  // what runs, for the status bar and the closing box
  std::vector<Click> clicks;
  // Asked after every click that ended with a result (kDone): true when the
  // job has reached its aim and needs no further click. Empty: every click
  // runs.
  std::function<bool(const ModuleState& state)> reached;
  // An adjustment clicked until convergence: its end says in how many
  // iterations.
  bool convergence = false;
};

struct JobProgress {
  int32_t done = 0;  // clicks run so far
  int32_t total = 0;
  Outcome last = Outcome::kDone;
};

enum class JobEnd {
  kAllRun,   // every click ran
  kReached,  // the stop test said the aim was reached
  kStopped,  // stopped on request
  kEnded,    // a click ended without a result, refused or stopped on an error
};

struct JobResult {
  int32_t done = 0;
  Outcome last = Outcome::kDone;
  JobEnd end = JobEnd::kAllRun;
};

// Runs the job's clicks in order. A stop request is looked at before every
// click but the first, so a click is never cut short; a click that ends
// without a result ends the job (one that has not converged yet does not).
// After each click `progress` is told (it may request the stop). The error
// box comes at once; the message boxes of the clicks are held back, and
// only the last one is shown when the job ends, after a line that says how
// a job of several clicks ended (a warning when it did not reach its aim).
JobResult RunClickJob(const ClickJob& job, ModuleState& state, FormView& view, Platform& platform, StopRequest& stop,
                      const std::function<void(const JobProgress&)>& progress = nullptr);

// The line that says how a job of several clicks ended, e.g.
// "Compensare 2D: oprit dupa pasul 3 din 10"; for an adjustment until
// convergence how many iterations it took.
std::string JobEndLine(const ClickJob& job, const JobResult& result);

// At most this many clicks of an adjustment until convergence.
inline constexpr int32_t kConvergenceClicks = 20;
// "Compensare 2D pana la convergenta" and "Compensare 1D pana la
// convergenta": the adjustment clicked until a click passes its check with
// a largest coordinate (height) correction of at most kConvergedCorrection,
// at most kConvergenceClicks times.
ClickJob PlaneConvergenceJob();
ClickJob HeightConvergenceJob();
// The job ended without reaching its aim: stopped by a click without a
// result, on request, or at its limit.
bool JobFellShort(const ClickJob& job, const JobResult& result);

}  // namespace geo
