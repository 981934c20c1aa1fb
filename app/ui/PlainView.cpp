/*
 * Writes progress as log lines. PassStarted and StepStarted first close the step or pass before
 * them, so each "done" line is written when the next step or pass begins, or when Finish runs.
 * ShowRun only keeps the counts that the pass line reports.
 */
#include "app/ui/PlainView.h"

#include <string>

#include <fmt/format.h>

#include "app/LocalTime.h"

namespace quorvane::ui {
void PlainView::Write(const std::string& text) {
  const std::string line = LocalTimeText() + " quorvane: " + text + "\n";
  std::fputs(line.c_str(), out_);
  // Flushed line by line, so a log or pipe sees each line at once, even if the process ends
  // abruptly later.
  std::fflush(out_);
}

void PlainView::EndStep() {
  if (step_.empty()) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart_).count();
  // For example, a step "need" started three times in a row gives the single line "need done (3
  // times)".
  if (stepStarts_ > 1)
    Write(fmt::format("{}: {} done ({} times), {:.2f}s", pass_, step_, stepStarts_, seconds));
  else
    Write(fmt::format("{}: {} done, {:.2f}s", pass_, step_, seconds));
  step_.clear();
  stepStarts_ = 0;
}

void PlainView::StepStarted(std::string_view step) {
  // A repeat of the current step is only counted; its timer keeps running from the first start, so
  // the seconds cover all the repeats.
  if (step == step_) {
    ++stepStarts_;
    return;
  }
  EndStep();
  step_ = step;
  stepStarts_ = 1;
  stepStart_ = std::chrono::steady_clock::now();
}

void PlainView::EndPass() {
  EndStep();
  if (pass_.empty()) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - passStart_).count();
  // Done is capped at total, so 12 done of 10 is shown as 10 of 10.
  if (total_ > 0)
    Write(fmt::format("{} pass done: {} of {} steps, {:.2f}s", pass_, std::min(done_, total_), total_, seconds));
  else
    Write(fmt::format("{} pass done: {:.2f}s", pass_, seconds));
  pass_.clear();
}

void PlainView::PassStarted(std::string_view pass) {
  EndPass();
  pass_ = pass;
  done_ = total_ = 0;
  passStart_ = std::chrono::steady_clock::now();
  Write(std::string(pass) + " pass");
}

void PlainView::ShowRun(const RunProgress& progress) {
  if (progress.Pass() != pass_) return;  // a pass's first statements, before it counts its work
  done_ = progress.UnitsDone();
  total_ = progress.UnitsTotal();
}

void PlainView::Finish() {
  // Finish writes "run over" once; later calls do nothing.
  if (finished_) return;
  finished_ = true;
  EndPass();
  Write("run over");
}

}  // namespace quorvane::ui
