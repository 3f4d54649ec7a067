#include "app/click_job.h"

#include <cmath>
#include <optional>

#include "adjustment/iteration.h"
#include "textfile/format.h"

namespace geo {

namespace {

// The boxes of a job's clicks: the error box goes through at once (the user
// decides there whether the program goes on), the others wait for the end
// of the job, where only the last one counts.
class HeldMessages : public MessageBoxes {
 public:
  explicit HeldMessages(MessageBoxes& shown) : shown_(shown) {}
  void ShowMessage(const std::string& text) override { held_ = Held{text, false}; }
  void ShowWarning(const std::string& text) override { held_ = Held{text, true}; }
  bool ShowError(const std::string& text) override { return shown_.ShowError(text); }

  // Shows the last box held, with the line before it; the line alone when
  // no click had a box.
  void Release(const std::string& line, bool warn) {
    if (!held_ && line.empty()) return;
    Held box = held_.value_or(Held{});
    if (!line.empty()) box.text = box.text.empty() ? line : line + "\r\n" + box.text;
    if (box.warning || warn) {
      shown_.ShowWarning(box.text);
    } else {
      shown_.ShowMessage(box.text);
    }
  }

 private:
  struct Held {
    std::string text;
    bool warning = false;
  };
  MessageBoxes& shown_;
  std::optional<Held> held_;
};

// "1 iteratie", "4 iteratii", "20 de iteratii".
std::string Iterations(int32_t n) {
  std::string text;
  AppendInt(text, n);
  if (n == 1) return text + " iteratie";
  return text + (n % 100 >= 20 || (n > 0 && n % 100 == 0) ? " de iteratii" : " iteratii");
}

ClickJob ConvergenceJob(const char* name, const Click& click, double ModuleState::*correction) {
  return {std::string(name) + " pana la convergenta", std::vector<Click>(kConvergenceClicks, click),
          [correction](const ModuleState& state) {
            const double c = state.*correction;
            return c != NO_VALUE && std::fabs(c) <= kConvergedCorrection;
          },
          true};
}

}  // namespace

ClickJob PlaneConvergenceJob() { return ConvergenceJob("Compensare 2D", Button4Click, &ModuleState::planeCorrection); }

ClickJob HeightConvergenceJob() {
  return ConvergenceJob("Compensare 1D", Button7Click, &ModuleState::heightCorrection);
}

bool JobFellShort(const ClickJob& job, const JobResult& result) {
  if (result.end == JobEnd::kReached) return false;
  return job.reached != nullptr || result.end != JobEnd::kAllRun || result.last != Outcome::kDone;
}

std::string JobEndLine(const ClickJob& job, const JobResult& result) {
  std::string line = job.name + ": ";
  if (job.convergence && result.end == JobEnd::kReached) {
    return line + "convergenta dupa " + Iterations(result.done) + " (corectia maxima cel mult 0.1 mm)";
  }
  if (job.convergence && result.end == JobEnd::kAllRun) {
    return line + "fara convergenta dupa " + Iterations(result.done) +
           ", limita: corectiile nu au scazut la 0.1 mm; verificati masuratorile si coordonatele provizorii";
  }
  const auto steps = [&](std::string& out) {
    AppendInt(out, result.done);
    out += " din ";
    AppendInt(out, static_cast<int64_t>(job.clicks.size()));
  };
  switch (result.end) {
    case JobEnd::kAllRun:
      line += "toti pasii rulati (";
      steps(line);
      return line + ")";
    case JobEnd::kReached:
      line += "scopul atins dupa pasul ";
      steps(line);
      return line;
    case JobEnd::kStopped:
      line += "oprit la cerere dupa pasul ";
      steps(line);
      return line;
    case JobEnd::kEnded:
      line += "oprit de pasul ";
      steps(line);
      return line + ", care nu a avut rezultat";
  }
  return line;
}

JobResult RunClickJob(const ClickJob& job, ModuleState& state, FormView& view, Platform& platform, StopRequest& stop,
                      const std::function<void(const JobProgress&)>& progress) {
  HeldMessages held(platform.messages);
  Platform clickPlatform{platform.console, held, platform.drawing, platform.showView};
  JobResult result;
  const int32_t total = static_cast<int32_t>(job.clicks.size());
  for (const Click& click : job.clicks) {
    if (result.done > 0 && stop.Requested()) {
      result.end = JobEnd::kStopped;
      break;
    }
    result.last = click(state, view, clickPlatform);
    ++result.done;
    if (progress) progress({result.done, total, result.last});
    if (result.last != Outcome::kDone && result.last != Outcome::kNotConverged) {
      result.end = JobEnd::kEnded;
      break;
    }
    if (result.last == Outcome::kDone && job.reached && job.reached(state)) {
      result.end = JobEnd::kReached;
      break;
    }
  }
  // An error was shown as it came; a job of one click, or refused at its
  // first, says nothing more than its click. One that did not reach its aim
  // warns.
  const bool saysHowItEnded = total > 1 && !(result.done == 1 && result.last == Outcome::kRefused);
  if (result.last != Outcome::kError) {
    held.Release(saysHowItEnded ? JobEndLine(job, result) : std::string(),
                 saysHowItEnded && job.reached && JobFellShort(job, result));
  }
  return result;
}

}  // namespace geo
