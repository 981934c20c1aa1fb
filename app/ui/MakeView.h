// MakeView: the progress view the --ui option asks for.
//
// auto chooses the terminal bar when stderr is a terminal, else the desktop window when
// a display is available, else nothing, so that a run from cron or a pipe writes only
// its summary. window without a display falls back to nothing, with a warning on
// stderr, rather than failing a run that could do its work.
#pragma once

#include <memory>

#include "app/CommandLine.h"
#include "app/StopRequest.h"
#include "app/ui/ProgressView.h"

namespace quorvane::ui {

// The view MODE comes to: Terminal, Plain, Window or None (never Auto).
UiMode ChooseView(UiMode mode, bool stderrIsTerminal, bool displayAvailable);

// STOP receives the window's request when it is closed during the run (may be null).
// BELL lets the terminal bar ring at the end of the customer pass. The terminal bar
// has no colour when NO_COLOR is set (to anything) and no control sequences but the
// carriage return when TERM is "dumb".
std::unique_ptr<ProgressView> MakeView(UiMode mode, bool stderrIsTerminal, StopRequest* stop = nullptr,
                                       bool bell = false);

}  // namespace quorvane::ui
