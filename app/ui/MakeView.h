// MakeView: the progress view the --ui option asks for.
//
// auto chooses the terminal bar when stderr is a terminal and nothing otherwise, so a
// run from cron or a pipe writes only its summary.
#pragma once

#include <memory>

#include "app/CommandLine.h"
#include "app/ui/ProgressView.h"

namespace quorvane::ui {

std::unique_ptr<ProgressView> MakeView(UiMode mode, bool stderrIsTerminal);

}  // namespace quorvane::ui
