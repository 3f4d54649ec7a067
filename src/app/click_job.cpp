#include "app/click_job.h"

#include <optional>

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
  void Release(const std::string& line) {
    if (!held_ && line.empty()) return;
    Held box = held_.value_or(Held{});
    if (!line.empty()) box.text = box.text.empty() ? line : line + "\r\n" + box.text;
    if (box.warning) {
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

}  // namespace

std::string JobEndLine(const ClickJob& job, const JobResult& result) {
  std::string line = job.name + ": ";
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
    if (result.last != Outcome::kDone) {
      result.end = JobEnd::kEnded;
      break;
    }
    if (job.reached && job.reached(state)) {
      result.end = JobEnd::kReached;
      break;
    }
  }
  // An error was shown as it came; a job of one click says nothing more
  // than its click.
  if (result.last != Outcome::kError) held.Release(total > 1 ? JobEndLine(job, result) : std::string());
  return result;
}

}  // namespace geo
